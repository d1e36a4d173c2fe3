/*
 * Reads diagnostic expectations out of the comments of a text buffer and ticks them off against
 * the diagnostics actually produced. Parsing turns each directive into a line, a severity and a
 * text fragment, and collects malformed directives separately as errors. The expectations are then
 * sorted by line, which the matching step needs for its binary search. Matching marks an
 * expectation as used, so the final step, which reports those still unmarked, belongs after the
 * last diagnostic.
 */
#include "norq/Tools/ExpectedDiagnostics.h"

#include <algorithm>

namespace norq {
namespace {

constexpr std::string_view kDirective = "expected-";

struct SeverityWord {
  std::string_view word;
  ExpectedDiagnostics::Severity severity;
};
constexpr SeverityWord kSeverityWords[] = {
    {"error", ExpectedDiagnostics::Severity::Error},
    {"warning", ExpectedDiagnostics::Severity::Warning},
    {"note", ExpectedDiagnostics::Severity::Note},
    {"remark", ExpectedDiagnostics::Severity::Remark},
};

// The hyphen counts as part of a word, which is what rules out `not-expected-note`.
bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

/// Reads a decimal count at the front of `text`; false when there is none or it is too large.
bool consumeCount(std::string_view &text, unsigned &count) {
  size_t digits = 0;
  count = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // The limit is tested before multiplying, so the value never passes 10000009 and cannot
    // overflow a 32-bit unsigned. On failure `text` is not advanced.
    if (count > 1000000)
      return false;
    count = count * 10 + static_cast<unsigned>(text[digits] - '0');
    ++digits;
  }
  text.remove_prefix(digits);
  return digits != 0;
}

/// Reads the line designator after an '@' into a line offset; false when it is malformed.
bool consumeDesignator(std::string_view &text, long &offset) {
  if (startsWith(text, "above") || startsWith(text, "below")) {
    // Both words have five letters, so the first letter decides the direction and one length
    // serves both.
    offset = text[0] == 'a' ? -1 : 1;
    text.remove_prefix(5);
    return true;
  }
  if (!startsWith(text, "+") && !startsWith(text, "-"))
    return false;
  bool down = text[0] == '+';
  text.remove_prefix(1);
  unsigned count = 0;
  if (!consumeCount(text, count))
    return false;
  offset = down ? static_cast<long>(count) : -static_cast<long>(count);
  return true;
}

} // namespace

std::string_view ExpectedDiagnostics::getSeverityName(Severity severity) {
  for (const SeverityWord &entry : kSeverityWords)
    if (entry.severity == severity)
      return entry.word;
  return "diagnostic";
}

ExpectedDiagnostics ExpectedDiagnostics::parse(std::string_view buffer, unsigned lineOffset) {
  ExpectedDiagnostics result;
  // A last line without a newline still counts: "a\nb" has two lines, "a\n" has one, and an empty
  // buffer has none.
  size_t lineCount = std::count(buffer.begin(), buffer.end(), '\n') +
                     (buffer.empty() || buffer.back() == '\n' ? 0 : 1);
  unsigned localLine = 0;
  for (std::string_view rest = buffer; !rest.empty();) {
    size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    ++localLine;
    size_t comment = line.find("//");
    if (comment == std::string_view::npos)
      continue;

    // Errors carry the line of the directive itself, not the line it points to. Each caller then
    // leaves the loop, so the rest of that source line is not scanned.
    auto malformed = [&](std::string message) {
      result.parseErrors.push_back({localLine + lineOffset, std::move(message)});
    };
    for (size_t at = line.find(kDirective, comment); at != std::string_view::npos;
         at = line.find(kDirective, at + 1)) {
      // `unexpected-error` or `not-expected-note` are words of a comment, not directives.
      if (at > 0 && isIdentifierChar(line[at - 1]))
        continue;
      std::string_view text = line.substr(at + kDirective.size());
      const SeverityWord *kind = nullptr;
      // The character after the word must end it: `expected-errors` is ordinary text and is
      // skipped without an error.
      for (const SeverityWord &entry : kSeverityWords)
        if (startsWith(text, entry.word) &&
            (text.size() == entry.word.size() || !isIdentifierChar(text[entry.word.size()])))
          kind = &entry;
      if (!kind)
        continue;
      std::string name = "expected-" + std::string(kind->word);
      text.remove_prefix(kind->word.size());

      long target = localLine;
      if (startsWith(text, "@")) {
        text.remove_prefix(1);
        long offset = 0;
        if (!consumeDesignator(text, offset)) {
          malformed("malformed " + name +
                    " directive: expected '@+N', '@-N', '@above' or '@below' after '@'");
          break;
        }
        target += offset;
        if (target < 1 || static_cast<size_t>(target) > lineCount) {
          malformed(name + " refers to line " + std::to_string(target + long(lineOffset)) +
                    ", outside the input");
          break;
        }
      }

      size_t open = text.find_first_not_of(" \t");
      if (open == std::string_view::npos || !startsWith(text.substr(open), "{{")) {
        malformed("malformed " + name + " directive: expected '{{' before the expected text");
        break;
      }
      text.remove_prefix(open + 2);
      size_t close = text.find("}}");
      if (close == std::string_view::npos) {
        malformed("malformed " + name + " directive: missing '}}' after the expected text");
        break;
      }
      result.expectations.push_back({static_cast<unsigned>(target) + lineOffset, kind->severity,
                                     false, std::string(text.substr(0, close))});
      // Go on after the closing braces, so that expected text is never read as a directive.
      at = static_cast<size_t>(text.data() + close + 2 - line.data()) - 1;
    }
  }
  // Designators can put targets out of order, so sorting is needed for the lookup in `match`. A
  // stable sort keeps directives for the same line in the order they were written.
  std::stable_sort(result.expectations.begin(), result.expectations.end(),
                   [](const Expectation &a, const Expectation &b) { return a.line < b.line; });
  return result;
}

// Claims the first unused expectation on `line` with this severity whose text occurs anywhere in
// the message. An expectation serves one diagnostic, so two identical diagnostics need two
// directives. `line` must include the offset given to `parse`; false means that nothing expected
// this diagnostic.
bool ExpectedDiagnostics::match(Severity severity, unsigned line, std::string_view message) {
  auto first = std::lower_bound(
      expectations.begin(), expectations.end(), line,
      [](const Expectation &expectation, unsigned value) { return expectation.line < value; });
  for (auto it = first; it != expectations.end() && it->line == line; ++it) {
    if (it->matched || it->severity != severity || message.find(it->text) == std::string_view::npos)
      continue;
    it->matched = true;
    return true;
  }
  return false;
}

// Mismatches come out in line order, as the expectations are sorted. Parse errors are not
// included.
std::vector<ExpectedDiagnostics::Mismatch> ExpectedDiagnostics::finish() const {
  std::vector<Mismatch> unmatched;
  for (const Expectation &expectation : expectations)
    if (!expectation.matched)
      unmatched.push_back(
          {expectation.line, "expected " + std::string(getSeverityName(expectation.severity)) +
                                 " \"" + expectation.text + "\" was not produced"});
  return unmatched;
}

} // namespace norq
