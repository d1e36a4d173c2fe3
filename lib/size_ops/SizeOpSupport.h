// What the size and extent operations share: the tests of their result types, the reading of
// constant dimensions, and the integer folding of sizes. Written once here and called by the
// hooks in SizeArithmetic.cpp, MaxMin.cpp, SizeCasts.cpp and ExtentQueries.cpp. Internal to
// the library; nothing here keeps state or owns anything.
#pragma once

#include "norq/IR/OpDefinition.h"
#include "shape/Export.h"

#include <optional>

namespace norq::shape::sizeops {

/// Whether `type` is !shape.size or `index`.
NORQ_SHAPE_HIDDEN bool isSizeOrIndex(Type type);

/// The declared result of a size query fits the inferred one when each side is one type and
/// each is !shape.size or `index`, in any pairing.
NORQ_SHAPE_HIDDEN bool areSizeOrIndexResults(TypeRange inferred, TypeRange declared);

/// Whether `op` has one result, of type !shape.size or `index`: for a class whose inference
/// always gives one of the two and which accepts `areSizeOrIndexResults`, the declared type
/// fits the inferred one exactly then, which verification can tell without inferring.
NORQ_SHAPE_HIDDEN bool hasSizeOrIndexResult(Operation *op);

/// !shape.size when operand #0 or #1 (of those there are) is a !shape.size, else `index`.
NORQ_SHAPE_HIDDEN Type sizeIfAnyIsSize(NORQContext *context, ValueRange operands);

/// !shape.size for a !shape.shape operand, else `index`: the result of rank and element
/// count queries. A missing operand counts as not a shape.
NORQ_SHAPE_HIDDEN Type sizeIfShape(NORQContext *context, ValueRange operands);

/// The result of a maximum or minimum: the operands' type when the two are of one type, else
/// !shape.size (also when an operand is missing).
NORQ_SHAPE_HIDDEN Type commonTypeOrSize(NORQContext *context, ValueRange operands);

/// The declared result of a maximum or minimum fits the inferred one when each side is one
/// type and both are !shape.shape or both !shape.size.
NORQ_SHAPE_HIDDEN bool areBothShapesOrSizes(TypeRange inferred, TypeRange declared);

/// The value of a dimension operand defined by "shape.const_size" or an "arith" integer
/// constant; nothing for any other definition (a block argument included).
NORQ_SHAPE_HIDDEN std::optional<int64_t> getConstantDimension(Value dimension);

/// The `index` attribute of `compute(lhs, rhs)` when both constants are integer attributes,
/// read as 64-bit values; null otherwise. `compute` may decline by returning nothing.
template <typename ComputeFn>
Attribute foldIndexIntegers(ArrayRef<Attribute> constants, Type indexType, ComputeFn &&compute) {
  if (constants.size() != 2)
    return {};
  auto lhs = zeth::dyn_cast_or_null<IntegerAttr>(constants[0]);
  auto rhs = zeth::dyn_cast_or_null<IntegerAttr>(constants[1]);
  if (!lhs || !rhs)
    return {};
  std::optional<APInt> value =
      compute(lhs.getValue().sextOrTrunc(64), rhs.getValue().sextOrTrunc(64));
  if (!value)
    return {};
  return IntegerAttr::get(indexType, *value);
}

} // namespace norq::shape::sizeops
