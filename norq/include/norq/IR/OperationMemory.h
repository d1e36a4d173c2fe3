// The memory of operations. Programs create and destroy operations by the million (a parse, a
// canonicalization, a module dropped and read again), and going to the general allocator for
// each one costs more than building the operation. Blocks come from slabs of one size class,
// and a thread hands out the blocks of one slab before those of the next, so the operations of
// a new module lie together however the memory was used before: walks over a large module
// then stream through memory instead of meeting every operation cold.
//
// Ownership and thread safety: each thread takes blocks from a heap of its own (no locks). A
// block may be freed on any thread; one freed on another thread than its heap's returns to its
// slab through an atomic list. A heap keeps some empty slabs for reuse, and passes to a later
// thread when its thread ends. Builds with AddressSanitizer or MemorySanitizer take every block
// from the general allocator, so that the tools see the lifetime of every operation.
#pragma once

#include <cstddef>

// 1 where operations come from slabs, 0 in builds with AddressSanitizer or MemorySanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define NORQ_OPERATION_SLABS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define NORQ_OPERATION_SLABS 0
#endif
#endif
#ifndef NORQ_OPERATION_SLABS
#define NORQ_OPERATION_SLABS 1
#endif

namespace norq {

/// A block of at least `size` bytes, aligned like an `Operation` (8 bytes at least).
void *allocateOperationMemory(size_t size);
/// Gives back a block of `allocateOperationMemory(size)`, with the same `size`.
void freeOperationMemory(void *memory, size_t size);
/// Gives the memory of empty slabs kept for reuse back to the general allocator, wherever all
/// the slabs of a region are empty: the calling thread's, and those of the heaps of ended
/// threads. After dropping a large module, for instance.
void releaseCachedOperationMemory();

} // namespace norq
