// Turning folded attributes into constant operations.
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "shape/ShapeOps.h"

using namespace norq;
using namespace norq::shape;

Operation *ShapeDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                             Location loc) {
  if (auto poison = dyn_cast<ub::PoisonAttr>(value))
    return ub::PoisonOp::create(builder, loc, type, ub::PoisonAttrInterface(poison))
        .getOperation();
  // The dialect's own constants are made here once their operations exist; everything else
  // is an "arith" constant, or nothing.
  return arith::ConstantOp::materialize(builder, value, type, loc).getOperation();
}
