// APInt: width changes, division and text conversion.
#include "zeth/APInt.h"

#include "zeth/raw_ostream.h"

#include <algorithm>
#include <bit>

namespace zeth {

// Converts integers of at most 64 bits between widths, divides them and turns them into text. The
// value sits in one 64-bit word whose part above the width has to be zero, because the bit counts
// and the unsigned division read that word directly. Signed operations widen it with
// getSExtValue(), work in int64_t and pass the result to make(). The single-result divisions call
// udivrem() or sdivrem() and keep one of the two outputs.
unsigned APInt::getActiveBits() const { return 64 - unsigned(std::countl_zero(bits)); }

unsigned APInt::getSignificantBits() const {
  // The bits of the magnitude-like part plus one sign bit: for a negative value, count the
  // bits of its complement.
  uint64_t value = isNegative() ? ~bits & mask() : bits;
  // For 8-bit -3 (0xFD) the complement within the width is 2, which needs two bits, so the result
  // is 3. Both 0 and -1 give 1.
  return 64 - unsigned(std::countl_zero(value)) + 1;
}

APInt APInt::sext(unsigned newWidth) const {
  assert(newWidth >= width && "sext() cannot narrow");
  return APInt(newWidth, static_cast<uint64_t>(getSExtValue()));
}

APInt APInt::zext(unsigned newWidth) const {
  assert(newWidth >= width && "zext() cannot narrow");
  return APInt(newWidth, bits);
}

APInt APInt::trunc(unsigned newWidth) const {
  assert(newWidth <= width && "trunc() cannot widen");
  // The bits are passed on unchanged, so cutting them down to newWidth is left to the constructor.
  return APInt(newWidth, bits);
}

APInt APInt::sextOrTrunc(unsigned newWidth) const {
  return newWidth >= width ? sext(newWidth) : trunc(newWidth);
}

APInt APInt::zextOrTrunc(unsigned newWidth) const {
  return newWidth >= width ? zext(newWidth) : trunc(newWidth);
}

APInt APInt::ashr(unsigned amount) const {
  int64_t value = getSExtValue();
  // Shifting by 64 or more is undefined in C++. A shift of 63 already leaves nothing but copies of
  // the sign, so larger amounts are clamped to it.
  return make(static_cast<uint64_t>(value >> std::min(amount, 63u)));
}

void APInt::udivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  lhs.checked(rhs);
  // Division by zero is defined here: quotient 0 and remainder lhs, which keeps quotient * rhs +
  // remainder == lhs.
  if (rhs.bits == 0) {
    quotient = APInt::getZero(lhs.width);
    remainder = lhs;
    return;
  }
  // The quotient is stored before the remainder is computed, so it must not be the same object as
  // lhs or rhs.
  quotient = lhs.make(lhs.bits / rhs.bits);
  remainder = lhs.make(lhs.bits % rhs.bits);
}

void APInt::sdivrem(const APInt &lhs, const APInt &rhs, APInt &quotient, APInt &remainder) {
  lhs.checked(rhs);
  if (rhs.bits == 0) {
    quotient = APInt::getZero(lhs.width);
    remainder = lhs;
    return;
  }
  int64_t dividend = lhs.getSExtValue();
  int64_t divisor = rhs.getSExtValue();
  // The one quotient that does not fit: the minimum divided by -1 wraps back to the minimum.
  if (divisor == -1) {
    // Leaving early also keeps INT64_MIN / -1, which is undefined in C++, away from the division
    // below.
    quotient = -lhs;
    remainder = APInt::getZero(lhs.width);
    return;
  }
  // C++ truncates toward zero and gives the remainder the dividend's sign: -7 by 2 yields -3 and
  // -1.
  quotient = lhs.make(static_cast<uint64_t>(dividend / divisor));
  remainder = lhs.make(static_cast<uint64_t>(dividend % divisor));
}

APInt APInt::sdiv(const APInt &rhs) const {
  APInt quotient, remainder;
  sdivrem(*this, rhs, quotient, remainder);
  return quotient;
}

APInt APInt::srem(const APInt &rhs) const {
  APInt quotient, remainder;
  sdivrem(*this, rhs, quotient, remainder);
  return remainder;
}

APInt APInt::udiv(const APInt &rhs) const {
  APInt quotient, remainder;
  udivrem(*this, rhs, quotient, remainder);
  return quotient;
}

APInt APInt::urem(const APInt &rhs) const {
  APInt quotient, remainder;
  udivrem(*this, rhs, quotient, remainder);
  return remainder;
}

std::string APInt::toString(unsigned radix, bool isSigned) const {
  assert((radix == 2 || radix == 8 || radix == 10 || radix == 16) && "unsupported radix");
  static const char digits[] = "0123456789ABCDEF";
  bool negative = isSigned && isNegative();
  // The magnitude of the most negative value is 2^(width-1), which still fits in 64 bits.
  uint64_t magnitude = negative ? (0 - bits) & mask() : bits;
  // The longest text is 64 binary digits and a sign, 65 characters.
  char buffer[66];
  char *end = buffer + sizeof(buffer);
  char *cursor = end;
  // Digits come out lowest first, so the buffer is filled backwards from its end. Testing after
  // the first digit makes zero print as "0".
  do {
    *--cursor = digits[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  if (negative)
    *--cursor = '-';
  return std::string(cursor, end);
}

void APInt::print(raw_ostream &os, bool isSigned) const {
  if (isSigned)
    os << static_cast<long long>(getSExtValue());
  else
    os << static_cast<unsigned long long>(bits);
}

uint64_t hash_value(const APInt &value) {
  return hash_combine(value.getBitWidth(), value.getZExtValue());
}

raw_ostream &operator<<(raw_ostream &os, const APInt &value) {
  value.print(os, /*isSigned=*/true);
  return os;
}

} // namespace zeth
