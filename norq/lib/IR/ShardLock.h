// The lock of one shard of the context's uniquing tables (the storage uniquer, the table of
// file locations).
//
// Their critical sections are a probe and, on a miss, the construction of one storage: far
// shorter than a call into the thread library. Taking the lock is one atomic exchange inline;
// a thread that finds it taken spins briefly and then yields until it is free, so a holder that
// was preempted (or is growing its table) is not starved of the processor. Each thread locks at
// most one shard at a time, and never the same lock twice.
#pragma once

#include <atomic>
#include <thread>

namespace norq::detail {

class ShardLock {
public:
  void lock() {
    if (!locked.exchange(true, std::memory_order_acquire)) [[likely]]
      return;
    lockContended();
  }
  void unlock() { locked.store(false, std::memory_order_release); }

private:
  void lockContended() {
    unsigned spins = 0;
    do {
      // Waits reading, so that the cache line stays shared until the holder lets go.
      while (locked.load(std::memory_order_relaxed)) {
        if (spins < kSpins)
          ++spins;
        else
          std::this_thread::yield();
      }
    } while (locked.exchange(true, std::memory_order_acquire));
  }
  static constexpr unsigned kSpins = 64;
  std::atomic<bool> locked{false};
};

} // namespace norq::detail
