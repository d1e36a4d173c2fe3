// DenseMapInfo: how DenseMap and DenseSet hash and compare a key type.
//
// Each specialization names two reserved keys that never occur as real keys: the empty key
// (a bucket never used) and the tombstone key (a bucket whose entry was erased). A key type
// gets its own specialization with four static functions:
//   static K getEmptyKey();  static K getTombstoneKey();
//   static <unsigned integer> getHashValue(const K &);  static bool isEqual(const K &, const K &);
#pragma once

#include "zeth/Hashing.h"
#include "zeth/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeth {

template <typename T, typename Enable = void> struct DenseMapInfo;

/// Pointers: two addresses in the top page of the address space, where no object lives.
template <typename T> struct DenseMapInfo<T *> {
  static T *getEmptyKey() { return reinterpret_cast<T *>(~uintptr_t(0) << 12); }
  static T *getTombstoneKey() { return reinterpret_cast<T *>(~uintptr_t(1) << 12); }
  static uint64_t getHashValue(const T *pointer) {
    return hashMix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
  }
  static bool isEqual(const T *lhs, const T *rhs) { return lhs == rhs; }
};

/// Integers (not bool): the largest value and the next one down (the smallest, if signed).
template <typename T>
struct DenseMapInfo<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr T getEmptyKey() { return std::numeric_limits<T>::max(); }
  static constexpr T getTombstoneKey() {
    if constexpr (std::is_signed_v<T>)
      return std::numeric_limits<T>::min();
    else
      return std::numeric_limits<T>::max() - 1;
  }
  static uint64_t getHashValue(T value) { return hashMix(static_cast<uint64_t>(value)); }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};

/// Enumerations: the reserved values of the underlying integer type.
template <typename T> struct DenseMapInfo<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  using Base = DenseMapInfo<Underlying>;
  static T getEmptyKey() { return static_cast<T>(Base::getEmptyKey()); }
  static T getTombstoneKey() { return static_cast<T>(Base::getTombstoneKey()); }
  static uint64_t getHashValue(T value) {
    return Base::getHashValue(static_cast<Underlying>(value));
  }
  static bool isEqual(T lhs, T rhs) { return lhs == rhs; }
};

/// Strings: empty views whose data pointers are two impossible addresses. They compare by
/// pointer, so a real empty string is never mistaken for either.
template <> struct DenseMapInfo<StringRef> {
  static StringRef getEmptyKey() {
    return StringRef(reinterpret_cast<const char *>(~uintptr_t(0)), 0);
  }
  static StringRef getTombstoneKey() {
    return StringRef(reinterpret_cast<const char *>(~uintptr_t(1)), 0);
  }
  static uint64_t getHashValue(StringRef text) { return xxh3_64bits(text); }
  static bool isEqual(StringRef lhs, StringRef rhs) {
    if (isReserved(lhs) || isReserved(rhs))
      return lhs.data() == rhs.data();
    return lhs == rhs;
  }

private:
  static bool isReserved(StringRef text) {
    return text.data() == getEmptyKey().data() || text.data() == getTombstoneKey().data();
  }
};

namespace detail {
inline uint64_t combineKeyHashes(uint64_t seed, uint64_t next) {
  return hashMix(seed ^ (next + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
}
} // namespace detail

/// Pairs: both halves reserved at once.
template <typename A, typename B> struct DenseMapInfo<std::pair<A, B>> {
  using Pair = std::pair<A, B>;
  static Pair getEmptyKey() {
    return Pair(DenseMapInfo<A>::getEmptyKey(), DenseMapInfo<B>::getEmptyKey());
  }
  static Pair getTombstoneKey() {
    return Pair(DenseMapInfo<A>::getTombstoneKey(), DenseMapInfo<B>::getTombstoneKey());
  }
  static uint64_t getHashValue(const Pair &pair) {
    return detail::combineKeyHashes(uint64_t(DenseMapInfo<A>::getHashValue(pair.first)),
                                    uint64_t(DenseMapInfo<B>::getHashValue(pair.second)));
  }
  static bool isEqual(const Pair &lhs, const Pair &rhs) {
    return DenseMapInfo<A>::isEqual(lhs.first, rhs.first) &&
           DenseMapInfo<B>::isEqual(lhs.second, rhs.second);
  }
};

/// Tuples: every element reserved at once.
template <typename... Ts> struct DenseMapInfo<std::tuple<Ts...>> {
  using Tuple = std::tuple<Ts...>;
  static Tuple getEmptyKey() { return Tuple(DenseMapInfo<Ts>::getEmptyKey()...); }
  static Tuple getTombstoneKey() { return Tuple(DenseMapInfo<Ts>::getTombstoneKey()...); }
  static uint64_t getHashValue(const Tuple &tuple) {
    return hashElements(tuple, std::index_sequence_for<Ts...>());
  }
  static bool isEqual(const Tuple &lhs, const Tuple &rhs) {
    return equalElements(lhs, rhs, std::index_sequence_for<Ts...>());
  }

private:
  template <size_t... I>
  static uint64_t hashElements(const Tuple &tuple, std::index_sequence<I...>) {
    uint64_t hash = 0;
    ((hash = detail::combineKeyHashes(
          hash, uint64_t(DenseMapInfo<std::tuple_element_t<I, Tuple>>::getHashValue(
                    std::get<I>(tuple))))),
     ...);
    return hash;
  }
  template <size_t... I>
  static bool equalElements(const Tuple &lhs, const Tuple &rhs, std::index_sequence<I...>) {
    return (
        DenseMapInfo<std::tuple_element_t<I, Tuple>>::isEqual(std::get<I>(lhs), std::get<I>(rhs)) &&
        ...);
  }
};

} // namespace zeth
