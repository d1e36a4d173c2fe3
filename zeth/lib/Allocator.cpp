// BumpPtrAllocator: slab management.
#include "zeth/Allocator.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zeth {

namespace {
// Hands out memory from slabs by moving a cursor towards slabEnd, and gives it back as a whole
// instead of block by block. Requests that reach allocateSlow() either start a new slab, which
// becomes the current one, or get a block of their own in largeSlabs. Reset() keeps the first slab
// for reuse, while releaseAll() frees everything; both invalidate all pointers handed out before.
constexpr size_t kFirstSlabSize = 4096;
constexpr size_t kMaxSlabSize = size_t(1) << 20;
// The first two slabs take 4096 bytes each, the next two 8192.
constexpr size_t kSlabsPerDoubling = 2;

char *allocateMemory(size_t size) {
  void *memory = std::malloc(size);
  if (!memory)
    std::abort();
  return static_cast<char *>(memory);
}
} // namespace

BumpPtrAllocator::BumpPtrAllocator(BumpPtrAllocator &&other) noexcept
    : slabs(std::move(other.slabs)), largeSlabs(std::move(other.largeSlabs)),
      cursor(std::exchange(other.cursor, nullptr)), slabEnd(std::exchange(other.slabEnd, nullptr)),
      bytesAllocated(std::exchange(other.bytesAllocated, 0)) {
  // The source must end up with no slabs, or its destructor would free memory that now belongs to
  // this object.
  other.slabs.clear();
  other.largeSlabs.clear();
}

BumpPtrAllocator &BumpPtrAllocator::operator=(BumpPtrAllocator &&other) noexcept {
  if (this != &other) {
    // The old slabs are freed before the new ones are taken over; the self-assignment check keeps
    // this from destroying the source.
    releaseAll();
    slabs = std::exchange(other.slabs, {});
    largeSlabs = std::exchange(other.largeSlabs, {});
    cursor = std::exchange(other.cursor, nullptr);
    slabEnd = std::exchange(other.slabEnd, nullptr);
    bytesAllocated = std::exchange(other.bytesAllocated, 0);
  }
  return *this;
}

BumpPtrAllocator::~BumpPtrAllocator() { releaseAll(); }

void BumpPtrAllocator::releaseAll() {
  for (const Slab &slab : slabs)
    std::free(slab.memory);
  for (const Slab &slab : largeSlabs)
    std::free(slab.memory);
  slabs.clear();
  largeSlabs.clear();
  cursor = slabEnd = nullptr;
  bytesAllocated = 0;
}

void BumpPtrAllocator::startSlab(size_t size) {
  char *memory = allocateMemory(size);
  slabs.push_back({memory, size});
  cursor = memory;
  slabEnd = memory + size;
}

void *BumpPtrAllocator::allocateSlow(size_t size, size_t alignment) {
  bytesAllocated += size;
  size_t nextSize = std::min(kMaxSlabSize, kFirstSlabSize << (slabs.size() / kSlabsPerDoubling));
  // Aligning can skip up to alignment - 1 bytes, so a block of this size fits wherever malloc
  // places it. With 5000 bytes aligned to 16 this is 5015, too much for a 4096-byte slab.
  size_t worstCase = size + alignment - 1;
  if (worstCase > nextSize) {
    // Oversized: its own slab, leaving the current one in use.
    char *memory = allocateMemory(worstCase);
    largeSlabs.push_back({memory, worstCase});
    uintptr_t aligned =
        (reinterpret_cast<uintptr_t>(memory) + alignment - 1) & ~uintptr_t(alignment - 1);
    return reinterpret_cast<void *>(aligned);
  }
  startSlab(nextSize);
  // Rounds up to a multiple of alignment, which must be a power of two for the mask to work:
  // 0x1009 aligned to 8 becomes 0x1010.
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(cursor) + alignment - 1) & ~(alignment - 1);
  cursor = reinterpret_cast<char *>(aligned + size);
  return reinterpret_cast<void *>(aligned);
}

void BumpPtrAllocator::Reset() {
  for (const Slab &slab : largeSlabs)
    std::free(slab.memory);
  largeSlabs.clear();
  bytesAllocated = 0;
  // Without a first slab to keep, resize(1) below would add an entry that has no memory.
  if (slabs.empty())
    return;
  for (size_t i = 1; i < slabs.size(); ++i)
    std::free(slabs[i].memory);
  slabs.resize(1);
  cursor = slabs[0].memory;
  slabEnd = cursor + slabs[0].size;
}

size_t BumpPtrAllocator::getTotalMemory() const {
  size_t total = 0;
  for (const Slab &slab : slabs)
    total += slab.size;
  for (const Slab &slab : largeSlabs)
    total += slab.size;
  return total;
}

} // namespace zeth
