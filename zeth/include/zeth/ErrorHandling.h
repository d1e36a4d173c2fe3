// ErrorHandling: the two ways to stop the process.
//
// report_fatal_error is for conditions the program cannot continue from (an output file that
// cannot be written at all, say); bad input is reported as a diagnostic, never through here.
// zeth_unreachable marks code that only a bug in this project could reach.
#pragma once

#include "zeth/Twine.h"

namespace zeth {

/// Writes "fatal error: <message>" and a newline to standard error, flushes, then aborts.
[[noreturn]] void report_fatal_error(const Twine &message);

namespace detail {
[[noreturn]] void unreachableInternal(const char *message, const char *file, unsigned line);
} // namespace detail

} // namespace zeth

/// Marks a point that only a bug can reach: prints the message and location, then aborts.
#define zeth_unreachable(message) ::zeth::detail::unreachableInternal(message, __FILE__, __LINE__)
