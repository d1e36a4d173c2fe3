// StorageUniquer: the context's table of uniqued type and attribute storages.
//
// Each storage class describes its parameters as a `KeyTy`, with `hashKey(key)`,
// `operator==(key)` and `construct(allocator, key)`. A request for a key that is already
// present returns the existing storage, so equal parameters always give one address and handle
// equality is identity. Storages live in the uniquer's arena until the context is destroyed;
// they are never freed one by one, and their destructors never run (a storage that owns heap
// memory must not rely on one).
//
// Thread safety: `get` may be called from several threads at once. A request locks one of
// several shards (chosen by the hash), looks up and, on a miss, constructs the storage; a
// parameterless kind's one storage is mostly found without a lock (`getSingleton`).
#pragma once

#include "norq/IR/TypeID.h"
#include "zeth/Allocator.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace norq {

/// The allocator handed to a storage's `construct`: copies of arrays and strings made here
/// live as long as the storage.
class StorageAllocator {
public:
  explicit StorageAllocator(zeth::BumpPtrAllocator &allocator) : allocator(allocator) {}
  template <typename T> ArrayRef<T> copyInto(ArrayRef<T> elements) {
    if (elements.empty())
      return {};
    T *result = static_cast<T *>(allocator.Allocate(sizeof(T) * elements.size(), alignof(T)));
    std::uninitialized_copy(elements.begin(), elements.end(), result);
    return ArrayRef<T>(result, elements.size());
  }
  StringRef copyInto(StringRef text) {
    if (text.empty())
      return {};
    char *result = static_cast<char *>(allocator.Allocate(text.size() + 1, 1));
    std::memcpy(result, text.data(), text.size());
    result[text.size()] = 0;
    return StringRef(result, text.size());
  }
  template <typename T> T *allocate() {
    return static_cast<T *>(allocator.Allocate(sizeof(T), alignof(T)));
  }
  void *allocate(size_t size, size_t alignment) { return allocator.Allocate(size, alignment); }

private:
  zeth::BumpPtrAllocator &allocator;
};

/// The base of every uniqued storage. Its hash is kept in the uniquer's table, not here: a
/// module full of constants has an attribute or two per operation.
class BaseStorage {
public:
  TypeID getKindID() const { return kindID; }

private:
  friend class StorageUniquer;
  TypeID kindID;
};

class StorageUniquer {
public:
  StorageUniquer();
  ~StorageUniquer();
  StorageUniquer(const StorageUniquer &) = delete;
  StorageUniquer &operator=(const StorageUniquer &) = delete;

  /// Returns the storage of kind `kind` for `key`, constructing it on first request and
  /// running `init` on it once, before any other thread can see it.
  template <typename Storage>
  Storage *get(TypeID kind, const typename Storage::KeyTy &key,
               function_ref<void(Storage *)> init = {}) {
    uint64_t hash = zeth::hash_combine(kind.getAsOpaquePointer(), Storage::hashKey(key));
    auto isEqual = [&](const BaseStorage *existing) {
      return static_cast<const Storage *>(existing)->operator==(key);
    };
    auto construct = [&](StorageAllocator &allocator) -> BaseStorage * {
      Storage *storage = Storage::construct(allocator, key);
      if (init)
        init(storage);
      return storage;
    };
    return static_cast<Storage *>(getOrCreate(kind, hash, isEqual, construct));
  }

  /// Returns the one storage of a parameterless kind.
  template <typename Storage>
  Storage *getSingleton(TypeID kind, function_ref<void(Storage *)> init = {}) {
    uint64_t hash = zeth::hash_value(kind.getAsOpaquePointer());
    std::atomic<BaseStorage *> &slot = singletonSlots[hash % kNumSingletonSlots];
    if (BaseStorage *cached = slot.load(std::memory_order_acquire);
        cached && cached->kindID == kind)
      return static_cast<Storage *>(cached);
    auto isEqual = [](const BaseStorage *) { return true; };
    auto construct = [&](StorageAllocator &allocator) -> BaseStorage * {
      Storage *storage = new (allocator.allocate<Storage>()) Storage();
      if (init)
        init(storage);
      return storage;
    };
    BaseStorage *storage = getOrCreate(kind, hash, isEqual, construct);
    slot.store(storage, std::memory_order_release);
    return static_cast<Storage *>(storage);
  }

  /// Memory taken by storages so far, for statistics.
  size_t getTotalMemory() const;

private:
  BaseStorage *getOrCreate(TypeID kind, uint64_t hash,
                           function_ref<bool(const BaseStorage *)> isEqual,
                           function_ref<BaseStorage *(StorageAllocator &)> construct);
  struct Shard;
  static constexpr unsigned kNumShards = 32;
  std::unique_ptr<Shard[]> shards;
  /// Singletons found without taking a lock: each slot holds the last singleton asked for of
  /// a kind whose hash falls on it (kinds that share a slot take turns, and the other one
  /// goes through its shard). A storage never changes once it is in the table and lives as
  /// long as the uniquer, so a reader that finds one of its own kind may return it.
  static constexpr unsigned kNumSingletonSlots = 64;
  std::atomic<BaseStorage *> singletonSlots[kNumSingletonSlots] = {};
};

} // namespace norq
