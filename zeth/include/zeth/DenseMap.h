// DenseMap: an open-addressing hash map stored in one array of buckets.
//
// The bucket count is a power of two; a key's bucket is its hash masked by the count, and
// collisions probe by triangular steps (1, 2, 3, ...), which visit every bucket. Two reserved
// keys from DenseMapInfo mark unused and erased buckets; neither may be inserted. The table
// grows (doubling) when it would be three quarters full, and is rebuilt in place when erased
// buckets crowd out the unused ones, so lookups always end.
//
// Ownership and validity: the map owns its keys and values. Inserting (insert, try_emplace,
// operator[]) may move every entry and so invalidates all iterators, pointers and references
// into the map; erasing invalidates only what referred to the erased entry. A key or value
// passed to an inserting call must not refer into the same map.
//
// Thread safety: concurrent const calls are safe; anything else needs external locking.
#pragma once

#include "zeth/DenseMapInfo.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeth {

template <typename K, typename V, typename Info = DenseMapInfo<K>> class DenseMap;

namespace detail {
/// One bucket. The key is always constructed (reserved keys mark unused buckets); the value
/// exists only while the key is a real one, so the map constructs and destroys it by hand.
template <typename K, typename V> struct DenseMapPair {
  K first;
  union {
    V second;
  };

  explicit DenseMapPair(const K &key) : first(key) {}
  DenseMapPair(const DenseMapPair &) = delete;
  DenseMapPair &operator=(const DenseMapPair &) = delete;
  ~DenseMapPair() {}

  K &getFirst() { return first; }
  const K &getFirst() const { return first; }
  V &getSecond() { return second; }
  const V &getSecond() const { return second; }
  operator std::pair<K, V>() const { return std::pair<K, V>(first, second); }

  // Structured bindings: `for (auto &[key, value] : map)`.
  template <size_t I> auto &get() {
    if constexpr (I == 0)
      return first;
    else
      return second;
  }
  template <size_t I> const auto &get() const {
    if constexpr (I == 0)
      return first;
    else
      return second;
  }
};

template <typename K, typename V, typename Info, bool IsConst> class DenseMapIterator {
  using Bucket = DenseMapPair<K, V>;
  using BucketPointer = std::conditional_t<IsConst, const Bucket *, Bucket *>;

public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Bucket;
  using difference_type = std::ptrdiff_t;
  using pointer = BucketPointer;
  using reference = std::conditional_t<IsConst, const Bucket &, Bucket &>;

  DenseMapIterator() = default;
  DenseMapIterator(BucketPointer position, BucketPointer end) : position(position), end(end) {
    skipUnused();
  }
  /// A mutable iterator converts to a const one.
  template <bool OtherConst>
  requires(IsConst && !OtherConst)
      DenseMapIterator(const DenseMapIterator<K, V, Info, OtherConst> &other)
      : position(other.position), end(other.end) {}

  reference operator*() const { return *position; }
  pointer operator->() const { return position; }
  DenseMapIterator &operator++() {
    ++position;
    skipUnused();
    return *this;
  }
  DenseMapIterator operator++(int) {
    DenseMapIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const DenseMapIterator &lhs, const DenseMapIterator &rhs) {
    return lhs.position == rhs.position;
  }
  friend bool operator!=(const DenseMapIterator &lhs, const DenseMapIterator &rhs) {
    return lhs.position != rhs.position;
  }

private:
  template <typename, typename, typename, bool> friend class DenseMapIterator;
  template <typename, typename, typename> friend class zeth::DenseMap;

  void skipUnused() {
    const K empty = Info::getEmptyKey();
    const K tombstone = Info::getTombstoneKey();
    while (position != end &&
           (Info::isEqual(position->first, empty) || Info::isEqual(position->first, tombstone)))
      ++position;
  }

  BucketPointer position = nullptr;
  BucketPointer end = nullptr;
};
} // namespace detail

