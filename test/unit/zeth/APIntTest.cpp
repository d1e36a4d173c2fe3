// APInt: wrapping arithmetic at the edge widths, division that never traps, width changes,
// limits and text.
#include "zeth/APInt.h"
#include "zeth/raw_ostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace zeth;

namespace {

// Checks fixed-width integer arithmetic by building values from a width and a 64-bit word,
// applying an operation and reading the result back zero-extended or sign-extended. The arithmetic
// and text tests walk tables of literal expected results, while the division test repeats one set
// of rules at four widths. Widths 1 and 64 recur because there the sign bit is the only bit, or
// the value fills the whole word. The tests share no state and can run in any order.
TEST(APIntTest, ArithmeticWrapsAtTheWidth) {
  struct Case {
    unsigned width;
    uint64_t lhs, rhs;
    // Each result is the low bits that fit the width, read as unsigned: at width 8, 0x80 * 0x80 is
    // 0x4000, whose low byte is 0.
    uint64_t sum, difference, product;
  } cases[] = {
      {1, 1, 1, 0, 0, 1},
      {1, 0, 1, 1, 1, 0},
      {8, 200, 100, 44, 100, 32}, // 300, 100, 20000 mod 256
      {8, 0, 1, 1, 255, 0},
      {8, 0x80, 0x80, 0, 0, 0},
      {64, UINT64_MAX, 2, 1, UINT64_MAX - 2, UINT64_MAX - 1},
      {64, uint64_t(1) << 63, uint64_t(1) << 63, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    APInt lhs(c.width, c.lhs), rhs(c.width, c.rhs);
    EXPECT_EQ((lhs + rhs).getZExtValue(), c.sum);
    EXPECT_EQ((lhs - rhs).getZExtValue(), c.difference);
    EXPECT_EQ((lhs * rhs).getZExtValue(), c.product);
    // Adding and then subtracting rhs cancels even when the sum wrapped: 200 + 100 gives 44, and
    // 44 - 100 wraps back to 200.
    APInt accumulated = lhs;
    accumulated += rhs;
    accumulated -= rhs;
    accumulated *= APInt(c.width, 1);
    EXPECT_EQ(accumulated, lhs);
    EXPECT_EQ((-lhs + lhs).getZExtValue(), 0u);
    EXPECT_EQ((~lhs & lhs).getZExtValue(), 0u);
    EXPECT_TRUE((~lhs | lhs).isAllOnes());
  }
  // Construction truncates, and a signed -1 is all ones at every width.
  EXPECT_EQ(APInt(8, 0x1ff).getZExtValue(), 0xffu);
  EXPECT_EQ(APInt(8, uint64_t(-1), true).getZExtValue(), 0xffu);
  // With a single bit, that bit is the sign, so sign extension reads a set bit as -1.
  EXPECT_EQ(APInt(1, uint64_t(-1), true).getSExtValue(), -1);
  EXPECT_EQ(APInt(64, uint64_t(-1), true).getSExtValue(), -1);
}

TEST(APIntTest, DivisionNeverTraps) {
  for (unsigned width : {1u, 8u, 33u, 64u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    // At width 1 the minimum and minus one are the same pattern, so the first division there is -1
    // by -1, and its quotient +1 wraps to -1.
    APInt min = APInt::getSignedMinValue(width);
    APInt minusOne = APInt::getAllOnes(width);
    APInt zero = APInt::getZero(width);
    APInt quotient, remainder;

    // The exact quotient is one above the signed maximum, so it wraps to the minimum: at width 8,
    // -128 / -1 is 128, which reads as -128.
    APInt::sdivrem(min, minusOne, quotient, remainder);
    EXPECT_EQ(quotient, min);
    EXPECT_TRUE(remainder.isZero());

    // Division by zero: quotient 0, remainder the dividend (signed and unsigned).
    APInt::sdivrem(min, zero, quotient, remainder);
    EXPECT_TRUE(quotient.isZero());
    EXPECT_EQ(remainder, min);
    EXPECT_TRUE(minusOne.udiv(zero).isZero());
    EXPECT_EQ(minusOne.urem(zero), minusOne);
    EXPECT_EQ(min.srem(zero), min);
  }
  // Signed division rounds toward zero; the remainder takes the dividend's sign.
  APInt seven(8, 7), minusSeven(8, -7, true), two(8, 2);
  EXPECT_EQ(minusSeven.sdiv(two).getSExtValue(), -3);
  EXPECT_EQ(minusSeven.srem(two).getSExtValue(), -1);
  EXPECT_EQ(seven.sdiv(APInt(8, -2, true)).getSExtValue(), -3);
  // The bits of -7 at width 8 are 249 when read as unsigned.
  EXPECT_EQ(minusSeven.udiv(two).getZExtValue(), 249u / 2);
}

TEST(APIntTest, WidthChangesAndPredicates) {
  APInt minusTwo(8, -2, true);
  EXPECT_EQ(minusTwo.sext(16).getZExtValue(), 0xfffeu);
  EXPECT_EQ(minusTwo.zext(16).getZExtValue(), 0xfeu);
  EXPECT_EQ(minusTwo.sext(64).getSExtValue(), -2);
  EXPECT_EQ(APInt(16, 0x1234).trunc(8).getZExtValue(), 0x34u);
  // Narrowing keeps the low byte 0x80, whose top bit becomes the new sign.
  EXPECT_EQ(APInt(16, 0x1280).sextOrTrunc(8).getSExtValue(), -128);
  EXPECT_EQ(minusTwo.sextOrTrunc(32).getSExtValue(), -2);
  EXPECT_EQ(minusTwo.zextOrTrunc(32).getZExtValue(), 254u);
  EXPECT_EQ(minusTwo.sext(8), minusTwo);

  EXPECT_TRUE(APInt::getSignedMinValue(8).isMinSignedValue());
  EXPECT_TRUE(APInt::getSignedMaxValue(8).isMaxSignedValue());
  // One signed bit holds only -1 and 0, so the maximum is 0.
  EXPECT_EQ(APInt::getSignedMaxValue(1).getZExtValue(), 0u);
  EXPECT_EQ(APInt::getSignedMaxValue(64).getSExtValue(), INT64_MAX);
  EXPECT_EQ(APInt::getSignedMinValue(64).getSExtValue(), INT64_MIN);
  EXPECT_TRUE(APInt::getMaxValue(64).isAllOnes());
  EXPECT_TRUE(minusTwo.isNegative() && !minusTwo.isNonNegative());

  // Both sides of each bound are tried: signed 8 bits hold -128 to 127, unsigned 8 bits hold 0 to
  // 255.
  EXPECT_TRUE(APInt(64, 127).isSignedIntN(8));
  EXPECT_FALSE(APInt(64, 128).isSignedIntN(8));
  EXPECT_TRUE(APInt(64, -128, true).isSignedIntN(8));
  EXPECT_FALSE(APInt(64, -129, true).isSignedIntN(8));
  EXPECT_TRUE(APInt(64, 255).isIntN(8));
  EXPECT_FALSE(APInt(64, 256).isIntN(8));

  EXPECT_EQ(APInt(64, 1000).getLimitedValue(100), 100u);
  EXPECT_EQ(APInt(64, 50).getLimitedValue(100), 50u);
  EXPECT_EQ(APInt(8, -1, true).getLimitedValue(), 255u); // zero-extended, not signed

  APInt minusOne(8, -1, true), one(8, 1);
  // The pattern 0xff is -1 in signed order but 255 in unsigned order, so the two orders disagree
  // about which operand is larger.
  EXPECT_TRUE(minusOne.slt(one) && minusOne.ugt(one));
  EXPECT_TRUE(minusOne.sle(-1) && minusOne.uge(255) && one.sgt(int64_t(0)) && one.ult(2));
  EXPECT_EQ(APIntOps::smax(minusOne, one), one);
  EXPECT_EQ(APIntOps::umax(minusOne, one), minusOne);
  EXPECT_EQ(APIntOps::smin(minusOne, one), minusOne);
  EXPECT_EQ(APIntOps::umin(minusOne, one), one);
  // 0x81 is 1000 0001: the arithmetic shift copies the sign into the gap, giving 1100 0000, and
  // the logical shift fills it with zero.
  EXPECT_EQ(APInt(8, 0x81).ashr(1).getZExtValue(), 0xc0u);
  EXPECT_EQ(APInt(8, 0x81).lshr(1).getZExtValue(), 0x40u);
  // A shift count beyond the width must give zero.
  EXPECT_EQ(APInt(8, 0x81).shl(9).getZExtValue(), 0u);
}

TEST(APIntTest, Text) {
  struct Case {
    APInt value;
    unsigned radix;
    // Decides whether the top bit counts as a sign: 0xab is 171 unsigned, but 171 - 256 = -85
    // signed, printed as -55 in radix 16.
    bool isSigned;
    const char *expected;
  } cases[] = {
      {APInt(8, 255), 10, false, "255"},
      {APInt(8, 255), 10, true, "-1"},
      {APInt(8, 0x80), 10, true, "-128"},
      {APInt(8, 0xab), 16, false, "AB"},
      {APInt(8, 0xab), 16, true, "-55"},
      {APInt(1, 1), 10, true, "-1"},
      {APInt(1, 1), 10, false, "1"},
      {APInt(64, 0), 10, true, "0"},
      {APInt::getSignedMinValue(64), 10, true, "-9223372036854775808"},
      {APInt::getMaxValue(64), 10, false, "18446744073709551615"},
      {APInt(5, 5), 2, false, "101"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.value.toString(c.radix, c.isSigned), c.expected);

  std::string printed;
  raw_string_ostream os(printed);
  // The stream operator prints the value as signed; print() lets the caller choose.
  os << APInt(16, 0xffff) << ' ';
  APInt(16, 0xffff).print(os, /*isSigned=*/false);
  EXPECT_EQ(printed, "-1 65535");

  EXPECT_EQ(hash_value(APInt(8, 1)), hash_value(APInt(8, 1)));
  // The width takes part in the hash, so the same word at two widths gives different hashes.
  EXPECT_NE(hash_value(APInt(8, 1)), hash_value(APInt(16, 1)));
}

} // namespace
