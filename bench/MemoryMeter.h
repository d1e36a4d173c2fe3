// Memory measurements for the benchmarks: the bytes the heap holds live, and the growth of
// the resident set at its peak during a phase.
//
// Live heap bytes come from the allocator's own statistics, so they count every allocation
// (operations are allocated with malloc, not operator new); the blocks that the thread keeps
// for the operations it will create are given back first, so that they count where an
// operation holds them. The peak comes from the kernel's
// high-water mark of the resident set, reset before the phase; freed memory is handed back
// first so that the phase's peak is not hidden in pages kept from earlier ones. Linux and
// glibc only; both figures are 0 where unavailable. Single-threaded use.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <malloc.h>

#include "norq/IR/OperationMemory.h"

namespace norq::bench {

/// Bytes currently allocated from the heap (small blocks and mapped large ones).
inline size_t liveHeapBytes() {
  releaseCachedOperationMemory();
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

/// The resident set's high-water mark around one phase.
class ResidentPeak {
public:
  /// Returns freed memory to the system and restarts the high-water mark at the current
  /// resident size.
  void start() {
    releaseCachedOperationMemory();
    malloc_trim(0);
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", f);
      std::fclose(f);
    }
    base = readStatus("VmRSS:");
  }
  /// How far the resident set rose above its size at `start`, in bytes.
  size_t growth() const {
    size_t peak = readStatus("VmHWM:");
    return peak > base ? peak - base : 0;
  }

private:
  static size_t readStatus(const char *field) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
      return 0;
    char line[256];
    size_t kib = 0, length = std::strlen(field);
    while (std::fgets(line, sizeof(line), f))
      if (std::strncmp(line, field, length) == 0) {
        std::sscanf(line + length, "%zu", &kib);
        break;
      }
    std::fclose(f);
    return kib * 1024;
  }
  size_t base = 0;
};

} // namespace norq::bench
