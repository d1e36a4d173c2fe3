// The fixture the API tests of the shape dialect build on: a context with the shape dialect
// loaded, a module with a builder at its end, the types the operations take, values nothing
// is known about, the first diagnostic a piece of code reports, and the application of one
// pattern of an operation's canonicalization list with the reason it gives for not matching.
// The fixture owns the context and the module; each test's own fixture derives from it,
// loads the further dialects it needs and decides whether unregistered operations are
// allowed.
#pragma once

#include "BytecodeLists.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Diagnostics.h"
#include "norq/IR/PatternMatch.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace norq::shape::testing_support {

/// Hears the reasons a pattern gives for not matching.
struct ReasonListener : public RewriterBase::Listener {
  void notifyMatchFailure(Location location, StringRef reason) override {
    reasons.push_back({location, reason.str()});
  }
  std::vector<std::pair<Location, std::string>> reasons;
};

class ShapeTestFixture : public ::testing::Test {
protected:
  ShapeTestFixture()
      : builder(&context), loc(builder.getUnknownLoc()), rewriter(&context, &listener) {
    context.getOrLoadDialect<ShapeDialect>();
    module = ModuleOp::create(loc);
    block = module->getBody();
    builder.setInsertionPointToEnd(block);
  }

  Location fileLoc(unsigned line) { return FileLineColLoc::get(&context, "f.norq", line, 1); }

  Type shapeType() { return ShapeType::get(&context); }
  Type sizeType() { return SizeType::get(&context); }
  Type witnessType() { return WitnessType::get(&context); }
  Type indexType() { return builder.getIndexType(); }
  RankedTensorType extentTensor(int64_t extent) { return getExtentTensorType(&context, extent); }
  DenseIntElementsAttr extents(std::vector<int64_t> values) {
    return builder.getIndexTensorAttr(values);
  }

  /// A value of `type` that nothing is known about, made by an unregistered "test.value"
  /// operation (the context must allow unregistered dialects for the module to verify).
  Value opaque(Type type) { return opaque(type, loc); }
  Value opaque(Type type, Location at) {
    return builder.create(at, builder.getStringAttr("test.value"), ValueRange{}, TypeRange{type})
        ->getResult(0);
  }
  /// A value without a defining operation (the module then no longer verifies).
  Value blockArgument(Type type) { return block->addArgument(type, loc); }

  /// The first message reported while `fn` runs, or "" when there is none.
  template <typename Fn> std::string firstMessage(Fn &&fn) {
    CapturedDiagnostics captured(&context);
    fn();
    return captured.get().empty() ? "" : captured.get().front().str();
  }

  /// The bytecode form of a record that is one optional string attribute, `error`: `op`
  /// writes it as one optional entry holding `written`; it reads back absent and present; and
  /// reading another kind of attribute fails, naming the expected class.
  template <typename OpT> void expectErrorRecordInBytecode(OpT op, StringAttr written) {
    AttributeListWriter writer;
    op.writeProperties(writer);
    ASSERT_EQ(writer.entries.size(), 1u);
    EXPECT_TRUE(writer.entries[0].optional);
    EXPECT_EQ(writer.entries[0].attr, written);
    for (Attribute stored : {Attribute(), Attribute(builder.getStringAttr("m"))}) {
      OperationState state(loc, OpT::getOperationName());
      AttributeListReader reader(&context, {stored});
      ASSERT_TRUE(succeeded(OpT::readProperties(reader, state)));
      EXPECT_EQ(Attribute(state.getRawProperties().as<typename OpT::Properties>()->error), stored);
    }
    OperationState state(loc, OpT::getOperationName());
    AttributeListReader reader(&context, {builder.getIndexAttr(3)});
    EXPECT_EQ(firstMessage([&] { EXPECT_TRUE(failed(OpT::readProperties(reader, state))); }),
              "expected norq::StringAttr, but got: 3 : index");
  }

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

  NORQContext context;
  OpBuilder builder;
  Location loc;
  OwningOpRef<ModuleOp> module;
  Block *block;
  ReasonListener listener;
  PatternRewriter rewriter;
};

} // namespace norq::shape::testing_support
