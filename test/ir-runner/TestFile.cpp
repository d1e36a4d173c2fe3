/*
 * Turns a test file's text into runs and lists of check lines. One scan over the lines collects
 * raw directives as views into the caller's text. A pass over the RUN and EXPECT-EXIT directives
 * then gathers the prefixes in use, and a last pass sorts the other words into checks by those
 * prefixes, so a RUN line may stand below the checks it governs. Problems are gathered along the
 * way instead of ending the parse, so one call can report several.
 */
#include "TestFile.h"

#include <set>

namespace norq::irtest {
namespace {

constexpr std::string_view kBlanks = " \t";

// Text made only of blanks gives an empty view. A carriage return is not a blank here, so
// `parseTestFile` has to strip it first.
std::string_view trim(std::string_view text) {
  size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos)
    return {};
  size_t end = text.find_last_not_of(kBlanks);
  return text.substr(begin, end - begin + 1);
}

// '-' counts as part of a word, so `CHECK-NEXT` is read as one word and its suffix is split off
// later, once the prefixes are known.
bool isWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

/// One `// WORD:` or `// RUN(NAME):` found in the file, not yet classified.
struct RawDirective {
  unsigned line;
  // The views point into the text given to `parseTestFile` and are valid only as long as it is.
  std::string_view word;
  bool hasName;          // RUN(NAME) rather than RUN.
  std::string_view name; // Only for RUN(NAME).
  std::string_view rest; // Everything after the colon.
};

/// Finds the first directive-shaped comment on `line`. Returns false when there is none, or
/// fills `error` when a `RUN(` is not closed properly.
bool findDirective(std::string_view line, unsigned lineNo, RawDirective &found,
                   std::string &error) {
  // Each `//` gets a try, so in `foo // note // CHECK: foo` the first comment is passed over and
  // the second is found. The search resumes two characters on, which means `/// CHECK: x` is not a
  // directive.
  for (size_t slash = line.find("//"); slash != std::string_view::npos;
       slash = line.find("//", slash + 2)) {
    size_t pos = line.find_first_not_of(kBlanks, slash + 2);
    if (pos == std::string_view::npos)
      return false;
    size_t end = pos;
    while (end < line.size() && isWordChar(line[end]))
      ++end;
    // This also guards the reads of `line[end]` below: a word that reaches the end of the line has
    // no colon after it.
    if (end == pos || end == line.size())
      continue;
    std::string_view word = line.substr(pos, end - pos);
    std::string_view name;
    bool hasName = word == "RUN" && line[end] == '(';
    if (hasName) {
      size_t close = line.find(')', end);
      if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ':') {
        error = "expected 'RUN(NAME): ARGS'";
        return false;
      }
      // In `// RUN(GEN): -a`, `end` is 6 and `close` is 10, so the name is the 3 characters from
      // 7. Moving `end` to 11, the colon, lets both forms of RUN share the code below. An empty
      // name gets through here and is refused by `checkNameProblem`.
      name = line.substr(end + 1, close - end - 1);
      end = close + 1;
    }
    if (line[end] != ':')
      continue;
    found = {lineNo, word, hasName, name, line.substr(end + 1)};
    return true;
  }
  return false;
}

// The sizes are compared first because the unsigned subtraction would wrap for a text shorter than
// the suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

struct Suffix {
  std::string_view text;
  CheckDirective::Kind kind;
};
constexpr Suffix kSuffixes[] = {{"-NEXT", CheckDirective::Kind::Next},
                                {"-NOT", CheckDirective::Kind::Not},
                                {"-EMPTY", CheckDirective::Kind::Empty}};

// Returns an empty string for a usable name. A name ending in a suffix is refused because it would
// be ambiguous: with prefixes GEN and GEN-NOT, the line `GEN-NOT: x` could be a plain match for
// one or a negative check for the other.
std::string checkNameProblem(std::string_view name) {
  if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return "a check prefix starts with a letter";
  for (char c : name)
    if (!isWordChar(c))
      return "a check prefix holds only letters, digits, '_' and '-'";
  if (name == "RUN" || name == "STDERR" || name == "EXPECT-EXIT")
    return "'" + std::string(name) + "' is reserved";
  for (const Suffix &suffix : kSuffixes)
    if (endsWith(name, suffix.text))
      return "a check prefix must not end in '" + std::string(suffix.text) + "'";
  return {};
}

// `--a --b | --c` gives {--a, --b} and {--c}. A blank segment still gives a step with no
// arguments, so the result has at least one step. There is no quoting: blanks and '|' separate
// wherever they stand.
std::vector<std::vector<std::string>> splitInvocations(std::string_view args) {
  std::vector<std::vector<std::string>> steps;
  while (true) {
    size_t bar = args.find('|');
    std::string_view segment = args.substr(0, bar);
    std::vector<std::string> &step = steps.emplace_back();
    for (size_t pos = segment.find_first_not_of(kBlanks); pos != std::string_view::npos;) {
      size_t end = segment.find_first_of(kBlanks, pos);
      step.emplace_back(segment.substr(pos, end == std::string_view::npos ? end : end - pos));
      // Searching from the segment's size finds nothing, which ends the loop after an argument
      // that touches the end.
      pos =
          segment.find_first_not_of(kBlanks, end == std::string_view::npos ? segment.size() : end);
    }
    if (bar == std::string_view::npos)
      return steps;
    args.remove_prefix(bar + 1);
  }
}

