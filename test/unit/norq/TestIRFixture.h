// A fixture for tests that build IR in the test dialect: a context with the dialect loaded,
// a module, and a builder at the end of the module's body.
#pragma once

#include "TestDialect.h"
#include "norq/IR/BuiltinOps.h"

#include <gtest/gtest.h>

namespace norq::test {

class TestIRFixture : public ::testing::Test {
protected:
  TestIRFixture() : builder(&context), loc(builder.getUnknownLoc()) {
    context.getOrLoadDialect<TestDialect>();
    module = ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
  }
  /// A "test.constant" of an i64 value.
  Value constant(int64_t value) {
    return builder.create<ConstantOp>(loc, TypedAttr(builder.getI64IntegerAttr(value)))
        ->getResult(0);
  }

  NORQContext context;
  OpBuilder builder;
  Location loc;
  OwningOpRef<ModuleOp> module;
};

} // namespace norq::test
