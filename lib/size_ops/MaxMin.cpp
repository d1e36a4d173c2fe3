// The hand-written hooks of "shape.max" and "shape.min": the fold of an operation of one value
// with itself, and their result-type rules (SizeOpSupport.h). The rest of the classes is
// generated from MaxMin.ops.
#include "shape/ShapeOps.h"

#include "MaxMin.cpp.inc"

#include "SizeOpSupport.h"

using namespace norq;
using namespace norq::shape;

// The constants are not looked at: the maximum of two different values is never computed.
OpFoldResult MaxOp::fold(FoldAdaptor) {
  if (getLhs() == getRhs())
    return getLhs();
  return {};
}

LogicalResult MaxOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::commonTypeOrSize(context, adaptor.getOperands()));
  return success();
}

bool MaxOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areBothShapesOrSizes(inferred, declared);
}

OpFoldResult MinOp::fold(FoldAdaptor) {
  if (getLhs() == getRhs())
    return getLhs();
  return {};
}

LogicalResult MinOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::commonTypeOrSize(context, adaptor.getOperands()));
  return success();
}

bool MinOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areBothShapesOrSizes(inferred, declared);
}
