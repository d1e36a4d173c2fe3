/*
 * Feeds small text buffers to ExpectedDiagnostics::parse and checks what comes back: expectations
 * read from comments, and errors for directives that can't be read. The tests play the part of a
 * compiler by calling match with a severity, line and message. A successful match uses up its
 * expectation, so the order of calls matters: probes that should miss come before the hit, and
 * finish then reports what is left over.
 */
#include "norq/Tools/ExpectedDiagnostics.h"

#include <gtest/gtest.h>

namespace {

using norq::ExpectedDiagnostics;
using Severity = ExpectedDiagnostics::Severity;

struct DesignatorCase {
  const char *buffer;
  unsigned lineOffset;
  unsigned expectedLine;
};

// Each buffer holds one expected error "boom"; it must match at exactly one line.
TEST(ExpectedDiagnosticsTest, DesignatorsPickTheLine) {
  const DesignatorCase cases[] = {
      {"a\nb // expected-error {{boom}}\nc\n", 0, 2},
      {"// expected-error@+2 {{boom}}\nb\nc\n", 0, 3},
      {"a\nb\n// expected-error@-2 {{boom}}\n", 0, 1},
      {"a\n// expected-error@above {{boom}}\nc\n", 0, 1},
      {"a\n// expected-error@below {{boom}}\nc", 0, 3},
      {"// expected-error@+0 {{boom}}\n", 0, 1},
      {"a\n// expected-error@below {{boom}}\nc\n", 40, 43},
  };
  for (const DesignatorCase &c : cases) {
    SCOPED_TRACE(c.buffer);
    ExpectedDiagnostics expected = ExpectedDiagnostics::parse(c.buffer, c.lineOffset);
    EXPECT_TRUE(expected.getParseErrors().empty());
    ASSERT_EQ(expected.size(), 1u);
    // The neighbouring lines are tried while the expectation is still unused; after the hit they
    // would miss whatever line had been stored. Expected lines start at 1, so the subtraction
    // can't wrap.
    EXPECT_FALSE(expected.match(Severity::Error, c.expectedLine - 1, "boom"));
    EXPECT_FALSE(expected.match(Severity::Error, c.expectedLine + 1, "boom"));
    EXPECT_TRUE(expected.match(Severity::Error, c.expectedLine, "boom"));
    EXPECT_TRUE(expected.finish().empty());
  }
}

TEST(ExpectedDiagnosticsTest, MatchNeedsSeveritySubstringAndAnUnusedExpectation) {
  ExpectedDiagnostics expected =
      ExpectedDiagnostics::parse("op // expected-error {{rank mismatch}} expected-note {{see}}\n"
                                 "op // expected-error {{first}}\n"
                                 "// expected-error@above {{second}}\n"
                                 "// expected-warning@-3 {{unused}} // expected-remark@-3 {{}}\n");
  ASSERT_EQ(expected.size(), 6u);
  // A miss on severity or text must leave the expectation unused, or the hit two lines below would
  // fail.
  EXPECT_FALSE(expected.match(Severity::Warning, 1, "rank mismatch"));
  EXPECT_FALSE(expected.match(Severity::Error, 1, "rank mis-match"));
  EXPECT_TRUE(expected.match(Severity::Error, 1, "operand rank mismatch: 2 vs 3"));
  // The expectation is used up: the same diagnostic again is unexpected.
  EXPECT_FALSE(expected.match(Severity::Error, 1, "operand rank mismatch: 2 vs 3"));
  EXPECT_TRUE(expected.match(Severity::Note, 1, "see the definition"));
  // Two on one line are taken by whichever message each one fits, not in written order.
  EXPECT_TRUE(expected.match(Severity::Error, 2, "the second one"));
  EXPECT_FALSE(expected.match(Severity::Error, 2, "the second one"));
  // Empty braces accept any message.
  EXPECT_TRUE(expected.match(Severity::Remark, 1, "anything at all"));

  std::vector<ExpectedDiagnostics::Mismatch> left = expected.finish();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].line, 1u);
  EXPECT_EQ(left[0].message, "expected warning \"unused\" was not produced");
  EXPECT_EQ(left[1].line, 2u);
  EXPECT_EQ(left[1].message, "expected error \"first\" was not produced");
}

TEST(ExpectedDiagnosticsTest, OnlyDirectivesInCommentsCount) {
  ExpectedDiagnostics expected = ExpectedDiagnostics::parse(
      "op expected-error {{not in a comment}}\n"
      "// unexpected-error {{prose}} and expected-errors {{prose}} or expected-fatal {{x}}\n"
      "// expected-error {{mentions expected-note {{inside}}\n");
  // Near-miss spellings are ignored as prose instead of being reported as malformed.
  EXPECT_TRUE(expected.getParseErrors().empty());
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_TRUE(expected.match(Severity::Error, 3, "mentions expected-note {{inside"));
}

struct MalformedCase {
  const char *buffer;
  unsigned line;
  // Sought as a substring, so a row may give just the start of the full text.
  const char *message;
};

TEST(ExpectedDiagnosticsTest, MalformedDirectivesAreErrorsAtTheirLine) {
  const MalformedCase cases[] = {
      {"a\n// expected-error {{no end\n", 2, "missing '}}'"},
      {"// expected-note text without braces\n", 1, "expected '{{'"},
      {"// expected-warning@ {{x}}\n", 1, "expected '@+N', '@-N', '@above' or '@below'"},
      {"// expected-warning@+ {{x}}\n", 1, "expected '@+N'"},
      {"// expected-warning@near {{x}}\n", 1, "expected '@+N'"},
      {"a\n// expected-error@-2 {{x}}\n", 2, "refers to line 0, outside the input"},
      {"a\n// expected-error@below {{x}}\n", 2, "refers to line 3, outside the input"},
      {"// expected-error@+99999999999 {{x}}\n", 1, "expected '@+N'"},
  };
  for (const MalformedCase &c : cases) {
    SCOPED_TRACE(c.buffer);
    ExpectedDiagnostics expected = ExpectedDiagnostics::parse(c.buffer);
    ASSERT_EQ(expected.getParseErrors().size(), 1u);
    EXPECT_EQ(expected.getParseErrors()[0].line, c.line);
    EXPECT_NE(expected.getParseErrors()[0].message.find(c.message), std::string::npos)
        << expected.getParseErrors()[0].message;
    // A malformed directive leaves no expectation behind, so finish would not report the same
    // mistake again.
    EXPECT_EQ(expected.size(), 0u);
  }
}

// A chunk of a split input reports lines of the whole file, both for its expectations and for
// its malformed directives; the designators stay within the chunk.
TEST(ExpectedDiagnosticsTest, LineOffsetNumbersLinesOfTheWholeFile) {
  ExpectedDiagnostics expected = ExpectedDiagnostics::parse(
      "op\n// expected-error@above {{kept}}\n// expected-note {{broken\n", 10);
  ASSERT_EQ(expected.getParseErrors().size(), 1u);
  EXPECT_EQ(expected.getParseErrors()[0].line, 13u);
  std::vector<ExpectedDiagnostics::Mismatch> left = expected.finish();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].line, 11u);
  // Calling finish did not use up the expectation, so it can still be matched, at 1 + 10 = 11 and
  // not at its line within the chunk.
  EXPECT_FALSE(expected.match(Severity::Error, 1, "kept"));
  EXPECT_TRUE(expected.match(Severity::Error, 11, "kept"));

  EXPECT_EQ(
      ExpectedDiagnostics::parse("// expected-error@above {{x}}\n", 10).getParseErrors().size(),
      1u);
}

} // namespace
