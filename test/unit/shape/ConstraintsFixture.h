// The fixture that the tests of the constraint operations, "shape.assuming_all" and
// "shape.assuming" share: the shape dialect's test fixture with unregistered operations
// allowed, shapes and witnesses nothing is known about, and the check of an operation's
// pattern list.
#pragma once

#include "ShapeTestFixture.h"

#include <string>
#include <vector>

namespace norq::shape::testing_support {

class ConstraintsFixture : public ShapeTestFixture {
protected:
  ConstraintsFixture() { context.allowUnregisteredDialects(); }

  Value shape() { return opaque(shapeType()); }
  Value witness() { return opaque(witnessType()); }
  Value constWitness(bool passing) { return ConstWitnessOp::create(builder, loc, passing); }

  /// Expects `OpT`'s patterns, in order, to be named (in part) by `names`, each rooted at
  /// `OpT` with benefit 1.
  template <typename OpT> void expectPatterns(std::vector<std::string> names) {
    RewritePatternSet set(&context);
    OpT::getCanonicalizationPatterns(set, &context);
    ASSERT_EQ(set.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const RewritePattern &pattern = *set.getPatterns()[i];
      EXPECT_NE(pattern.getDebugName().find(names[i]), StringRef::npos)
          << pattern.getDebugName().str();
      EXPECT_EQ(pattern.getRootKind()->getStringRef(), OpT::getOperationName());
      EXPECT_EQ(pattern.getBenefit().getBenefit(), 1u);
    }
  }
};

} // namespace norq::shape::testing_support
