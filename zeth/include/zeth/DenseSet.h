// DenseSet: an open-addressing hash set, a DenseMap whose values are empty.
//
// The same rules as DenseMap apply: the reserved keys of DenseMapInfo cannot be inserted,
// inserting invalidates every iterator, and concurrent const calls are the only safe sharing.
#pragma once

#include "zeth/DenseMap.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace zeth {

namespace detail {
struct DenseSetEmpty {};

/// Walks the map's entries, showing only their keys (which must not be changed).
template <typename MapIterator, typename K> class DenseSetIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = K;
  using difference_type = std::ptrdiff_t;
  using pointer = const K *;
  using reference = const K &;

  DenseSetIterator() = default;
  explicit DenseSetIterator(MapIterator it) : it(it) {}
  template <typename OtherIterator>
  requires(!std::is_same_v<OtherIterator, MapIterator> &&
           std::is_convertible_v<OtherIterator, MapIterator>)
      DenseSetIterator(const DenseSetIterator<OtherIterator, K> &other)
      : it(other.base()) {}

  const K &operator*() const { return it->first; }
  const K *operator->() const { return &it->first; }
  DenseSetIterator &operator++() {
    ++it;
    return *this;
  }
  DenseSetIterator operator++(int) {
    DenseSetIterator old = *this;
    ++it;
    return old;
  }
  friend bool operator==(const DenseSetIterator &lhs, const DenseSetIterator &rhs) {
    return lhs.it == rhs.it;
  }
  friend bool operator!=(const DenseSetIterator &lhs, const DenseSetIterator &rhs) {
    return lhs.it != rhs.it;
  }
  MapIterator base() const { return it; }

private:
  MapIterator it;
};
} // namespace detail

template <typename K, typename Info = DenseMapInfo<K>> class DenseSet {
  using Map = DenseMap<K, detail::DenseSetEmpty, Info>;

public:
  using key_type = K;
  using value_type = K;
  using size_type = size_t;
  using iterator = detail::DenseSetIterator<typename Map::iterator, K>;
  using const_iterator = detail::DenseSetIterator<typename Map::const_iterator, K>;

  DenseSet() = default;
  explicit DenseSet(size_t expectedEntries) : map(expectedEntries) {}
  DenseSet(std::initializer_list<K> keys) { insert(keys.begin(), keys.end()); }
  template <typename It> DenseSet(It first, It last) { insert(first, last); }

  iterator begin() { return iterator(map.begin()); }
  iterator end() { return iterator(map.end()); }
  const_iterator begin() const { return const_iterator(map.begin()); }
  const_iterator end() const { return const_iterator(map.end()); }

  size_t size() const { return map.size(); }
  bool empty() const { return map.empty(); }
  bool contains(const K &key) const { return map.contains(key); }
  size_t count(const K &key) const { return map.count(key); }
  iterator find(const K &key) { return iterator(map.find(key)); }
  const_iterator find(const K &key) const { return const_iterator(map.find(key)); }

  /// Inserts unless present; returns the element and whether it was inserted.
  std::pair<iterator, bool> insert(const K &key) {
    auto [it, inserted] = map.try_emplace(key);
    return {iterator(it), inserted};
  }
  std::pair<iterator, bool> insert(K &&key) {
    auto [it, inserted] = map.try_emplace(std::move(key));
    return {iterator(it), inserted};
  }
  template <typename It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(*first);
  }

  bool erase(const K &key) { return map.erase(key); }
  void erase(iterator it) { map.erase(it.base()); }
  void clear() { map.clear(); }
  void reserve(size_t entries) { map.reserve(entries); }
  void swap(DenseSet &other) noexcept { map.swap(other.map); }

  /// Equal when both hold the same keys, in whatever order.
  friend bool operator==(const DenseSet &lhs, const DenseSet &rhs) {
    if (lhs.size() != rhs.size())
      return false;
    for (const K &key : lhs)
      if (!rhs.contains(key))
        return false;
    return true;
  }
  friend bool operator!=(const DenseSet &lhs, const DenseSet &rhs) { return !(lhs == rhs); }

private:
  Map map;
};

} // namespace zeth
