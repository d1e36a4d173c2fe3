// BumpPtrAllocator: an arena that hands out memory by bumping a pointer through slabs.
//
// Slabs start at 4 KiB and double every few slabs (up to 1 MiB), so an arena costs little when
// small and few allocations when large; a request bigger than a slab gets a slab of its own.
// Memory is returned only all at once, by Reset() or destruction, and no destructor of an
// object placed in the arena is ever run: objects that own other memory must not live here
// unless someone else destroys them. The arena owns its slabs; pointers into it stay valid
// until Reset() or destruction. Not thread-safe.
#pragma once

#include "zeth/StringRef.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zeth {

class BumpPtrAllocator {
public:
  BumpPtrAllocator() = default;
  BumpPtrAllocator(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator &operator=(const BumpPtrAllocator &) = delete;
  BumpPtrAllocator(BumpPtrAllocator &&other) noexcept;
  BumpPtrAllocator &operator=(BumpPtrAllocator &&other) noexcept;
  ~BumpPtrAllocator();

  /// `size` bytes aligned to `alignment` (a power of two). Never null.
  void *Allocate(size_t size, size_t alignment) {
    assert(alignment != 0 && (alignment & (alignment - 1)) == 0 && "alignment not a power of 2");
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(cursor) + alignment - 1) & ~(alignment - 1);
    if (cursor && aligned + size <= reinterpret_cast<uintptr_t>(slabEnd)) {
      cursor = reinterpret_cast<char *>(aligned + size);
      bytesAllocated += size;
      return reinterpret_cast<void *>(aligned);
    }
    return allocateSlow(size, alignment);
  }
  /// Uninitialized room for `count` objects of type T.
  template <typename T> T *Allocate(size_t count = 1) {
    return static_cast<T *>(Allocate(sizeof(T) * count, alignof(T)));
  }

  /// A NUL-terminated copy of `text` in the arena.
  StringRef save(StringRef text) {
    char *copy = Allocate<char>(text.size() + 1);
    if (!text.empty())
      std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return StringRef(copy, text.size());
  }

  /// Frees every slab but the first, which is kept for reuse.
  void Reset();
  /// Bytes held in slabs.
  size_t getTotalMemory() const;
  /// Bytes handed out by Allocate since construction or the last Reset().
  size_t getBytesAllocated() const { return bytesAllocated; }

private:
  void *allocateSlow(size_t size, size_t alignment);
  void startSlab(size_t size);
  void releaseAll();

  struct Slab {
    char *memory;
    size_t size;
  };
  std::vector<Slab> slabs;      // normal slabs, growing in size
  std::vector<Slab> largeSlabs; // one per oversized request
  char *cursor = nullptr;
  char *slabEnd = nullptr;
  size_t bytesAllocated = 0;
};

/// Copies strings into an arena it does not own.
class StringSaver {
public:
  explicit StringSaver(BumpPtrAllocator &allocator) : allocator(allocator) {}
  /// A NUL-terminated copy of `text` that lives as long as the arena.
  StringRef save(StringRef text) { return allocator.save(text); }
  BumpPtrAllocator &getAllocator() const { return allocator; }

private:
  BumpPtrAllocator &allocator;
};

} // namespace zeth
