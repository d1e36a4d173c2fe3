// StringMap: a hash map from strings to values that owns copies of its keys.
//
// Each entry is one heap block holding the value and, right after it, a NUL-terminated copy of
// the key; the table itself holds only pointers to entries (and their hashes), so rehashing
// never moves an entry. A key returned by getKey() stays valid while its entry lives; a
// reference to a value likewise. Inserting invalidates iterators, not entries; erasing frees
// only the erased entry. Iteration order is unspecified.
//
// Thread safety: concurrent const calls are safe; anything else needs external locking.
#pragma once

#include "zeth/StringRef.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace zeth {

template <typename V> class StringMap;

/// What the untyped table knows of an entry: the length of the key that follows it.
class StringMapEntryBase {
public:
  explicit StringMapEntryBase(size_t keyLength) : keyLength(keyLength) {}
  size_t getKeyLength() const { return keyLength; }

private:
  size_t keyLength;
};

/// The untyped part of StringMap: the table of entry pointers and its probing.
class StringMapImpl {
public:
  size_t size() const { return numItems; }
  bool empty() const { return numItems == 0; }

  /// The mark of an erased bucket.
  static StringMapEntryBase *tombstone() {
    return reinterpret_cast<StringMapEntryBase *>(~uintptr_t(7));
  }
  static bool isLive(const StringMapEntryBase *entry) {
    return entry != nullptr && entry != tombstone();
  }

protected:
  /// `entrySize` is sizeof(StringMapEntry<V>): where each entry's key begins.
  explicit StringMapImpl(size_t entrySize) : entrySize(entrySize) {}
  StringMapImpl(StringMapImpl &&other) noexcept;
  ~StringMapImpl();
  void swapTable(StringMapImpl &other) noexcept;

  /// The bucket holding `key`, or the bucket where it would go (allocating a first table).
  size_t lookupBucketFor(StringRef key, uint32_t &hash);
  /// The bucket holding `key`, or -1.
  ptrdiff_t findKey(StringRef key) const;
  /// Grows or cleans the table if the insertion into `bucket` crowded it; returns where the
  /// inserted entry is now.
  size_t rehashAfterInsert(size_t bucket);
  /// Marks a bucket erased (the caller frees the entry).
  void removeBucket(size_t bucket);
  /// Forgets every entry (the caller has freed them) and keeps the table.
  void resetBuckets();

  StringRef keyOf(const StringMapEntryBase *entry) const {
    return StringRef(reinterpret_cast<const char *>(entry) + entrySize, entry->getKeyLength());
  }

  StringMapEntryBase **table = nullptr;
  uint32_t *hashes = nullptr;
  size_t numBuckets = 0;
  size_t numItems = 0;
  size_t numTombstones = 0;
  size_t entrySize;

private:
  void rebuild(size_t newBucketCount);
};

/// One entry: the value, then the key's bytes and a NUL in the same allocation.
template <typename V> class StringMapEntry : public StringMapEntryBase {
public:
  V second;

  StringRef getKey() const { return StringRef(getKeyData(), getKeyLength()); }
  /// The key, NUL-terminated.
  const char *getKeyData() const { return reinterpret_cast<const char *>(this + 1); }
  V &getValue() { return second; }
  const V &getValue() const { return second; }

  template <typename... Args> static StringMapEntry *create(StringRef key, Args &&...args) {
    void *memory = ::operator new(sizeof(StringMapEntry) + key.size() + 1,
                                  std::align_val_t(alignof(StringMapEntry)));
    auto *entry = ::new (memory) StringMapEntry(key.size(), std::forward<Args>(args)...);
    char *keyCopy = reinterpret_cast<char *>(entry + 1);
    if (!key.empty())
      std::memcpy(keyCopy, key.data(), key.size());
    keyCopy[key.size()] = '\0';
    return entry;
  }
  void destroy() {
    this->~StringMapEntry();
    ::operator delete(static_cast<void *>(this), std::align_val_t(alignof(StringMapEntry)));
  }

private:
  template <typename... Args>
  explicit StringMapEntry(size_t keyLength, Args &&...args)
      : StringMapEntryBase(keyLength), second(std::forward<Args>(args)...) {}
};

