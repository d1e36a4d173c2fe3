// The sharded, lock-protected tables behind type and attribute uniquing.
#include "norq/IR/StorageUniquer.h"

#include <unordered_map>

using namespace norq;

struct StorageUniquer::Shard {
  std::shared_mutex mutex;
  std::unordered_multimap<uint64_t, BaseStorage *> table;
  zeth::BumpPtrAllocator allocator;
};

StorageUniquer::StorageUniquer() : shards(new Shard[kNumShards]) {}
StorageUniquer::~StorageUniquer() = default;

BaseStorage *StorageUniquer::getOrCreate(TypeID kind, uint64_t hash,
                                         function_ref<bool(const BaseStorage *)> isEqual,
                                         function_ref<BaseStorage *(StorageAllocator &)> construct) {
  Shard &shard = shards[(hash >> 59) % kNumShards];
  auto find = [&]() -> BaseStorage * {
    auto range = shard.table.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second->kindID == kind && isEqual(it->second))
        return it->second;
    return nullptr;
  };
  {
    std::shared_lock<std::shared_mutex> lock(shard.mutex);
    if (BaseStorage *existing = find())
      return existing;
  }
  std::unique_lock<std::shared_mutex> lock(shard.mutex);
  if (BaseStorage *existing = find())
    return existing;
  StorageAllocator allocator(shard.allocator);
  BaseStorage *storage = construct(allocator);
  storage->kindID = kind;
  storage->hash = hash;
  shard.table.emplace(hash, storage);
  return storage;
}

size_t StorageUniquer::getTotalMemory() const {
  size_t total = 0;
  for (unsigned i = 0; i < kNumShards; ++i) {
    std::shared_lock<std::shared_mutex> lock(shards[i].mutex);
    total += shards[i].allocator.getTotalMemory();
  }
  return total;
}
