// The directives of one IR test file, read from its `//` comments. The runner knows nothing of
// the IR itself; everything it needs is in these lines:
//
//   // RUN: ARGS                 one invocation `norq-opt ARGS <file>`; `|` chains invocations,
//   // RUN(NAME): ARGS           each later one reading the previous output (`norq-opt ARGS -`);
//                                a named RUN checks its output against NAME lines, not CHECK ones
//   // CHECK: text               an output line at or after the current position contains text
//   // CHECK-NEXT: text          the line right after the previous match contains text
//   // CHECK-NOT: text           no line up to the next positive match (or the end) contains text
//   // CHECK-EMPTY:              the next line is empty
//   // EXPECT-EXIT: N            every RUN of the file must exit with N (default 0)
//   // STDERR: text              matched against standard error like CHECK (with -NEXT, -NOT and
//                                -EMPTY as well)
//
// A directive may follow other text on its line. Comments that name no directive are ignored,
// but a misspelt suffix on a prefix in use (`CHECK-NXT:`) is an error, not a silent no-op.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace norq::irtest {

struct CheckDirective {
  enum class Kind { Match, Next, Not, Empty };
  Kind kind = Kind::Match;
  /// The text to look for, trimmed of blanks at both ends.
  std::string pattern;
  /// As written, e.g. "GEN-NEXT", for reports.
  std::string spelling;
  /// 1-based line in the test file.
  unsigned line = 0;
};

struct RunLine {
  unsigned line = 0;
  /// The check prefix whose lines apply to this run's output.
  std::string prefix = "CHECK";
  /// The arguments of each invocation in the chain, without the input operand.
  std::vector<std::vector<std::string>> steps;
  bool verifyDiagnostics = false;
};

struct TestFile {
  std::vector<RunLine> runs;
  /// Check lines by prefix, in file order. "STDERR" holds the standard-error checks.
  std::map<std::string, std::vector<CheckDirective>> checks;
  int expectedExit = 0;
};

/// A problem with the test file itself.
struct TestFileError {
  unsigned line = 0;
  std::string message;
};

/// Reads the directives of `text` into `file`. Returns the problems found; the file is usable
/// only when there are none.
std::vector<TestFileError> parseTestFile(std::string_view text, TestFile &file);

} // namespace norq::irtest
