// APInt: a fixed-width integer of 1 to 64 bits with two's-complement wrapping arithmetic.
//
// An APInt has no sign of its own: the operations that care say which reading they use
// (slt/ult, sdiv/udiv, sext/zext). The value is kept truncated to the width in a uint64_t, so
// arithmetic wraps exactly as a machine integer of that width would. Binary operations need
// equal widths (asserted). No operation ever traps: the signed minimum divided by -1 gives the
// minimum (remainder 0), and division by zero, a caller error, gives quotient 0 and remainder
// equal to the dividend.
#pragma once

#include "zeth/Hashing.h"

#include <cassert>
#include <cstdint>
#include <string>

namespace zeth {

class raw_ostream;

class APInt {
public:
  /// A 1-bit zero.
  APInt() = default;
  /// `value` truncated to `numBits`. With `isSigned`, `value` is read as a signed 64-bit
  /// number, which truncation turns into the same two's-complement bits (APInt(8, -1, true)
  /// is 0xff). REQUIRES: 1 <= numBits <= 64.
  APInt(unsigned numBits, uint64_t value, bool isSigned = false) : width(numBits) {
    assert(numBits >= 1 && numBits <= 64 && "APInt width must be 1 to 64 bits");
    (void)isSigned; // two's complement: the low bits are the same either way
    bits = value & mask();
  }

  unsigned getBitWidth() const { return width; }
  uint64_t getZExtValue() const { return bits; }
  int64_t getSExtValue() const {
    if (width == 64)
      return static_cast<int64_t>(bits);
    uint64_t signBit = uint64_t(1) << (width - 1);
    return static_cast<int64_t>((bits ^ signBit) - signBit);
  }
  /// The zero-extended value, or `limit` when that is larger.
  uint64_t getLimitedValue(uint64_t limit = UINT64_MAX) const {
    return bits > limit ? limit : bits;
  }

  bool isZero() const { return bits == 0; }
  bool isOne() const { return bits == 1; }
  bool isNegative() const { return (bits >> (width - 1)) & 1; }
  bool isNonNegative() const { return !isNegative(); }
  bool isAllOnes() const { return bits == mask(); }
  bool isMinSignedValue() const { return bits == (uint64_t(1) << (width - 1)); }
  bool isMaxSignedValue() const { return bits == (mask() >> 1); }
  /// True when the value, read as signed, fits in `n` signed bits.
  bool isSignedIntN(unsigned n) const { return n >= getSignificantBits(); }
  /// True when the value, read as unsigned, fits in `n` bits.
  bool isIntN(unsigned n) const { return n >= getActiveBits(); }
  /// Bits needed for the unsigned value (0 for zero).
  unsigned getActiveBits() const;
  /// Bits needed for the signed value, sign bit included (at least 1).
  unsigned getSignificantBits() const;
  bool isPowerOf2() const { return bits != 0 && (bits & (bits - 1)) == 0; }

  APInt sext(unsigned newWidth) const;
  APInt zext(unsigned newWidth) const;
  APInt trunc(unsigned newWidth) const;
  APInt sextOrTrunc(unsigned newWidth) const;
  APInt zextOrTrunc(unsigned newWidth) const;

  APInt operator+(const APInt &rhs) const { return make(bits + checked(rhs).bits); }
  APInt operator-(const APInt &rhs) const { return make(bits - checked(rhs).bits); }
  APInt operator*(const APInt &rhs) const { return make(bits * checked(rhs).bits); }
  APInt operator-() const { return make(0 - bits); }
  APInt operator&(const APInt &rhs) const { return make(bits & checked(rhs).bits); }
  APInt operator|(const APInt &rhs) const { return make(bits | checked(rhs).bits); }
  APInt operator^(const APInt &rhs) const { return make(bits ^ checked(rhs).bits); }
  APInt operator~() const { return make(~bits); }
  APInt &operator+=(const APInt &rhs) { return *this = *this + rhs; }
  APInt &operator-=(const APInt &rhs) { return *this = *this - rhs; }
  APInt &operator*=(const APInt &rhs) { return *this = *this * rhs; }
  APInt &operator&=(const APInt &rhs) { return *this = *this & rhs; }
  APInt &operator|=(const APInt &rhs) { return *this = *this | rhs; }
  APInt &operator^=(const APInt &rhs) { return *this = *this ^ rhs; }