template <typename K, typename V, typename Info> class DenseMap {
  using Bucket = detail::DenseMapPair<K, V>;

public:
  using key_type = K;
  using mapped_type = V;
  using value_type = Bucket;
  using size_type = size_t;
  using iterator = detail::DenseMapIterator<K, V, Info, false>;
  using const_iterator = detail::DenseMapIterator<K, V, Info, true>;

  DenseMap() = default;
  /// Reserves room for `expectedEntries` without growing.
  explicit DenseMap(size_t expectedEntries) { reserve(expectedEntries); }
  DenseMap(std::initializer_list<std::pair<K, V>> entries) {
    reserve(entries.size());
    for (const auto &entry : entries)
      insert(entry);
  }
  DenseMap(const DenseMap &other) { copyFrom(other); }
  DenseMap(DenseMap &&other) noexcept { swap(other); }
  DenseMap &operator=(const DenseMap &other) {
    if (this != &other) {
      release();
      copyFrom(other);
    }
    return *this;
  }
  DenseMap &operator=(DenseMap &&other) noexcept {
    if (this != &other) {
      release();
      swap(other);
    }
    return *this;
  }
  ~DenseMap() { release(); }

  iterator begin() { return iterator(buckets, buckets + numBuckets); }
  iterator end() { return iterator(buckets + numBuckets, buckets + numBuckets); }
  const_iterator begin() const { return const_iterator(buckets, buckets + numBuckets); }
  const_iterator end() const { return const_iterator(buckets + numBuckets, buckets + numBuckets); }

  size_t size() const { return numEntries; }
  bool empty() const { return numEntries == 0; }

  iterator find(const K &key) {
    Bucket *bucket = nullptr;
    return lookupBucket(key, bucket) ? iterator(bucket, buckets + numBuckets) : end();
  }
  const_iterator find(const K &key) const {
    Bucket *bucket = nullptr;
    return lookupBucket(key, bucket) ? const_iterator(bucket, buckets + numBuckets) : end();
  }
  size_t count(const K &key) const { return contains(key) ? 1 : 0; }
  bool contains(const K &key) const {
    Bucket *bucket = nullptr;
    return lookupBucket(key, bucket);
  }

  /// The value for `key`, or a default-constructed one when it is absent.
  V lookup(const K &key) const {
    Bucket *bucket = nullptr;
    return lookupBucket(key, bucket) ? bucket->second : V();
  }
  /// REQUIRES: `key` is present.
  V &at(const K &key) {
    Bucket *bucket = nullptr;
    [[maybe_unused]] bool found = lookupBucket(key, bucket);
    assert(found && "DenseMap::at() of a missing key");
    return bucket->second;
  }
  const V &at(const K &key) const { return const_cast<DenseMap *>(this)->at(key); }

  /// Inserts unless the key is present; returns the entry and whether it was inserted.
  std::pair<iterator, bool> insert(const std::pair<K, V> &entry) {
    return try_emplace(entry.first, entry.second);
  }
  std::pair<iterator, bool> insert(std::pair<K, V> &&entry) {
    return try_emplace(std::move(entry.first), std::move(entry.second));
  }
  template <typename It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  /// Constructs the value from `args` unless the key is present.
  template <typename... Args> std::pair<iterator, bool> try_emplace(const K &key, Args &&...args) {
    return emplaceImpl(key, std::forward<Args>(args)...);
  }
  template <typename... Args> std::pair<iterator, bool> try_emplace(K &&key, Args &&...args) {
    return emplaceImpl(std::move(key), std::forward<Args>(args)...);
  }

  /// The value for `key`, default-constructed first when absent.
  V &operator[](const K &key) { return try_emplace(key).first->second; }
  V &operator[](K &&key) { return try_emplace(std::move(key)).first->second; }

  /// Removes `key`; returns whether it was present.
  bool erase(const K &key) {
    Bucket *bucket = nullptr;
    if (!lookupBucket(key, bucket))
      return false;
    eraseBucket(bucket);
    return true;
  }
  /// REQUIRES: `it` refers to an entry of this map.
  void erase(iterator it) { eraseBucket(it.position); }

  /// Removes every entry. The buckets are kept for the next fill unless they are more than
  /// four times what the entries needed (the map held more before, or entries were erased);
  /// then the map starts again at the size the entries needed, so that clearing a map that is
  /// filled again and again costs what it held each time, not what it held at its largest.
  void clear() {
    if (numEntries == 0 && numTombstones == 0)
      return;
    if (size_t fitting = bucketsFor(numEntries); numBuckets > 4 * std::max(fitting, kMinBuckets)) {
      release();
      if (fitting) {
        buckets = allocateBuckets(fitting);
        numBuckets = fitting;
      }
      return;
    }
    const K empty = Info::getEmptyKey();
    for (size_t i = 0; i < numBuckets; ++i) {
      if (isLive(buckets[i]))
        buckets[i].second.~V();
      buckets[i].first = empty;
    }
    numEntries = 0;
    numTombstones = 0;
  }
  /// Removes every entry and frees the buckets.
  void shrink_and_clear() { release(); }

  /// Makes room for `entries` entries in all without growing again.
  void reserve(size_t entries) {
    size_t wanted = bucketsFor(entries);
    if (wanted > numBuckets)
      rebuild(wanted);
  }

  void swap(DenseMap &other) noexcept {
    std::swap(buckets, other.buckets);
    std::swap(numBuckets, other.numBuckets);
    std::swap(numEntries, other.numEntries);
    std::swap(numTombstones, other.numTombstones);
  }

  /// Bytes held by the bucket array.
  size_t getMemorySize() const { return numBuckets * sizeof(Bucket); }

private:
  static constexpr size_t kMinBuckets = 8;

  static bool isLive(const Bucket &bucket) {
    return !Info::isEqual(bucket.first, Info::getEmptyKey()) &&
           !Info::isEqual(bucket.first, Info::getTombstoneKey());
  }
  /// The smallest power of two that keeps `entries` under three quarters full.
  static size_t bucketsFor(size_t entries) {
    if (entries == 0)
      return 0;
    return std::max(kMinBuckets, std::bit_ceil(entries * 4 / 3 + 1));
  }

  /// Finds the bucket holding `key` (returns true), or the bucket where it would be inserted:
  /// the first erased bucket on its probe path, else the unused bucket that ended the path.
  bool lookupBucket(const K &key, Bucket *&result) const {
    result = nullptr;
    if (numBuckets == 0)
      return false;
    const K empty = Info::getEmptyKey();
    const K tombstone = Info::getTombstoneKey();
    assert(!Info::isEqual(key, empty) && !Info::isEqual(key, tombstone) &&
           "the reserved keys cannot be looked up or inserted");
    size_t mask = numBuckets - 1;
    size_t index = static_cast<size_t>(Info::getHashValue(key)) & mask;
    Bucket *firstTombstone = nullptr;
    for (size_t step = 1;; ++step) {
      Bucket *bucket = buckets + index;
      if (Info::isEqual(bucket->first, key)) {
        result = bucket;
        return true;
      }
      if (Info::isEqual(bucket->first, empty)) {
        result = firstTombstone ? firstTombstone : bucket;
        return false;
      }
      if (!firstTombstone && Info::isEqual(bucket->first, tombstone))
        firstTombstone = bucket;
      index = (index + step) & mask;
    }
  }

  template <typename KeyArg, typename... Args>
  std::pair<iterator, bool> emplaceImpl(KeyArg &&key, Args &&...args) {
    Bucket *bucket = nullptr;
    if (lookupBucket(key, bucket))
      return {iterator(bucket, buckets + numBuckets), false};
    // Keep at least one unused bucket in every probe path, and the table under 3/4 full.
    size_t entriesAfter = numEntries + 1;
    if (entriesAfter * 4 >= numBuckets * 3) {
      rebuild(std::max(kMinBuckets, numBuckets * 2));
      lookupBucket(key, bucket);
    } else if (numBuckets - entriesAfter - numTombstones <= numBuckets / 8) {
      rebuild(numBuckets);
      lookupBucket(key, bucket);
    }
    if (!Info::isEqual(bucket->first, Info::getEmptyKey()))
      --numTombstones;
    bucket->first = std::forward<KeyArg>(key);
    ::new (static_cast<void *>(std::addressof(bucket->second))) V(std::forward<Args>(args)...);
    ++numEntries;
    return {iterator(bucket, buckets + numBuckets), true};
  }

  void eraseBucket(Bucket *bucket) {
    bucket->second.~V();
    bucket->first = Info::getTombstoneKey();
    --numEntries;
    ++numTombstones;
  }

  static Bucket *allocateBuckets(size_t count) {
    Bucket *fresh = std::allocator<Bucket>().allocate(count);
    const K empty = Info::getEmptyKey();
    for (size_t i = 0; i < count; ++i)
      ::new (static_cast<void *>(fresh + i)) Bucket(empty);
    return fresh;
  }
  static void freeBuckets(Bucket *array, size_t count) {
    if (!array)
      return;
    std::destroy_n(array, count);
    std::allocator<Bucket>().deallocate(array, count);
  }

  /// Moves every entry into a fresh array of `count` buckets, dropping the tombstones.
  void rebuild(size_t count) {
    Bucket *oldBuckets = buckets;
    size_t oldCount = numBuckets;
    buckets = allocateBuckets(count);
    numBuckets = count;
    numTombstones = 0;
    for (size_t i = 0; i < oldCount; ++i) {
      Bucket &old = oldBuckets[i];
      if (!isLive(old))
        continue;
      Bucket *slot = nullptr;
      lookupBucket(old.first, slot);
      slot->first = std::move(old.first);
      ::new (static_cast<void *>(std::addressof(slot->second))) V(std::move(old.second));
      old.second.~V();
    }
    freeBuckets(oldBuckets, oldCount);
  }

  void copyFrom(const DenseMap &other) {
    if (other.numBuckets == 0)
      return;
    buckets = std::allocator<Bucket>().allocate(other.numBuckets);
    numBuckets = other.numBuckets;
    for (size_t i = 0; i < numBuckets; ++i) {
      const Bucket &source = other.buckets[i];
      ::new (static_cast<void *>(buckets + i)) Bucket(source.first);
      if (isLive(source))
        ::new (static_cast<void *>(std::addressof(buckets[i].second))) V(source.second);
    }
    numEntries = other.numEntries;
    numTombstones = other.numTombstones;
  }

  void release() {
    for (size_t i = 0; i < numBuckets; ++i)
      if (isLive(buckets[i]))
        buckets[i].second.~V();
    freeBuckets(buckets, numBuckets);
    buckets = nullptr;
    numBuckets = 0;
    numEntries = 0;
    numTombstones = 0;
  }

  Bucket *buckets = nullptr;
  size_t numBuckets = 0;
  size_t numEntries = 0;
  size_t numTombstones = 0;
};

} // namespace zeth

template <typename K, typename V>
struct std::tuple_size<zeth::detail::DenseMapPair<K, V>> : std::integral_constant<size_t, 2> {};
template <typename K, typename V> struct std::tuple_element<0, zeth::detail::DenseMapPair<K, V>> {
  using type = K;
};
template <typename K, typename V> struct std::tuple_element<1, zeth::detail::DenseMapPair<K, V>> {
  using type = V;
};
