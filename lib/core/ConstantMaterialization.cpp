// Turning folded attributes into constant operations.
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "shape/ShapeOps.h"

using namespace norq;
using namespace norq::shape;

namespace {

/// The extents of a shape constant: a dense integer attribute of `index` elements.
DenseIntElementsAttr asExtents(Attribute value) {
  auto extents = zeth::dyn_cast<DenseIntElementsAttr>(value);
  if (!extents || !extents.getElementType().isIndex())
    return {};
  return extents;
}

} // namespace

// A constant of the wrong class for its type, or an extent tensor whose length differs from
// the constant's (tensor<?xindex> included), gives nothing: the fold is then dropped and the
// folded operation stays.
Operation *ShapeDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                             Location loc) {
  if (auto poison = zeth::dyn_cast<ub::PoisonAttr>(value))
    return ub::PoisonOp::create(builder, loc, type, ub::PoisonAttrInterface(poison))
        .getOperation();
  if (zeth::isa<ShapeType>(type) || isExtentTensorType(type)) {
    DenseIntElementsAttr extents = asExtents(value);
    if (!extents)
      return nullptr;
    if (auto tensor = zeth::dyn_cast<RankedTensorType>(type);
        tensor && tensor.getDimSize(0) != extents.getNumElements())
      return nullptr;
    return ConstShapeOp::create(builder, loc, type, extents).getOperation();
  }
  if (zeth::isa<SizeType>(type)) {
    auto size = zeth::dyn_cast<IntegerAttr>(value);
    if (!size || !size.getType().isIndex())
      return nullptr;
    return ConstSizeOp::create(builder, loc, type, size).getOperation();
  }
  if (zeth::isa<WitnessType>(type)) {
    auto passing = zeth::dyn_cast<BoolAttr>(value);
    if (!passing)
      return nullptr;
    return ConstWitnessOp::create(builder, loc, type, passing).getOperation();
  }
  return arith::ConstantOp::materialize(builder, value, type, loc).getOperation();
}