  /// Shifts by `amount` bits; an amount of the width or more gives 0 (or all sign bits).
  APInt shl(unsigned amount) const { return make(amount >= width ? 0 : bits << amount); }
  APInt lshr(unsigned amount) const { return make(amount >= width ? 0 : bits >> amount); }
  APInt ashr(unsigned amount) const;

  bool operator==(const APInt &rhs) const { return bits == checked(rhs).bits; }
  bool operator!=(const APInt &rhs) const { return bits != checked(rhs).bits; }

  bool slt(const APInt &rhs) const { return getSExtValue() < checked(rhs).getSExtValue(); }
  bool sle(const APInt &rhs) const { return getSExtValue() <= checked(rhs).getSExtValue(); }
  bool sgt(const APInt &rhs) const { return getSExtValue() > checked(rhs).getSExtValue(); }
  bool sge(const APInt &rhs) const { return getSExtValue() >= checked(rhs).getSExtValue(); }
  bool ult(const APInt &rhs) const { return bits < checked(rhs).bits; }
  bool ule(const APInt &rhs) const { return bits <= checked(rhs).bits; }
  bool ugt(const APInt &rhs) const { return bits > checked(rhs).bits; }
  bool uge(const APInt &rhs) const { return bits >= checked(rhs).bits; }
  bool slt(int64_t rhs) const { return getSExtValue() < rhs; }
  bool sle(int64_t rhs) const { return getSExtValue() <= rhs; }
  bool sgt(int64_t rhs) const { return getSExtValue() > rhs; }
  bool sge(int64_t rhs) const { return getSExtValue() >= rhs; }
  bool ult(uint64_t rhs) const { return bits < rhs; }
  bool ule(uint64_t rhs) const { return bits <= rhs; }
  bool ugt(uint64_t rhs) const { return bits > rhs; }
  bool uge(uint64_t rhs) const { return bits >= rhs; }

  /// Division rounds toward zero; see the header comment for the cases that cannot trap.
  APInt sdiv(const APInt &rhs) const;
  APInt srem(const APInt &rhs) const;
  APInt udiv(const APInt &rhs) const;
  APInt urem(const APInt &rhs) const;
  static void sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);
  static void udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder);

  /// Writes the value in decimal, read as signed or unsigned.
  void print(raw_ostream &os, bool isSigned) const;
  /// The value in radix 2, 8, 10 or 16 (upper-case digits, no prefix); a negative signed
  /// value gets a leading '-'.
  std::string toString(unsigned radix, bool isSigned) const;

  static APInt getZero(unsigned width) { return APInt(width, 0); }
  static APInt getAllOnes(unsigned width) { return APInt(width, ~uint64_t(0)); }
  static APInt getMaxValue(unsigned width) { return getAllOnes(width); }
  static APInt getSignedMaxValue(unsigned width) {
    return APInt(width, (uint64_t(1) << (width - 1)) - 1);
  }
  static APInt getSignedMinValue(unsigned width) {
    return APInt(width, uint64_t(1) << (width - 1));
  }

private:
  uint64_t mask() const { return ~uint64_t(0) >> (64 - width); }
  APInt make(uint64_t value) const { return APInt(width, value); }
  const APInt &checked(const APInt &rhs) const {
    assert(width == rhs.width && "APInt operands of different widths");
    return rhs;
  }

  unsigned width = 1;
  uint64_t bits = 0;
};

uint64_t hash_value(const APInt &value);
/// Writes the value in signed decimal.
raw_ostream &operator<<(raw_ostream &os, const APInt &value);

namespace APIntOps {
inline APInt smax(const APInt &a, const APInt &b) { return a.sgt(b) ? a : b; }
inline APInt smin(const APInt &a, const APInt &b) { return a.slt(b) ? a : b; }
inline APInt umax(const APInt &a, const APInt &b) { return a.ugt(b) ? a : b; }
inline APInt umin(const APInt &a, const APInt &b) { return a.ult(b) ? a : b; }
} // namespace APIntOps

} // namespace zeth
