// Bit patterns of the built-in float formats. f16 and bf16 are converted through float:
// bf16 is the upper half of a float, f16 is rebuilt from its fields.
#include "FloatFormats.h"

#include <cmath>
#include <cstring>

using namespace norq;

static uint32_t bitsOfFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}
static float floatOfBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

/// float -> bf16 bits, rounding to nearest even (NaNs stay quiet NaNs).
static uint16_t toBF16(float value) {
  uint32_t bits = bitsOfFloat(value);
  if (std::isnan(value))
    return uint16_t((bits >> 16) | 0x40);
  uint32_t rounding = 0x7FFF + ((bits >> 16) & 1);
  return uint16_t((bits + rounding) >> 16);
}

/// float -> f16 bits, rounding to nearest even; too large gives infinity.
static uint16_t toF16(float value) {
  uint32_t bits = bitsOfFloat(value);
  uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  uint32_t magnitude = bits & 0x7FFFFFFF;
  if (magnitude > 0x7F800000)
    return uint16_t(sign | 0x7E00); // NaN
  if (magnitude >= 0x477FF000)      // rounds to beyond the largest half: infinity
    return uint16_t(sign | 0x7C00);
  if (magnitude < 0x38800000) { // below the smallest normal half: a subnormal or zero
    float scaled = floatOfBits(magnitude) * 16777216.0f; // 2^24: units of the smallest half
    return uint16_t(sign | uint16_t(std::nearbyint(scaled)));
  }
  uint32_t rounded = magnitude + 0xFFF + ((magnitude >> 13) & 1);
  return uint16_t(sign | uint16_t((rounded - 0x38000000) >> 13));
}

static float fromF16(uint16_t half) {
  uint32_t sign = uint32_t(half & 0x8000) << 16;
  uint32_t exponent = (half >> 10) & 0x1F;
  uint32_t mantissa = half & 0x3FF;
  if (exponent == 0)
    return floatOfBits(sign) + (sign ? -1.0f : 1.0f) * float(mantissa) / 16777216.0f;
  if (exponent == 31)
    return floatOfBits(sign | 0x7F800000 | (mantissa << 13));
  return floatOfBits(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

double detail::roundToFloatKind(double value, FloatType::Kind kind) {
  switch (kind) {
  case FloatType::F64:
    return value;
  case FloatType::F32:
    return double(float(value));
  case FloatType::F16:
    return double(fromF16(toF16(float(value))));
  case FloatType::BF16:
    return double(floatOfBits(uint32_t(toBF16(float(value))) << 16));
  }
  return value;
}

uint64_t detail::floatToBits(double value, FloatType::Kind kind) {
  switch (kind) {
  case FloatType::F64: {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
  }
  case FloatType::F32:
    return bitsOfFloat(float(value));
  case FloatType::F16:
    return toF16(float(value));
  case FloatType::BF16:
    return toBF16(float(value));
  }
  return 0;
}

double detail::bitsToFloat(uint64_t bits, FloatType::Kind kind) {
  switch (kind) {
  case FloatType::F64: {
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  case FloatType::F32:
    return double(floatOfBits(uint32_t(bits)));
  case FloatType::F16:
    return double(fromF16(uint16_t(bits)));
  case FloatType::BF16:
    return double(floatOfBits(uint32_t(uint16_t(bits)) << 16));
  }
  return 0;
}

unsigned detail::hexDigitsOf(FloatType::Kind kind) {
  switch (kind) {
  case FloatType::F64:
    return 16;
  case FloatType::F32:
    return 8;
  case FloatType::F16:
  case FloatType::BF16:
    return 4;
  }
  return 16;
}
