// Operation blocks carved from slabs, one size class per slab, each slab owned by one heap.
//
// Why slabs: the order in which blocks are reused decides where a new module's operations lie.
// With one free list per size class, a list mixes the blocks of every module freed before, so
// after a few parses, rewrites and frees, consecutive operations of a new module lie far
// apart, and every walk over a large module meets each one cold. Here a heap hands out the
// blocks of one slab (16 KiB) until it has none left, then those of the next: consecutive
// operations share their slab whatever came before.
//
// Ownership: a heap belongs to one thread at a time. Its owner takes and returns blocks
// without synchronization. Another thread that frees a block pushes it onto the slab's list of
// remote frees; the first such push since the owner last looked also puts the slab on the
// heap's list of notices, which the owner reads when its slabs run out. The owner alone reuses
// an empty slab or gives its region back to the general allocator, once none of its blocks is in
// use, so a slab never goes away under a thread that frees into it. Heaps are never destroyed: a
// heap whose thread has ended waits, with its slabs, for the next thread that needs one, and
// meanwhile still takes notices.
#include "norq/IR/OperationMemory.h"
#include "zeth/Compiler.h"
#include "zeth/ErrorHandling.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

using namespace norq;

// AddressSanitizer and MemorySanitizer must see the lifetime of every operation, so their
// builds take each block from the general allocator (NORQ_OPERATION_SLABS is 0). Builds with
// ThreadSanitizer keep the slabs: their synchronization is what it should check.

namespace {
// Classes of 8 bytes up to 1 KiB, which covers operations with dozens of operands; larger
// blocks come and go from the general allocator. Operations are multiples of 8 bytes (a
// constant with its result and one property is 120), and a block is aligned like one.
constexpr size_t kGranule = 8;
constexpr size_t kNumClasses = 128;
constexpr size_t kSlabSize = size_t(16) << 10;
// Slabs are carved from regions of 64, so that the general allocator is asked rarely and each
// slab costs its own pages and nothing more.
constexpr size_t kSlabsPerRegion = 64;
// The empty slabs a heap keeps for new operations: a module of a few hundred thousand
// operations. Beyond that, a region goes back to the general allocator once all its slabs
// are empty.
constexpr size_t kMaxSpareBytes = size_t(64) << 20;

struct FreeBlock {
  FreeBlock *next;
};
struct Heap;

/// Memory for slabs, owned by one heap.
struct Region {
  void *memory;        // from the general allocator
  char *firstSlab;     // aligned to kSlabSize
  uint32_t carved = 0; // slabs made from it so far
  uint32_t spare = 0;  // of those, the empty ones in the heap's spare list
  Region *prev = nullptr, *next = nullptr;
};

/// An empty slab, in its heap's spare list.
struct SpareSlab {
  Region *region;
  SpareSlab *prev, *next;
};

struct Slab {
  Slab(Heap *owner, Region *region, size_t sizeClass);

  // Fixed while the slab lives.
  Heap *const owner;
  Region *const region;
  const uint32_t blockSize;
  const uint32_t sizeClass;

  // Blocks freed by other threads, as a list pushed with compare-exchange. The low bit is set
  // by the first push since the owner last took the list: that pusher also puts the slab on its
  // heap's notices, through `nextNotice`.
  std::atomic<uintptr_t> remoteFree{0};
  Slab *nextNotice = nullptr;

