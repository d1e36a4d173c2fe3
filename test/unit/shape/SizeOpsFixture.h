// The fixture of the size and extent operation tests: a context with the shape dialect, a
// module to build in, values of any type, and a rewriter whose listener hears why a pattern
// does not match.
#pragma once

#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/PatternMatch.h"
#include "norq/IR/Verifier.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

namespace size_ops_test {

using namespace norq;
using namespace norq::shape;

/// Hears the reasons a pattern gives for not matching.
struct ReasonListener : public RewriterBase::Listener {
  void notifyMatchFailure(Location location, StringRef reason) override {
    reasons.push_back({location, reason.str()});
  }
  std::vector<std::pair<Location, std::string>> reasons;
};

class SizeOps : public ::testing::Test {
protected:
  SizeOps() : builder(&context), loc(builder.getUnknownLoc()), rewriter(&context, &listener) {
    context.getOrLoadDialect<ShapeDialect>();
    context.getOrLoadDialect<ub::UBDialect>();
    context.allowUnregisteredDialects();
    module = ModuleOp::create(loc);
    block = module->getBody();
    builder.setInsertionPointToEnd(block);
  }
  Location fileLoc(unsigned line) { return FileLineColLoc::get(&context, "f.norq", line, 1); }
  Type size() { return SizeType::get(&context); }
  Type shape() { return ShapeType::get(&context); }
  Type index() { return builder.getIndexType(); }
  RankedTensorType extentTensor(int64_t extent) { return getExtentTensorType(&context, extent); }

  /// A value of `type` made by an operation nothing is known about.
  Value opaque(Type type) { return opaqueAt(type, loc); }
  Value opaqueAt(Type type, Location at) {
    return builder.create(at, builder.getStringAttr("test.value"), ValueRange{}, TypeRange{type})
        ->getResult(0);
  }
  /// A value without a defining operation (the module then no longer verifies).
  Value blockArgument(Type type) { return block->addArgument(type, loc); }
  Value indexConstant(int64_t value) { return arith::ConstantIndexOp::create(builder, loc, value); }
  Value sizeConstant(int64_t value) { return ConstSizeOp::create(builder, loc, value); }

  IntegerAttr indexAttr(int64_t value) { return builder.getIndexAttr(value); }
  Attribute poison() { return ub::PoisonAttr::get(&context); }

  /// The name of the operation that defines `value`, or "" for a block argument.
  static std::string definer(Value value) {
    Operation *op = value.getDefiningOp();
    return op ? op->getName().getStringRef().str() : "";
  }

  /// Applies the pattern at `index` of `OpT`'s list to `op`: "" on success, else the reason
  /// it gave ("<silent>" when it gave none).
  template <typename OpT> std::string apply(Operation *op, size_t index = 0) {
    RewritePatternSet set(&context);
    OpT::getCanonicalizationPatterns(set, &context);
    listener.reasons.clear();
    rewriter.setInsertionPoint(op);
    if (succeeded(set.getPatterns()[index]->matchAndRewrite(op, rewriter)))
      return "";
    return listener.reasons.empty() ? "<silent>" : listener.reasons.back().second;
  }

  NORQContext context;
  OpBuilder builder;
  Location loc;
  OwningOpRef<ModuleOp> module;
  Block *block;
  ReasonListener listener;
  PatternRewriter rewriter;
};

} // namespace size_ops_test
