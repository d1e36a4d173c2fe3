// Fatal errors and unreachable points.
#include "zeth/ErrorHandling.h"

#include "zeth/raw_ostream.h"

#include <cstdlib>

namespace zeth {

// Both functions flush standard output, write one line to standard error and abort; the explicit
// flush matters because abort() skips the destructors that would otherwise write buffered output.
void report_fatal_error(const Twine &message) {
  outs().flush();
  raw_ostream &os = errs();
  os << "fatal error: " << message << "\n";
  os.flush();
  std::abort();
}

void detail::unreachableInternal(const char *message, const char *file, unsigned line) {
  outs().flush();
  raw_ostream &os = errs();
  os << "UNREACHABLE executed";
  if (message)
    os << ": " << message;
  os << " at " << file << ":" << line << "\n";
  os.flush();
  std::abort();
}

} // namespace zeth
