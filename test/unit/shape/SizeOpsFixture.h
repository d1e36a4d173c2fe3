// The fixture of the size and extent operation tests: the shape dialect's test fixture with
// the "ub" dialect loaded and unregistered operations allowed, and the constants and
// attributes the size folders read.
#pragma once

#include "ShapeTestFixture.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/UB/UBOps.h"

#include <string>

namespace size_ops_test {

using namespace norq;
using namespace norq::shape;

class SizeOps : public testing_support::ShapeTestFixture {
protected:
  SizeOps() {
    context.getOrLoadDialect<ub::UBDialect>();
    context.allowUnregisteredDialects();
  }

  Value indexConstant(int64_t value) { return arith::ConstantIndexOp::create(builder, loc, value); }
  Value sizeConstant(int64_t value) { return ConstSizeOp::create(builder, loc, value); }

  IntegerAttr indexAttr(int64_t value) { return builder.getIndexAttr(value); }
  Attribute poison() { return ub::PoisonAttr::get(&context); }

  /// The name of the operation that defines `value`, or "" for a block argument.
  static std::string definer(Value value) {
    Operation *op = value.getDefiningOp();
    return op ? op->getName().getStringRef().str() : "";
  }
};

} // namespace size_ops_test
