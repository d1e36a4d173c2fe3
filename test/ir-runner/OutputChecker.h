// Matching a program's output against the check lines of a test file, and comparing two prints
// of the same IR. Both return an empty string on success and otherwise a report that reads like
// a diff: the pattern, where it was written, and the numbered output lines around the spot.
#pragma once

#include "TestFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace norq::irtest {

/// Splits `text` into lines. A final newline ends the last line; it does not start an empty one.
std::vector<std::string_view> splitLines(std::string_view text);

/// Applies `checks` in order to `text`. `testPath` locates the check lines in the report and
/// `streamName` ("standard output", say) names what was read.
std::string matchChecks(const std::vector<CheckDirective> &checks, std::string_view text,
                        std::string_view testPath, std::string_view streamName);

/// Compares `first` and `second`, which should be equal, naming each in the report.
std::string compareOutputs(std::string_view first, std::string_view firstName,
                           std::string_view second, std::string_view secondName);

/// `lines[from, to)` numbered from 1, with `marker` in front of line index `mark`.
std::string showLines(const std::vector<std::string_view> &lines, size_t from, size_t to,
                      size_t mark, std::string_view marker = ">");

} // namespace norq::irtest
