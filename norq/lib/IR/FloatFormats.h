// Conversions between doubles and the bit patterns of the built-in float types, for the
// parser and printer (hexadecimal float literals) and for rounding values to their type.
// Private to the framework library.
#pragma once

#include "norq/IR/BuiltinTypes.h"

#include <cstdint>

namespace norq::detail {

/// `value` rounded to the precision and range of `kind` (to nearest, ties to even); an
/// out-of-range value becomes an infinity.
double roundToFloatKind(double value, FloatType::Kind kind);

/// The bits of `value` in the format of `kind` (the value must already be representable).
uint64_t floatToBits(double value, FloatType::Kind kind);
/// The value whose bits in the format of `kind` are `bits` (the low bits are used).
double bitsToFloat(uint64_t bits, FloatType::Kind kind);
/// The number of hexadecimal digits of `kind`'s bit pattern.
unsigned hexDigitsOf(FloatType::Kind kind);

} // namespace norq::detail
