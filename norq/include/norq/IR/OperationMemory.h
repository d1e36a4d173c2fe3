// The memory of operations. Programs create and destroy operations by the million (a parse, a
// canonicalization, a module dropped and read again), and going to the general allocator for
// each one costs more than building the operation. So each thread keeps the blocks of the
// operations it destroys, by size class up to a bound, and gives them to the operations it
// creates next.
//
// Ownership and thread safety: the blocks a thread keeps are its own (no locks); they go back
// to the general allocator when the thread ends. A block may be freed on another thread than
// the one that allocated it. Builds with sanitizers keep nothing, so that the tools see the
// lifetime of every operation.
#pragma once

#include <cstddef>

namespace norq {

/// A block of at least `size` bytes, aligned for any operation.
void *allocateOperationMemory(size_t size);
/// Gives back a block of `allocateOperationMemory(size)`, with the same `size`.
void freeOperationMemory(void *memory, size_t size);
/// Gives the blocks the calling thread keeps back to the general allocator, as when the
/// thread ends: after dropping a large module, for instance.
void releaseCachedOperationMemory();

} // namespace norq
