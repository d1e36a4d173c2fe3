// Per-thread free lists of operation blocks, by size class.
#include "norq/IR/OperationMemory.h"
#include "zeth/Compiler.h"
#include "zeth/ErrorHandling.h"

#include <cstdlib>

using namespace norq;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORQ_OPERATION_CACHE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define NORQ_OPERATION_CACHE 0
#endif
#endif
#ifndef NORQ_OPERATION_CACHE
#define NORQ_OPERATION_CACHE 1
#endif

namespace {
// Blocks are kept in classes of 16 bytes up to 1 KiB, which covers operations with dozens of
// operands; larger ones come and go from the general allocator.
constexpr size_t kGranule = 16;
constexpr size_t kNumClasses = 64;
// What one thread keeps at most: a module of a few hundred thousand operations; the blocks
// of larger ones go back to the general allocator.
constexpr size_t kMaxCachedBytes = size_t(64) << 20;

struct FreeBlock {
  FreeBlock *next;
};

/// Constant-initialized and trivially destructible, so it stays usable while the thread's
/// other objects are destroyed (an operation may be destroyed then).
struct ThreadCache {
  FreeBlock *lists[kNumClasses] = {};
  size_t bytes = 0;
  bool released = false;
};
ZETH_INITIAL_EXEC_TLS thread_local ThreadCache cache;

/// Gives the thread's blocks back to the general allocator.
void freeCachedBlocks() {
  for (FreeBlock *&list : cache.lists)
    while (FreeBlock *block = list) {
      list = block->next;
      std::free(block);
    }
  cache.bytes = 0;
}

/// Gives the thread's blocks back when the thread ends; blocks freed after that go straight
/// to the general allocator.
struct CacheReleaser {
  CacheReleaser() { cache.released = false; }
  ~CacheReleaser() {
    freeCachedBlocks();
    cache.released = true;
  }
  void keepAlive() {}
};
ZETH_INITIAL_EXEC_TLS thread_local CacheReleaser releaser;

size_t sizeClass(size_t size) { return (size + kGranule - 1) / kGranule - 1; }
} // namespace

void *norq::allocateOperationMemory(size_t size) {
  size_t index = sizeClass(size);
  if (NORQ_OPERATION_CACHE && index < kNumClasses && !cache.released)
    if (FreeBlock *block = cache.lists[index]) {
      cache.lists[index] = block->next;
      cache.bytes -= (index + 1) * kGranule;
      return block;
    }
  // A small block always has the size of its whole class, so that whichever thread frees it
  // can keep it for any size of that class.
  void *memory = std::malloc(index < kNumClasses ? (index + 1) * kGranule : size);
  if (!memory)
    zeth::report_fatal_error("out of memory while creating an operation");
  return memory;
}

void norq::freeOperationMemory(void *memory, size_t size) {
  size_t index = sizeClass(size);
  size_t classBytes = (index + 1) * kGranule;
  if (NORQ_OPERATION_CACHE && index < kNumClasses && !cache.released &&
      cache.bytes + classBytes <= kMaxCachedBytes) {
    releaser.keepAlive();
    auto *block = static_cast<FreeBlock *>(memory);
    block->next = cache.lists[index];
    cache.lists[index] = block;
    cache.bytes += classBytes;
    return;
  }
  std::free(memory);
}

void norq::releaseCachedOperationMemory() { freeCachedBlocks(); }
