// The helpers the size and extent operations share (see SizeOpSupport.h).
#include "SizeOpSupport.h"

#include "norq/Dialect/Arith/ArithOps.h"
#include "shape/ShapeOps.h"

#include <algorithm>

using namespace norq;
using namespace norq::shape;

bool sizeops::isSizeOrIndex(Type type) { return zeth::isa<SizeType, IndexType>(type); }

// The two types need not be equal: an inferred index accepts a declared size. Counts are tested
// before front(), which needs a nonempty range.
bool sizeops::areSizeOrIndexResults(TypeRange inferred, TypeRange declared) {
  if (inferred.size() != 1 || !isSizeOrIndex(inferred.front()))
    return false;
  return declared.size() == 1 && isSizeOrIndex(declared.front());
}

bool sizeops::hasSizeOrIndexResult(Operation *op) {
  return op->getNumResults() == 1 && isSizeOrIndex(op->getResult(0).getType());
}

// Looks at no more than the first two operands, and at fewer when fewer are given, so an
// incomplete operand list is not read past its end. With no operands the answer is index.
Type sizeops::sizeIfAnyIsSize(NORQContext *context, ValueRange operands) {
  for (size_t i = 0, e = std::min<size_t>(operands.size(), 2); i < e; ++i)
    if (zeth::isa<SizeType>(operands[i].getType()))
      return SizeType::get(context);
  return IndexType::get(context);
}

// A shape operand leads to a size; an extent tensor, or no operand, to an index.
Type sizeops::sizeIfShape(NORQContext *context, ValueRange operands) {
  if (!operands.empty() && zeth::isa<ShapeType>(operands.front().getType()))
    return SizeType::get(context);
  return IndexType::get(context);
}

// Operands of unlike types, such as an index and a size, fall back to size, as does a list of
// fewer than two.
Type sizeops::commonTypeOrSize(NORQContext *context, ValueRange operands) {
  if (operands.size() >= 2 && operands[0].getType() == operands[1].getType())
    return operands[0].getType();
  return SizeType::get(context);
}

bool sizeops::areBothShapesOrSizes(TypeRange inferred, TypeRange declared) {
  if (inferred.size() != 1 || declared.size() != 1)
    return false;
  Type lhs = inferred.front(), rhs = declared.front();
  return (zeth::isa<ShapeType>(lhs) && zeth::isa<ShapeType>(rhs)) ||
         (zeth::isa<SizeType>(lhs) && zeth::isa<SizeType>(rhs));
}

// The position is returned without a range check, so callers must reject negative and too large
// ones, as the folders of shape.get_extent and shape.dim do. A block argument has no defining
// operation, hence the null-tolerant casts.
std::optional<int64_t> sizeops::getConstantDimension(Value dimension) {
  Operation *definition = dimension.getDefiningOp();
  if (auto size = zeth::dyn_cast_or_null<ConstSizeOp>(definition)) {
    // Read unsigned, as the value's bits: an index -1 stays -1.
    if (IntegerAttr value = size.getValueAttr())
      return int64_t(value.getValue().getZExtValue());
    return std::nullopt;
  }
  if (auto constant = zeth::dyn_cast_or_null<arith::ConstantOp>(definition))
    if (auto value = zeth::dyn_cast_or_null<IntegerAttr>(constant.getValue()))
      return value.getInt();
  return std::nullopt;
}