namespace detail {
template <typename V, bool IsConst> class StringMapIterator {
  using Entry = std::conditional_t<IsConst, const StringMapEntry<V>, StringMapEntry<V>>;
  using Slot = StringMapEntryBase *const *;

public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = StringMapEntry<V>;
  using difference_type = std::ptrdiff_t;
  using pointer = Entry *;
  using reference = Entry &;

  StringMapIterator() = default;
  StringMapIterator(Slot position, Slot end) : position(position), end(end) { skipUnused(); }
  template <bool OtherConst>
  requires(IsConst && !OtherConst) StringMapIterator(const StringMapIterator<V, OtherConst> &other)
      : position(other.position), end(other.end) {}

  reference operator*() const { return *static_cast<Entry *>(*position); }
  pointer operator->() const { return static_cast<Entry *>(*position); }
  StringMapIterator &operator++() {
    ++position;
    skipUnused();
    return *this;
  }
  StringMapIterator operator++(int) {
    StringMapIterator old = *this;
    ++*this;
    return old;
  }
  friend bool operator==(const StringMapIterator &lhs, const StringMapIterator &rhs) {
    return lhs.position == rhs.position;
  }
  friend bool operator!=(const StringMapIterator &lhs, const StringMapIterator &rhs) {
    return lhs.position != rhs.position;
  }

private:
  template <typename, bool> friend class StringMapIterator;
  template <typename> friend class zeth::StringMap;

  void skipUnused() {
    while (position != end && !StringMapImpl::isLive(*position))
      ++position;
  }

  Slot position = nullptr;
  Slot end = nullptr;
};
} // namespace detail

template <typename V> class StringMap : public StringMapImpl {
  using Entry = StringMapEntry<V>;

public:
  using value_type = Entry;
  using mapped_type = V;
  using iterator = detail::StringMapIterator<V, false>;
  using const_iterator = detail::StringMapIterator<V, true>;

  StringMap() : StringMapImpl(sizeof(Entry)) {}
  StringMap(const StringMap &other) : StringMapImpl(sizeof(Entry)) { copyFrom(other); }
  StringMap(StringMap &&other) noexcept : StringMapImpl(std::move(other)) {}
  StringMap &operator=(const StringMap &other) {
    if (this != &other) {
      clear();
      copyFrom(other);
    }
    return *this;
  }
  StringMap &operator=(StringMap &&other) noexcept {
    if (this != &other) {
      clear();
      swapTable(other);
    }
    return *this;
  }
  ~StringMap() { freeEntries(); }

  iterator begin() { return iterator(table, table + numBuckets); }
  iterator end() { return iterator(table + numBuckets, table + numBuckets); }
  const_iterator begin() const { return const_iterator(table, table + numBuckets); }
  const_iterator end() const { return const_iterator(table + numBuckets, table + numBuckets); }

  iterator find(StringRef key) {
    ptrdiff_t bucket = findKey(key);
    return bucket < 0 ? end() : iterator(table + bucket, table + numBuckets);
  }
  const_iterator find(StringRef key) const {
    ptrdiff_t bucket = findKey(key);
    return bucket < 0 ? end() : const_iterator(table + bucket, table + numBuckets);
  }
  size_t count(StringRef key) const { return findKey(key) < 0 ? 0 : 1; }
  bool contains(StringRef key) const { return findKey(key) >= 0; }

  /// The value for `key`, or a default-constructed one when it is absent.
  V lookup(StringRef key) const {
    ptrdiff_t bucket = findKey(key);
    return bucket < 0 ? V() : static_cast<const Entry *>(table[bucket])->second;
  }

  /// Constructs the value from `args` unless the key is present; copies the key when it
  /// inserts.
  template <typename... Args> std::pair<iterator, bool> try_emplace(StringRef key, Args &&...args) {
    uint32_t hash = 0;
    size_t bucket = lookupBucketFor(key, hash);
    StringMapEntryBase *&slot = table[bucket];
    if (isLive(slot))
      return {iterator(table + bucket, table + numBuckets), false};
    if (slot == tombstone())
      --numTombstones;
    slot = Entry::create(key, std::forward<Args>(args)...);
    hashes[bucket] = hash;
    ++numItems;
    bucket = rehashAfterInsert(bucket);
    return {iterator(table + bucket, table + numBuckets), true};
  }
  std::pair<iterator, bool> insert(std::pair<StringRef, V> entry) {
    return try_emplace(entry.first, std::move(entry.second));
  }
  /// The value for `key`, default-constructed first when absent.
  V &operator[](StringRef key) { return try_emplace(key).first->second; }

  /// Removes `key`; returns whether it was present.
  bool erase(StringRef key) {
    ptrdiff_t bucket = findKey(key);
    if (bucket < 0)
      return false;
    eraseBucket(size_t(bucket));
    return true;
  }
  /// REQUIRES: `it` refers to an entry of this map.
  void erase(iterator it) { eraseBucket(size_t(it.position - table)); }

  void clear() {
    freeEntries();
    resetBuckets();
  }

private:
  void eraseBucket(size_t bucket) {
    Entry *entry = static_cast<Entry *>(table[bucket]);
    removeBucket(bucket);
    entry->destroy();
  }
  void freeEntries() {
    for (size_t i = 0; i < numBuckets; ++i)
      if (isLive(table[i]))
        static_cast<Entry *>(table[i])->destroy();
  }
  void copyFrom(const StringMap &other) {
    for (const auto &entry : other)
      try_emplace(entry.getKey(), entry.second);
  }
};

} // namespace zeth
