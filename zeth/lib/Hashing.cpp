// The byte-string hash behind xxh3_64bits.
//
// Construction: the input is read as 16-byte blocks of two little-endian words. Each block is
// reduced to one word by a full 64x64->128-bit multiply whose halves are folded together, plus
// the words themselves (so a block whose product happens to vanish still counts). The state
// absorbs each block through an odd multiply and a rotation, which are bijective: two inputs
// of one length that differ in a single block always leave different states. The last 1..15
// bytes form one more block (read with overlapping loads), and the length and a final
// xorshift-multiply avalanche finish the hash, so every input bit reaches every output bit.
#include "zeth/Hashing.h"

#include <bit>
#include <cstring>

namespace zeth {
namespace {

constexpr uint64_t kInitialState = 0x8ebc6af09c88c6e3ULL;
constexpr uint64_t kLane0 = 0x9e3779b97f4a7c15ULL;
constexpr uint64_t kLane1 = 0xc2b2ae3d27d4eb4fULL;
constexpr uint64_t kStateMultiplier = 0xd6e8feb86659fd93ULL;
constexpr uint64_t kLengthMultiplier = 0x165667b19e3779f9ULL;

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

} // namespace

uint64_t xxh3_64bits(ArrayRef<uint8_t> bytes) {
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

uint64_t xxh3_64bits(StringRef bytes) {
  return xxh3_64bits(
      ArrayRef<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
}

uint64_t hash_value(StringRef text) { return xxh3_64bits(text); }

} // namespace zeth
