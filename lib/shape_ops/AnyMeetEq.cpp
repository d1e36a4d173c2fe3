// The hand-written hooks of "shape.any", "shape.meet" and "shape.shape_eq"; the rest of their
// classes is generated from AnyMeetEq.ops.
#include "shape/ShapeOps.h"

#include "AnyMeetEq.cpp.inc"

#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::shape;

//===-- shape.any -----------------------------------------------------------------------===//

// Any operand stands for the result, so the last one's constant will do. Without operands
// there is nothing to pick.
OpFoldResult AnyOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> inputs = adaptor.getInputs();
  if (inputs.empty())
    return {};
  return inputs.back();
}

//===-- shape.meet ----------------------------------------------------------------------===//

namespace {

bool isShapeOrSize(Type type) { return zeth::isa<ShapeType, SizeType>(type); }

/// The meet of `acc` with the next operand type `next`, stored into `acc`. The kind that can
/// carry errors (a shape, a size) is looked at first, so that the rule is the same whichever
/// side it stands on.
LogicalResult meetOf(std::optional<Location> location, Type &acc, Type next) {
  Type l = isShapeOrSize(acc) ? acc : next;
  Type r = isShapeOrSize(acc) ? next : acc;
  auto mismatch = [&] { return emitOptionalError(location, "requires all sizes or shapes"); };
  if (zeth::isa<SizeType>(l)) {
    if (!zeth::isa<SizeType, IndexType>(r))
      return mismatch();
    acc = l;
  } else if (zeth::isa<IndexType>(l)) {
    if (!zeth::isa<IndexType>(r))
      return mismatch();
    acc = r;
  } else if (zeth::isa<ShapeType>(l)) {
    if (!zeth::isa<ShapeType>(r) && !isExtentTensorType(r))
      return mismatch();
    acc = l;
  } else if (isExtentTensorType(l)) {
    auto rTensor = zeth::dyn_cast<RankedTensorType>(r);
    if (!rTensor || rTensor.getRank() < 1)
      return mismatch();
    int64_t lExtent = zeth::cast<RankedTensorType>(l).getShape()[0];
    int64_t rExtent = rTensor.getShape()[0];
    // A dynamic extent tensor meets any length.
    if (ShapedType::isDynamic(lExtent))
      acc = l;
    else if (ShapedType::isDynamic(rExtent))
      acc = r;
    else if (lExtent != rExtent)
      return emitOptionalError(location, "unequal shape cardinality");
    else
      acc = l;
  }
  // Any other type leaves the accumulated one as it is; the operand checks reject it.
  return success();
}

} // namespace

LogicalResult MeetOp::inferReturnTypes(NORQContext *, std::optional<Location> location,
                                       Adaptor adaptor,
                                       SmallVectorImpl<Type> &inferredReturnTypes) {
  ValueRange operands = adaptor.getOperands();
  if (operands.empty())
    return failure();
  Type acc = operands.front().getType();
  for (Value operand : operands.drop_front())
    if (failed(meetOf(location, acc, operand.getType())))
      return failure();
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(acc);
  return success();
}

// A declared index stands for an inferred size and any tensor for an inferred shape (and the
// reverse); extent tensors must be compatible as shaped types.
bool MeetOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  if (inferred.size() != 1 || declared.size() != 1)
    return false;
  Type inferredType = inferred.front(), declaredType = declared.front();
  if (inferredType == declaredType)
    return true;
  bool inferredFirst = isShapeOrSize(inferredType);
  Type first = inferredFirst ? inferredType : declaredType;
  Type second = inferredFirst ? declaredType : inferredType;
  if (zeth::isa<SizeType>(first))
    return zeth::isa<SizeType, IndexType>(second);
  if (zeth::isa<ShapeType>(first))
    return zeth::isa<ShapeType, RankedTensorType, UnrankedTensorType>(second);
  return succeeded(verifyCompatibleShapes(TypeRange{first, second}));
}

//===-- shape.shape_eq ------------------------------------------------------------------===//

void ShapeEqOp::build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs) {
  build(builder, state, ValueRange{lhs, rhs});
}

// Equal constants are one and the same uniqued attribute, so identity decides; a !shape.shape
// and an extent tensor with the same extents share it.
// Every constant must be a list of extents; one of another kind (a poison, say) says nothing
// about equality.
OpFoldResult ShapeEqOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> shapes = adaptor.getShapes();
  bool allEqual = true;
  for (Attribute shape : shapes) {
    if (!zeth::isa_and_nonnull<DenseIntElementsAttr>(shape))
      return {};
    allEqual = allEqual && shape == shapes.front();
  }
  return BoolAttr::get(getContext(), allEqual);
}
