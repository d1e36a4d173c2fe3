// Hashing: 64-bit hashes of values, byte strings and combinations of them.
//
// `hash_value(x)` hashes one value; a class makes itself hashable by declaring a `hash_value`
// overload in its own namespace, which `hash_combine` finds by argument-dependent lookup.
// `hash_combine(a, b, ...)` hashes each argument and folds the 64-bit results into one state,
// one after another, so the result depends on the order of the arguments.
//
// Hashes are deterministic: the same input gives the same hash in every process and on every
// platform. They are not meant to resist deliberate collisions.
#pragma once

#include "zeth/ArrayRef.h"
#include "zeth/SmallVector.h"
#include "zeth/StringRef.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zeth {

using hash_code = uint64_t;

/// A bijective mix of 64 bits: every input bit affects every output bit.
constexpr uint64_t hashMix(uint64_t h) {
  uint64_t x = h ^ 0xff51afd7ed558ccdULL;
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

/// The hash of a byte string (seed-free; see Hashing.cpp for the construction).
uint64_t xxh3_64bits(ArrayRef<uint8_t> bytes);
uint64_t xxh3_64bits(StringRef bytes);

//===-- hash_value for built-in and standard types ----------------------------------------===//

template <typename T>
requires(std::is_integral_v<T> || std::is_enum_v<T>) constexpr uint64_t hash_value(T value) {
  if constexpr (std::is_enum_v<T>)
    return hashMix(static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(value)));
  else
    return hashMix(static_cast<uint64_t>(value));
}

template <typename T> uint64_t hash_value(const T *pointer) {
  return hashMix(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)));
}

inline uint64_t hash_value(const std::string &text) { return xxh3_64bits(StringRef(text)); }

template <typename A, typename B> uint64_t hash_value(const std::pair<A, B> &pair);
template <typename... Ts> uint64_t hash_value(const std::tuple<Ts...> &tuple);
template <typename T> uint64_t hash_value(ArrayRef<T> elements);

//===-- Combining -------------------------------------------------------------------------===//

namespace detail {

// Calls hash_value unqualified so that overloads in the value's own namespace are found.
template <typename T> uint64_t hashOne(const T &value) {
  using zeth::hash_value;
  return hash_value(value);
}

constexpr uint64_t kCombineSeed = 0x8ebc6af09c88c6e3ULL;
/// Absorbs one value's hash into the running state of a combination. The mix is bijective in
/// the state, so combinations that differ only in their last value always differ, and each
/// step depends on the previous state, so the order of the values matters. Inline: uniquing
/// hashes a few words per lookup, and a call per combination would cost more than the mixing.
constexpr uint64_t combineWord(uint64_t state, uint64_t word) { return hashMix(state ^ word); }
} // namespace detail

/// Hashes each value and folds the hashes, in order, into one state.
template <typename... Ts> uint64_t hash_combine(const Ts &...values) {
  uint64_t state = detail::kCombineSeed;
  ((state = detail::combineWord(state, detail::hashOne(values))), ...);
  return state;
}

/// hash_combine over the elements of [first, last).
template <typename It> uint64_t hash_combine_range(It first, It last) {
  uint64_t state = detail::kCombineSeed;
  for (; first != last; ++first)
    state = detail::combineWord(state, detail::hashOne(*first));
  return state;
}

template <typename A, typename B> uint64_t hash_value(const std::pair<A, B> &pair) {
  return hash_combine(pair.first, pair.second);
}
template <typename... Ts> uint64_t hash_value(const std::tuple<Ts...> &tuple) {
  return std::apply([](const auto &...values) { return hash_combine(values...); }, tuple);
}
template <typename T> uint64_t hash_value(ArrayRef<T> elements) {
  return hash_combine_range(elements.begin(), elements.end());
}

} // namespace zeth
