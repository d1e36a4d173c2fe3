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

#include <bit>
#include <cstdint>
#include <cstring>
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

//===-- Byte strings ----------------------------------------------------------------------===//
//
// Construction: the input is read as 16-byte blocks of two little-endian words. Each block is
// reduced to one word by a full 64x64->128-bit multiply whose halves are folded together, plus
// the words themselves (so a block whose product happens to vanish still counts). The state
// absorbs each block through an odd multiply and a rotation, which are bijective: two inputs
// of one length that differ in a single block always leave different states. The last 1..15
// bytes form one more block (read with overlapping loads), and the length and a final
// xorshift-multiply avalanche finish the hash, so every input bit reaches every output bit.
//
// Inline: most hashed strings are names of a few bytes, and a call would cost more than the
// hash.

namespace detail::xxh3 {

inline constexpr uint64_t kInitialState = 0x8ebc6af09c88c6e3ULL;
inline constexpr uint64_t kLane0 = 0x9e3779b97f4a7c15ULL;
inline constexpr uint64_t kLane1 = 0xc2b2ae3d27d4eb4fULL;
inline constexpr uint64_t kStateMultiplier = 0xd6e8feb86659fd93ULL;
inline constexpr uint64_t kLengthMultiplier = 0x165667b19e3779f9ULL;

inline uint64_t load64(const uint8_t *p) {
  uint64_t value;
  std::memcpy(&value, p, 8);
  if constexpr (std::endian::native == std::endian::big)
    value = __builtin_bswap64(value);
  return value;
}

inline uint64_t load32(const uint8_t *p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  if constexpr (std::endian::native == std::endian::big)
    value = __builtin_bswap32(value);
  return value;
}

inline uint64_t foldedMultiply(uint64_t a, uint64_t b) {
  unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

inline uint64_t absorb(uint64_t state, uint64_t w0, uint64_t w1) {
  uint64_t block = foldedMultiply(w0 ^ kLane0, w1 ^ kLane1) ^ w0 ^ std::rotl(w1, 29);
  return std::rotl(state, 23) * kStateMultiplier + block;
}

inline uint64_t avalanche(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 29;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 32;
  return x;
}

} // namespace detail::xxh3

/// The hash of a byte string (seed-free).
inline uint64_t xxh3_64bits(ArrayRef<uint8_t> bytes) {
  using namespace detail::xxh3;
  const uint8_t *p = bytes.data();
  size_t remaining = bytes.size();
  uint64_t state = kInitialState;
  for (; remaining >= 16; p += 16, remaining -= 16)
    state = absorb(state, load64(p), load64(p + 8));
  if (remaining >= 8) {
    state = absorb(state, load64(p), load64(p + remaining - 8));
  } else if (remaining >= 4) {
    state = absorb(state, load32(p) | (load32(p + remaining - 4) << 32), 0);
  } else if (remaining > 0) {
    uint64_t packed =
        uint64_t(p[0]) | (uint64_t(p[remaining / 2]) << 8) | (uint64_t(p[remaining - 1]) << 16);
    state = absorb(state, packed, 0);
  }
  return avalanche(state ^ (uint64_t(bytes.size()) * kLengthMultiplier));
}

inline uint64_t xxh3_64bits(StringRef bytes) {
  return xxh3_64bits(
      ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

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