  // The owner's alone.
  FreeBlock *localFree = nullptr;
  char *bump;
  char *end;
  uint32_t used = 0; // blocks handed out and not yet back in `localFree`
  bool listed = false;
  Slab *prev = nullptr, *next = nullptr; // in `Heap::available`
};

// The blocks start on the first cache line after the header.
constexpr size_t kHeaderSize = (sizeof(Slab) + 63) / 64 * 64;

Slab::Slab(Heap *owner, Region *region, size_t sizeClass)
    : owner(owner), region(region), blockSize(uint32_t((sizeClass + 1) * kGranule)),
      sizeClass(uint32_t(sizeClass)), bump(reinterpret_cast<char *>(this) + kHeaderSize),
      end(reinterpret_cast<char *>(this) + kSlabSize) {}

Slab *slabOf(void *block) {
  return reinterpret_cast<Slab *>(reinterpret_cast<uintptr_t>(block) & ~(kSlabSize - 1));
}

struct Heap {
  /// The slab each class takes blocks from.
  Slab *current[kNumClasses] = {};
  /// Other slabs with blocks back in their `localFree`, by class.
  Slab *available[kNumClasses] = {};
  Region *regions = nullptr;
  /// The newest region, while it has slabs to carve.
  Region *carving = nullptr;
  SpareSlab *spare = nullptr;
  size_t spareBytes = 0;
  std::atomic<Slab *> notices{nullptr};
  Heap *nextIdle = nullptr;
};

/// The heaps no thread holds, and the one that threads use once their own is given back
/// (operations destroyed by later thread-local destructors). Never destroyed.
struct HeapPool {
  std::mutex mutex;
  Heap *idle = nullptr;
  Heap shared;
};
HeapPool &getPool() {
  static HeapPool *pool = new HeapPool();
  return *pool;
}

ZETH_INITIAL_EXEC_TLS thread_local Heap *threadHeap = nullptr;
ZETH_INITIAL_EXEC_TLS thread_local bool threadHeapGivenBack = false;

// ----- The owner's side ------------------------------------------------------------------------

void *takeBlock(Slab *slab) {
  if (FreeBlock *block = slab->localFree) {
    slab->localFree = block->next;
    ++slab->used;
    return block;
  }
  if (size_t(slab->end - slab->bump) < slab->blockSize)
    return nullptr;
  void *block = slab->bump;
  slab->bump += slab->blockSize;
  ++slab->used;
  return block;
}

/// A block back in its slab, by its owner.
void putBack(Slab *slab, FreeBlock *block) {
  block->next = slab->localFree;
  slab->localFree = block;
  --slab->used;
}

void link(Heap &heap, Slab *slab) {
  Slab *&head = heap.available[slab->sizeClass];
  slab->prev = nullptr;
  slab->next = head;
  if (head)
    head->prev = slab;
  head = slab;
  slab->listed = true;
}

void unlink(Heap &heap, Slab *slab) {
  (slab->prev ? slab->prev->next : heap.available[slab->sizeClass]) = slab->next;
  if (slab->next)
    slab->next->prev = slab->prev;
  slab->listed = false;
}

// ----- Slabs and regions ----------------------------------------------------------------------

void *orFail(void *memory) {
  if (!memory)
    zeth::report_fatal_error("out of memory while creating an operation");
  return memory;
}

void unlinkSpare(Heap &heap, SpareSlab *slab) {
  (slab->prev ? slab->prev->next : heap.spare) = slab->next;
  if (slab->next)
    slab->next->prev = slab->prev;
  slab->region->spare--;
  heap.spareBytes -= kSlabSize;
}

/// Gives a region whose slabs are all empty back to the general allocator.
void freeRegion(Heap &heap, Region *region) {
  for (uint32_t i = 0; i < region->carved; ++i)
    unlinkSpare(heap, reinterpret_cast<SpareSlab *>(region->firstSlab + i * kSlabSize));
  if (heap.carving == region)
    heap.carving = nullptr;
  (region->prev ? region->prev->next : heap.regions) = region->next;
  if (region->next)
    region->next->prev = region->prev;
  std::free(region->memory);
  delete region;
}

/// Memory for a new slab: the empty slab released last, or the next one of the newest region.
void *takeSlabMemory(Heap &heap, Region *&region) {
  if (SpareSlab *slab = heap.spare) {
    region = slab->region;
    unlinkSpare(heap, slab);
    return slab;
  }
  if (!heap.carving) {
    void *memory = orFail(std::malloc(kSlabsPerRegion * kSlabSize + kSlabSize));
    auto *fresh = new Region();
    fresh->memory = memory;
    fresh->firstSlab = reinterpret_cast<char *>(
        (reinterpret_cast<uintptr_t>(memory) + kSlabSize - 1) & ~(kSlabSize - 1));
    fresh->next = heap.regions;
    if (heap.regions)
      heap.regions->prev = fresh;
    heap.regions = heap.carving = fresh;
  }
  region = heap.carving;
  void *memory = region->firstSlab + region->carved++ * kSlabSize;
  if (region->carved == kSlabsPerRegion)
    heap.carving = nullptr;
  return memory;
}

void releaseSlab(Heap &heap, Slab *slab) {
  Region *region = slab->region;
  slab->~Slab();
  auto *spare = new (slab) SpareSlab{region, nullptr, heap.spare};
  if (heap.spare)
    heap.spare->prev = spare;
  heap.spare = spare;
  heap.spareBytes += kSlabSize;
  if (++region->spare == region->carved && heap.spareBytes > kMaxSpareBytes)
    freeRegion(heap, region);
}

/// After blocks came back to `slab`: an empty slab is released, one with free blocks is
/// listed. The current slab of its class stays where it is.
void settle(Heap &heap, Slab *slab) {
  if (slab == heap.current[slab->sizeClass])
    return;
  if (slab->used == 0) {
    if (slab->listed)
      unlink(heap, slab);
    return releaseSlab(heap, slab);
  }
  if (!slab->listed)
    link(heap, slab);
}

/// Takes back the blocks other threads freed into the heap's slabs.
void collectNotices(Heap &heap) {
  Slab *slab = heap.notices.exchange(nullptr, std::memory_order_acq_rel);
  while (slab) {
    // Read before the list is taken: from then on, a new push may notice the slab again.
    Slab *next = slab->nextNotice;
    uintptr_t list = slab->remoteFree.exchange(0, std::memory_order_acq_rel);
    for (auto *block = reinterpret_cast<FreeBlock *>(list & ~uintptr_t(1)); block;) {
      FreeBlock *following = block->next;
      putBack(slab, block);
      block = following;
    }
    settle(heap, slab);
    slab = next;
  }
}

void *allocateSlow(Heap &heap, size_t index) {
  collectNotices(heap);
  Slab *&current = heap.current[index];
  if (current)
    if (void *block = takeBlock(current))
      return block;
  // The current slab is full; its blocks list it again as they come back.
  if (Slab *slab = heap.available[index]) {
    unlink(heap, slab);
    current = slab;
    return takeBlock(slab);
  }
  Region *region;
  void *memory = takeSlabMemory(heap, region);
  current = new (memory) Slab(&heap, region, index);
  return takeBlock(current);
}

/// Gives the heap's regions whose slabs are all empty back to the general allocator.
void trim(Heap &heap) {
  collectNotices(heap);
  for (Slab *&slab : heap.current)
    if (slab && slab->used == 0) {
      Slab *empty = slab;
      slab = nullptr;
      releaseSlab(heap, empty);
    }
  for (Region *region = heap.regions; region;) {
    Region *next = region->next;
    if (region->spare == region->carved)
      freeRegion(heap, region);
    region = next;
  }
}

// ----- Threads ---------------------------------------------------------------------------------

/// Gives the thread's heap to the pool when the thread ends.
struct HeapReleaser {
  ~HeapReleaser() {
    if (Heap *heap = threadHeap) {
      trim(*heap);
      HeapPool &pool = getPool();
      std::lock_guard<std::mutex> lock(pool.mutex);
      heap->nextIdle = pool.idle;
      pool.idle = heap;
    }
    threadHeap = nullptr;
    threadHeapGivenBack = true;
  }
  void keepAlive() {}
};
thread_local HeapReleaser releaser;

Heap *acquireHeap() {
  HeapPool &pool = getPool();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if ((threadHeap = pool.idle))
      pool.idle = threadHeap->nextIdle;
  }
  if (!threadHeap)
    threadHeap = new Heap();
  releaser.keepAlive();
  return threadHeap;
}

