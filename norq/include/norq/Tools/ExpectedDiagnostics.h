// ExpectedDiagnostics: the diagnostics that an input announces in its comments, for
// `norq-opt --verify-diagnostics`.
//
//   // expected-error {{text}}           on this line
//   // expected-warning@+1 {{text}}      N lines below (@-N: above)
//   // expected-note@above {{text}}      the line before (@below: the line after)
//   // expected-remark {{text}}
//
// The text between the braces must be a substring of the reported message. Several directives
// may stand on one line. A malformed directive is an error of its own, at its line.
//
// Use: `parse` the input, `match` every reported diagnostic (an unmatched one is unexpected,
// which the caller reports, since it knows how locations print), then `finish` for the
// expectations that were never produced. The object owns copies of the expected texts; the
// buffer need not outlive `parse`. Not thread-safe: one object serves one input at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norq {

class ExpectedDiagnostics {
public:
  /// The severities a directive can name. The enumerators follow the order of the framework's
  /// DiagnosticSeverity so that one converts to the other with a cast.
  enum class Severity { Note, Warning, Error, Remark };

  /// A problem to report at `line`: a malformed directive, or an expectation never produced.
  struct Mismatch {
    unsigned line = 0;
    std::string message;
  };

  /// Collects the directives of `buffer`. Lines are numbered from 1 + `lineOffset`, so that a
  /// chunk of a split input reports lines of the whole file.
  static ExpectedDiagnostics parse(std::string_view buffer, unsigned lineOffset = 0);

  /// The malformed directives found by `parse`, in line order.
  const std::vector<Mismatch> &getParseErrors() const { return parseErrors; }

  /// Marks the first unmatched expectation on `line` with `severity` whose text occurs in
  /// `message`. Returns false when there is none: the diagnostic was not expected.
  bool match(Severity severity, unsigned line, std::string_view message);

  /// The expectations that no diagnostic matched, in line order, each with the message
  /// `expected <severity> "text" was not produced`.
  std::vector<Mismatch> finish() const;

  /// The number of expectations collected, matched or not.
  size_t size() const { return expectations.size(); }

  static std::string_view getSeverityName(Severity severity);

private:
  struct Expectation {
    unsigned line;
    Severity severity;
    bool matched;
    std::string text;
  };

  /// Sorted by line, then in the order written.
  std::vector<Expectation> expectations;
  std::vector<Mismatch> parseErrors;
};

} // namespace norq
