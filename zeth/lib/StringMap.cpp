// The untyped table of StringMap: probing, growth and rebuilding.
//
// Buckets hold entry pointers, with each entry's 32-bit key hash beside it so that probes
// compare hashes before keys and rebuilding never rehashes a key. The count is a power of two
// and probes take triangular steps, which visit every bucket.
#include "zeth/StringMap.h"

#include "zeth/Hashing.h"

#include <bit>
#include <cstdlib>

namespace zeth {

namespace {
constexpr size_t kMinBuckets = 16;

uint32_t hashKey(StringRef key) { return static_cast<uint32_t>(xxh3_64bits(key)); }
} // namespace

StringMapImpl::StringMapImpl(StringMapImpl &&other) noexcept : entrySize(other.entrySize) {
  swapTable(other);
}

StringMapImpl::~StringMapImpl() { std::free(table); }

void StringMapImpl::swapTable(StringMapImpl &other) noexcept {
  std::swap(table, other.table);
  std::swap(hashes, other.hashes);
  std::swap(numBuckets, other.numBuckets);
  std::swap(numItems, other.numItems);
  std::swap(numTombstones, other.numTombstones);
}

void StringMapImpl::rebuild(size_t newBucketCount) {
  // One block: the pointers, then the hashes. calloc gives empty (null) buckets.
  void *block = std::calloc(newBucketCount, sizeof(StringMapEntryBase *) + sizeof(uint32_t));
  if (!block)
    std::abort();
  auto *newTable = static_cast<StringMapEntryBase **>(block);
  auto *newHashes = reinterpret_cast<uint32_t *>(newTable + newBucketCount);
  size_t mask = newBucketCount - 1;
  for (size_t i = 0; i < numBuckets; ++i) {
    StringMapEntryBase *entry = table[i];
    if (!isLive(entry))
      continue;
    size_t index = hashes[i] & mask;
    for (size_t step = 1; newTable[index]; ++step)
      index = (index + step) & mask;
    newTable[index] = entry;
    newHashes[index] = hashes[i];
  }
  std::free(table);
  table = newTable;
  hashes = newHashes;
  numBuckets = newBucketCount;
  numTombstones = 0;
}

size_t StringMapImpl::lookupBucketFor(StringRef key, uint32_t &hash) {
  if (numBuckets == 0)
    rebuild(kMinBuckets);
  hash = hashKey(key);
  size_t mask = numBuckets - 1;
  size_t index = hash & mask;
  ptrdiff_t firstTombstone = -1;
  for (size_t step = 1;; ++step) {
    StringMapEntryBase *entry = table[index];
    if (entry == nullptr)
      return firstTombstone >= 0 ? size_t(firstTombstone) : index;
    if (entry == tombstone()) {
      if (firstTombstone < 0)
        firstTombstone = ptrdiff_t(index);
    } else if (hashes[index] == hash && keyOf(entry) == key) {
      return index;
    }
    index = (index + step) & mask;
  }
}

ptrdiff_t StringMapImpl::findKey(StringRef key) const {
  if (numBuckets == 0)
    return -1;
  uint32_t hash = hashKey(key);
  size_t mask = numBuckets - 1;
  size_t index = hash & mask;
  for (size_t step = 1;; ++step) {
    StringMapEntryBase *entry = table[index];
    if (entry == nullptr)
      return -1;
    if (entry != tombstone() && hashes[index] == hash && keyOf(entry) == key)
      return ptrdiff_t(index);
    index = (index + step) & mask;
  }
}

size_t StringMapImpl::rehashAfterInsert(size_t bucket) {
  size_t newCount;
  if (numItems * 4 > numBuckets * 3)
    newCount = numBuckets * 2;
  else if (numBuckets - (numItems + numTombstones) <= numBuckets / 8)
    newCount = numBuckets;
  else
    return bucket;
  StringMapEntryBase *inserted = table[bucket];
  rebuild(newCount);
  // Find where the inserted entry landed.
  size_t mask = numBuckets - 1;
  for (size_t index = hashKey(keyOf(inserted)) & mask, step = 1;; index = (index + step++) & mask)
    if (table[index] == inserted)
      return index;
}

void StringMapImpl::removeBucket(size_t bucket) {
  table[bucket] = tombstone();
  --numItems;
  ++numTombstones;
}

void StringMapImpl::resetBuckets() {
  for (size_t i = 0; i < numBuckets; ++i)
    table[i] = nullptr;
  numItems = 0;
  numTombstones = 0;
}

} // namespace zeth
