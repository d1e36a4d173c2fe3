/*
 * Checks a program's output against an ordered list of directives, and compares two outputs for
 * equality; both return an empty string on success and a readable report otherwise. Text is first
 * cut into lines that are views into the caller's buffer, so that buffer must outlive them. The
 * directive matcher moves forward through the lines without going back, holding negative checks
 * until the next positive match fixes the range they cover. Reports show a numbered window of
 * lines around the failure.
 */
#include "OutputChecker.h"

#include <algorithm>

namespace norq::irtest {
namespace {

constexpr size_t kContextBefore = 3;
// This count includes the line in focus, so at most seven lines follow it.
constexpr size_t kContextAfter = 8;
// The largest size_t, which no line index reaches, so comparing an index with it is always false.
constexpr size_t kNoLine = static_cast<size_t>(-1);

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool contains(std::string_view line, std::string_view pattern) {
  return line.find(pattern) != std::string_view::npos;
}

/// The output lines around index `focus`, with the previous match marked as well.
std::string showAround(const std::vector<std::string_view> &lines, size_t focus, size_t previous,
                       std::string_view streamName) {
  if (lines.empty())
    return "  (" + std::string(streamName) + " is empty)\n";
  // Start at the previous match when it is close enough to show both in one window.
  size_t from = focus;
  if (previous != kNoLine && previous < focus && focus - previous <= kContextAfter)
    from = previous;
  from = from > kContextBefore ? from - kContextBefore : 0;
  size_t to = std::min(lines.size(), std::max(focus, from) + kContextAfter);
  std::string text = std::string(streamName) + ":\n";
  for (size_t i = from; i < to; ++i) {
    const char *marker = i == focus ? ">" : i == previous ? "*" : " ";
    text += showLines(lines, i, i + 1, i, marker);
  }
  // The focus is one past the last line when a check ran out of output; no line can carry the
  // marker then.
  if (focus >= lines.size())
    text += "  > (end of " + std::string(streamName) + ")\n";
  if (previous != kNoLine)
    text += "  (* marks the previous match, > the line in question)\n";
  return text;
}

std::string header(std::string_view testPath, const CheckDirective &check) {
  return std::string(testPath) + ":" + std::to_string(check.line) + ": error: " + check.spelling +
         ": ";
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

} // namespace

// The newline is not part of a line, and a final one adds no empty line: "a\n" gives one line,
// "a\n\n" gives two.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
  }
  return lines;
}

// Indices are zero-based with `to` excluded, while printed numbers start at 1. `to` may lie past
// the end, so callers need not clamp it.
std::string showLines(const std::vector<std::string_view> &lines, size_t from, size_t to,
                      size_t mark, std::string_view marker) {
  std::string text;
  for (size_t i = from; i < to && i < lines.size(); ++i) {
    std::string number = std::to_string(i + 1);
    text += "  " + std::string(i == mark ? marker : " ") + " " +
            std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + " | ";
    text += lines[i];
    text += '\n';
  }
  return text;
}

std::string matchChecks(const std::vector<CheckDirective> &checks, std::string_view text,
                        std::string_view testPath, std::string_view streamName) {
  std::vector<std::string_view> lines = splitLines(text);
  size_t pos = 0;            // The first line the next check may look at.
  size_t previous = kNoLine; // The line of the previous positive match.
  std::vector<const CheckDirective *> pendingNots;

  // The CHECK-NOT lines since the previous match hold for lines [pos, end).
  auto violatedNot = [&](size_t end) -> std::string {
    for (const CheckDirective *check : pendingNots)
      for (size_t i = pos; i < end; ++i)
        if (contains(lines[i], check->pattern))
          return header(testPath, *check) + quoted(check->pattern) + " found at line " +
                 std::to_string(i + 1) + " of " + std::string(streamName) + "\n" +
                 showAround(lines, i, previous, streamName);
    return {};
  };

  for (const CheckDirective &check : checks) {
    size_t found = kNoLine;
    switch (check.kind) {
    case CheckDirective::Kind::Not:
      pendingNots.push_back(&check);
      // This continues the loop over the checks, skipping the code below the switch that moves the
      // position.
      continue;
    case CheckDirective::Kind::Match:
      // The first matching line is taken and never reconsidered, even if a later choice would let
      // the following checks pass.
      for (size_t i = pos; i < lines.size() && found == kNoLine; ++i)
        if (contains(lines[i], check.pattern))
          found = i;
      if (found == kNoLine) {
        std::string report = header(testPath, check) + quoted(check.pattern) + " not found in " +
                             std::string(streamName);
        if (previous != kNoLine)
          report += " after line " + std::to_string(previous + 1);
        report += "\n";
        // Lines already passed are searched only for a hint that the output has the text in
        // another order.
        for (size_t i = 0; i < pos; ++i)
          if (contains(lines[i], check.pattern)) {
            report += "  (it appears earlier, at line " + std::to_string(i + 1) + ")\n";
            break;
          }
        return report + showAround(lines, pos, previous, streamName);
      }
      break;
    case CheckDirective::Kind::Next:
      if (pos >= lines.size() || !contains(lines[pos], check.pattern))
        return header(testPath, check) + quoted(check.pattern) + " is not on the " +
               (previous == kNoLine ? "first line" : "line after the previous match") + "\n" +
               showAround(lines, pos, previous, streamName);
      // The match is at `pos` itself, so a CHECK-NOT pending here has no lines to cover.
      found = pos;
      break;
    case CheckDirective::Kind::Empty:
      if (pos >= lines.size() || !isBlank(lines[pos]))
        return header(testPath, check) + "the " +
               (previous == kNoLine ? "first line" : "line after the previous match") +
               " is not empty\n" + showAround(lines, pos, previous, streamName);
      found = pos;
      break;
    }
    // For lines a, b, c and the checks match a, not b, match c: the first match sets `pos` to 1,
    // the last finds index 2, and index 1 is searched for b, which gives a report.
    if (std::string report = violatedNot(found); !report.empty())
      return report;
    pendingNots.clear();
    previous = found;
    pos = found + 1;
  }
  // Negative checks after the last positive one cover the rest of the output, or all of it when
  // there was no positive check.
  return violatedNot(lines.size());
}

std::string compareOutputs(std::string_view first, std::string_view firstName,
                           std::string_view second, std::string_view secondName) {
  if (first == second)
    return {};
  std::vector<std::string_view> a = splitLines(first);
  std::vector<std::string_view> b = splitLines(second);
  size_t differ = 0;
  while (differ < a.size() && differ < b.size() && a[differ] == b[differ])
    ++differ;
  std::string report;
  // Equal line lists from unequal texts leave only the final newline as the difference, since
  // splitting drops it. The last line is then marked.
  if (differ == a.size() && differ == b.size()) {
    report = "the texts differ only in the final newline\n";
    differ = a.empty() ? 0 : a.size() - 1;
  } else {
    report = "the texts differ from line " + std::to_string(differ + 1) + " on\n";
  }
  size_t from = differ > kContextBefore ? differ - kContextBefore : 0;
  report += std::string(firstName) + ":\n" + showLines(a, from, differ + kContextAfter, differ);
  if (differ >= a.size())
    report += "  > (end)\n";
  report += std::string(secondName) + ":\n" + showLines(b, from, differ + kContextAfter, differ);
  if (differ >= b.size())
    report += "  > (end)\n";
  return report;
}

} // namespace norq::irtest
