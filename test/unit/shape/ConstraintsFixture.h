// The fixture that the tests of the constraint operations, "shape.assuming_all" and
// "shape.assuming" share: a context with the shape dialect, a module to build in, values
// nothing is known about, and the application of one pattern of an operation's list with
// the reason it gives for not matching.
#pragma once

#include "norq/IR/BuiltinOps.h"
#include "norq/IR/PatternMatch.h"
#include "norq/IR/Verifier.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norq::shape::testing_support {

/// Hears the reasons a pattern gives for not matching.
struct ReasonListener : public RewriterBase::Listener {
  void notifyMatchFailure(Location location, StringRef reason) override {
    reasons.push_back({location, reason.str()});
  }
  std::vector<std::pair<Location, std::string>> reasons;
};

class ConstraintsFixture : public ::testing::Test {
protected:
  ConstraintsFixture()
      : builder(&context), loc(builder.getUnknownLoc()), rewriter(&context, &listener) {
    context.getOrLoadDialect<ShapeDialect>();
    context.allowUnregisteredDialects();
    module = ModuleOp::create(loc);
    block = module->getBody();
    builder.setInsertionPointToEnd(block);
  }

  Location fileLoc(unsigned line) { return FileLineColLoc::get(&context, "f.norq", line, 1); }
  Type shapeType() { return ShapeType::get(&context); }
  Type witnessType() { return WitnessType::get(&context); }
  /// A value of `type` that nothing is known about, made by an unregistered operation.
  Value argument(Type type) {
    return builder.create(loc, builder.getStringAttr("test.value"), ValueRange{}, TypeRange{type})
        ->getResult(0);
  }
  Value shape() { return argument(shapeType()); }
  Value witness() { return argument(witnessType()); }
  Value constWitness(bool passing) { return ConstWitnessOp::create(builder, loc, passing); }

  /// Applies the pattern at `index` of `OpT`'s list to `op`: "" on success, else the reason
  /// it gave ("<silent>" when it gave none).
  template <typename OpT> std::string apply(size_t index, Operation *op) {
    RewritePatternSet set(&context);
    OpT::getCanonicalizationPatterns(set, &context);
    listener.reasons.clear();
    rewriter.setInsertionPoint(op);
    if (succeeded(set.getPatterns()[index]->matchAndRewrite(op, rewriter)))
      return "";
    return listener.reasons.empty() ? "<silent>" : listener.reasons.back().second;
  }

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

  NORQContext context;
  OpBuilder builder;
  Location loc;
  OwningOpRef<ModuleOp> module;
  Block *block;
  ReasonListener listener;
  PatternRewriter rewriter;
};

} // namespace norq::shape::testing_support