// ----- Other threads' side ---------------------------------------------------------------------

void freeRemote(Slab *slab, FreeBlock *block) {
  uintptr_t old = slab->remoteFree.load(std::memory_order_relaxed);
  do
    block->next = reinterpret_cast<FreeBlock *>(old & ~uintptr_t(1));
  while (!slab->remoteFree.compare_exchange_weak(old, reinterpret_cast<uintptr_t>(block) | 1,
                                                 std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
  if (old & 1)
    return;
  // Until the owner reads this notice, it does not take the list, so the slab stays.
  Heap *owner = slab->owner;
  Slab *head = owner->notices.load(std::memory_order_relaxed);
  do
    slab->nextNotice = head;
  while (!owner->notices.compare_exchange_weak(head, slab, std::memory_order_acq_rel,
                                               std::memory_order_relaxed));
}

size_t sizeClass(size_t size) { return (size + kGranule - 1) / kGranule - 1; }
} // namespace

void *norq::allocateOperationMemory(size_t size) {
  size_t index = sizeClass(size);
  if (!NORQ_OPERATION_SLABS || index >= kNumClasses)
    return orFail(std::malloc(size));
  if (Heap *heap = threadHeap) {
    if (Slab *slab = heap->current[index])
      if (void *block = takeBlock(slab))
        return block;
    return allocateSlow(*heap, index);
  }
  if (!threadHeapGivenBack)
    return allocateSlow(*acquireHeap(), index);
  HeapPool &pool = getPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return allocateSlow(pool.shared, index);
}

void norq::freeOperationMemory(void *memory, size_t size) {
  size_t index = sizeClass(size);
  if (!NORQ_OPERATION_SLABS || index >= kNumClasses)
    return std::free(memory);
  Slab *slab = slabOf(memory);
  auto *block = static_cast<FreeBlock *>(memory);
  Heap *heap = threadHeap;
  if (slab->owner != heap)
    return freeRemote(slab, block);
  putBack(slab, block);
  settle(*heap, slab);
}

void norq::releaseCachedOperationMemory() {
  if (Heap *heap = threadHeap)
    trim(*heap);
  // The heaps of ended threads hold the slabs whose blocks were freed after their thread.
  HeapPool &pool = getPool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  for (Heap *heap = pool.idle; heap; heap = heap->nextIdle)
    trim(*heap);
  trim(pool.shared);
}
