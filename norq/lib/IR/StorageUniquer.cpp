// The sharded, lock-protected tables behind type and attribute uniquing.
//
// Each shard is an open-addressing table of (hash, storage) pairs with linear probing: a
// lookup touches one or two cache lines, and the table never frees entries (storages live as
// long as the context).
#include "norq/IR/StorageUniquer.h"
#include "IR/ShardLock.h"

#include <vector>

using namespace norq;

namespace {
struct Entry {
  uint64_t hash = 0;
  BaseStorage *storage = nullptr;
};
} // namespace

struct StorageUniquer::Shard {
  mutable detail::ShardLock mutex;
  std::vector<Entry> table = std::vector<Entry>(64);
  size_t size = 0;
  zeth::BumpPtrAllocator allocator;

  /// The storage equal to the key of `hash`, or null with `emptySlot` the slot it would take.
  template <typename IsEqual>
  BaseStorage *find(uint64_t hash, IsEqual &&isEqual, size_t &emptySlot) const {
    size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Entry &entry = table[i];
      if (!entry.storage) {
        emptySlot = i;
        return nullptr;
      }
      // The stored hash decides most mismatches without reading the storage.
      if (entry.hash == hash && isEqual(entry.storage))
        return entry.storage;
    }
  }
  /// Enters `storage` into `emptySlot`, which `find` gave for its key.
  void insert(uint64_t hash, BaseStorage *storage, size_t emptySlot) {
    ++size;
    if (size * 10 > table.size() * 7) {
      grow();
      place(table, hash, storage);
      return;
    }
    table[emptySlot] = Entry{hash, storage};
  }
  static void place(std::vector<Entry> &into, uint64_t hash, BaseStorage *storage) {
    size_t mask = into.size() - 1;
    size_t i = hash & mask;
    while (into[i].storage)
      i = (i + 1) & mask;
    into[i] = Entry{hash, storage};
  }
  void grow() {
    std::vector<Entry> larger(table.size() * 2);
    for (const Entry &entry : table)
      if (entry.storage)
        place(larger, entry.hash, entry.storage);
    table.swap(larger);
  }
};

StorageUniquer::StorageUniquer() : shards(new Shard[kNumShards]) {}
StorageUniquer::~StorageUniquer() = default;

BaseStorage *
StorageUniquer::getOrCreate(TypeID kind, uint64_t hash,
                            function_ref<bool(const BaseStorage *)> isEqual,
                            function_ref<BaseStorage *(StorageAllocator &)> construct) {
  // The shard comes from the high bits, the slot from the low ones.
  Shard &shard = shards[(hash >> 59) % kNumShards];
  auto matches = [&](const BaseStorage *existing) {
    return existing->kindID == kind && isEqual(existing);
  };
  // One lock and one probe per request: a shared lock first would cost a second pair of
  // atomic operations and a second probe on every miss, and each parsed operation's new
  // location is a miss.
  std::lock_guard<detail::ShardLock> lock(shard.mutex);
  size_t emptySlot = 0;
  if (BaseStorage *existing = shard.find(hash, matches, emptySlot))
    return existing;
  StorageAllocator allocator(shard.allocator);
  BaseStorage *storage = construct(allocator);
  storage->kindID = kind;
  shard.insert(hash, storage, emptySlot);
  return storage;
}

size_t StorageUniquer::getTotalMemory() const {
  size_t total = 0;
  for (unsigned i = 0; i < kNumShards; ++i) {
    std::lock_guard<detail::ShardLock> lock(shards[i].mutex);
    total += shards[i].allocator.getTotalMemory() + shards[i].table.size() * sizeof(Entry);
  }
  return total;
}