// Three digits at most keep the value under 1000, so it cannot overflow. `code` may be changed
// even when the result is false: "256" stores 256 and is then refused.
bool parseExitCode(std::string_view text, int &code) {
  if (text.empty() || text.size() > 3)
    return false;
  code = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    code = code * 10 + (c - '0');
  }
  return code <= 255;
}

} // namespace

// Adds to `file` without clearing its runs and checks, so it expects a fresh one.
std::vector<TestFileError> parseTestFile(std::string_view text, TestFile &file) {
  std::vector<TestFileError> errors;
  std::vector<RawDirective> directives;
  unsigned lineNo = 0;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // After a final newline nothing remains, so no extra empty line is counted.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    ++lineNo;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    RawDirective directive{};
    std::string error;
    // A false result with an empty `error` is an ordinary line; only a malformed `RUN(` fills it.
    if (findDirective(line, lineNo, directive, error))
      directives.push_back(directive);
    else if (!error.empty())
      errors.push_back({lineNo, error});
  }

  // RUN lines first: they name the prefixes that the check lines may use.
  std::set<std::string, std::less<>> prefixes = {"STDERR"};
  // The prefixes used by at least one run without `--verify-diagnostics`. A check line whose
  // prefix is known but not in this set would never be compared with anything, and is reported
  // below.
  std::set<std::string, std::less<>> checkedPrefixes;
  bool haveExpectedExit = false;
  for (const RawDirective &directive : directives) {
    if (directive.word == "EXPECT-EXIT") {
      int code = 0;
      if (!parseExitCode(trim(directive.rest), code))
        errors.push_back({directive.line, "EXPECT-EXIT takes an exit status from 0 to 255"});
      else if (haveExpectedExit && code != file.expectedExit)
        errors.push_back({directive.line, "conflicting EXPECT-EXIT lines"});
      file.expectedExit = code;
      haveExpectedExit = true;
      continue;
    }
    if (directive.word != "RUN")
      continue;
    RunLine run;
    run.line = directive.line;
    if (directive.hasName) {
      std::string problem = checkNameProblem(directive.name);
      if (!problem.empty()) {
        errors.push_back(
            {directive.line, "bad check prefix '" + std::string(directive.name) + "': " + problem});
        continue;
      }
      run.prefix = std::string(directive.name);
    }
    // An invocation without options is a plain read, verify and print.
    run.steps = splitInvocations(directive.rest);
    // The flag on one invocation of a chain marks the whole run.
    for (const std::vector<std::string> &step : run.steps)
      for (const std::string &arg : step)
        run.verifyDiagnostics = run.verifyDiagnostics || arg == "--verify-diagnostics";
    prefixes.insert(run.prefix);
    if (!run.verifyDiagnostics) {
      checkedPrefixes.insert(run.prefix);
      checkedPrefixes.insert("STDERR");
    }
    file.runs.push_back(std::move(run));
  }
  if (file.runs.empty() && errors.empty())
    errors.push_back({0, "the file has no RUN line"});

  for (const RawDirective &directive : directives) {
    if (directive.word == "RUN" || directive.word == "EXPECT-EXIT")
      continue;
    CheckDirective check;
    check.spelling = std::string(directive.word);
    check.line = directive.line;
    std::string_view prefix = directive.word;
    // With GEN in use, `GEN-NEXT` is not itself a prefix, so the last 5 characters are cut off and
    // the kind becomes Next. If no suffix fits, `prefix` keeps the whole word.
    if (!prefixes.count(prefix)) {
      for (const Suffix &suffix : kSuffixes) {
        if (endsWith(prefix, suffix.text) &&
            prefixes.count(prefix.substr(0, prefix.size() - suffix.text.size()))) {
          check.kind = suffix.kind;
          prefix.remove_suffix(suffix.text.size());
          break;
        }
      }
    }
    if (!prefixes.count(prefix)) {
      for (const std::string &known : prefixes)
        if (prefix.size() > known.size() && prefix.substr(0, known.size()) == known &&
            prefix[known.size()] == '-') {
          errors.push_back({directive.line, "unknown directive '" + check.spelling + "'"});
          break;
        }
      continue;
    }
    check.pattern = std::string(trim(directive.rest));
    if (check.kind == CheckDirective::Kind::Empty && !check.pattern.empty())
      errors.push_back({directive.line, check.spelling + " takes no text"});
    else if (check.kind != CheckDirective::Kind::Empty && check.pattern.empty())
      errors.push_back({directive.line, check.spelling + " needs text to look for"});
    else if (!checkedPrefixes.count(prefix))
      errors.push_back({directive.line, check.spelling + " is not checked: no RUN line without "
                                                         "--verify-diagnostics uses this prefix"});
    else
      file.checks[std::string(prefix)].push_back(std::move(check));
  }
  return errors;
}

} // namespace norq::irtest
