// The dialect object: construction and registration.
#include "shape/ShapeDialect.h"
#include "ShapeInliner.h"
#include "functions/ShapeLibAttribute.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Bufferization/BufferizableOpInterface.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "shape/ShapeOpIdentities.h"
#include "shape/ShapeOps.h"

using namespace norq;
using namespace norq::shape;

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::ShapeDialect)

ShapeDialect::ShapeDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ShapeDialect>()) {
  // The dialects whose operations this one's patterns and constants create. One of them may
  // be what is loading this dialect; it is then left to finish on its own.
  if (!context->isDialectLoading(arith::ArithDialect::getDialectNamespace()))
    context->getOrLoadDialect<arith::ArithDialect>();
  if (!context->isDialectLoading(tensor::TensorDialect::getDialectNamespace()))
    context->getOrLoadDialect<tensor::TensorDialect>();
  initialize();
}

ShapeDialect::~ShapeDialect() = default;

void ShapeDialect::initialize() {
  addOperations<NORQ_SHAPE_REGISTERED_OPERATIONS>();
  addTypes<ShapeType, SizeType, ValueShapeType, WitnessType>();
  addInterfaces<ShapeInlinerInterface>();
  allowUnknownOperations();
  declarePromisedInterfaces<bufferization::BufferizableOpInterface, AssumingOp,
                            AssumingYieldOp>();
}

// The dialect's one discardable attribute with rules of its own is "shape.lib".
LogicalResult ShapeDialect::verifyOperationAttribute(Operation *op, NamedAttribute attribute) {
  return verifyShapeLibAttribute(op, attribute);
}
