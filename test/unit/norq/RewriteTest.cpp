// Folding, patterns and the greedy driver, on the test dialect.
#include "TestIRFixture.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::test;

namespace {

// The helpers build at the fixture builder's insertion point, the end of the module body, so the
// order in which a test calls them is the order that body() reports.
class RewriteTest : public TestIRFixture {
protected:
  /// A value that nothing folds: the result of an opaque operation.
  Value opaqueValue() {
    OperationState state(loc, OpaqueOp::getOperationName());
    state.addTypes(builder.getI64Type());
    return builder.create(state)->getResult(0);
  }
  /// An opaque user keeps values alive.
  Operation *use(ValueRange values) {
    // The operation has no results. An empty range is allowed and gives an operation without
    // operands, which some tests place only as a neighbour of the ones under test.
    OperationState state(loc, OpaqueOp::getOperationName());
    state.addOperands(values);
    return builder.create(state);
  }
  // The "rewrite" attribute selects which of the test dialect's patterns acts on the operation.
  // Ask for a result when the test needs a user to observe the replacement or to keep the
  // operation in use.
  Operation *pattern(StringRef rewrite, unsigned numResults = 0) {
    OperationState state(loc, PatternOp::getOperationName());
    state.addAttribute("rewrite", builder.getStringAttr(rewrite));
    for (unsigned i = 0; i < numResults; ++i)
      state.addTypes(builder.getI64Type());
    return builder.create(state);
  }
  /// The names of the operations in the module body, in order.
  std::vector<std::string> body() {
    std::vector<std::string> names;
    for (Operation &op : *module->getBody())
      names.push_back(op.getName().getStringRef().str());
    return names;
  }
};

// The value must be the result of a constant operation that holds an integer attribute, so calling
// this also asserts that a fold really ended in a constant.
int64_t constantValue(Value value) {
  return cast<IntegerAttr>(ConstantOp(value.getDefiningOp()).getValue()).getInt();
}

TEST_F(RewriteTest, FoldsToAttributesToValuesAndInPlace) {
  // An opaque operand keeps the additions below from becoming constants: x + 0 can only fold to x
  // itself, and 7 + x can only be reordered.
  Value x = opaqueValue();
  Value sum = builder.create<AddOp>(loc, constant(2), constant(3))->getResult(0);
  Value same = builder.create<AddOp>(loc, x, constant(0))->getResult(0);
  // The operation pointer is kept because this fold changes the operation in place. The other two
  // additions are replaced, so their results are checked through the operands of the user.
  Operation *commuted = builder.create<AddOp>(loc, constant(7), x).getOperation();
  Operation *user = use({sum, same, commuted->getResult(0)});
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  EXPECT_EQ(constantValue(user->getOperand(0)), 5);
  EXPECT_EQ(user->getOperand(1), x);
  // The constant operand moved behind the other.
  EXPECT_EQ(commuted->getOperand(0), x);
  EXPECT_EQ(constantValue(commuted->getOperand(1)), 7);
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(RewriteTest, ConstantsAreSharedAtTheTopOfTheIsolatedRegion) {
  Value x = opaqueValue();
  // Three sources lead to the same i64 constant: 1 + 1 folds to 2, the next addition takes a 2 as
  // operand, and c is a 2 of its own.
  Value a = builder.create<AddOp>(loc, constant(1), constant(1))->getResult(0);
  Value b = builder.create<AddOp>(loc, x, constant(2))->getResult(0);
  Value c = constant(2);
  use({a, b, c});
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  // One constant 2 remains, first in the block.
  EXPECT_EQ(body(),
            (std::vector<std::string>{"test.constant", "test.opaque", "test.add", "test.opaque"}));
  // The user was created last, so it is the last operation. Its operands 0 and 2 came from the
  // folded sum and from c; equality here means the same value, not just equal numbers.
  Operation &user = module->getBody()->back();
  EXPECT_EQ(user.getOperand(0), user.getOperand(2));
  EXPECT_EQ(constantValue(user.getOperand(0)), 2);
}

TEST_F(RewriteTest, AFoldThatChangesTheTypeIsRefused) {
  Value index = builder.create<ConstantOp>(loc, TypedAttr(builder.getIndexAttr(1)))->getResult(0);
  OperationState state(loc, ForwardOp::getOperationName());
  state.addOperands(index);
  // The operand has index type but the result is i64. Replacing the result by the operand would
  // hand the user a value of another type, so the forward must stay in place.
  state.addTypes(builder.getI64Type());
  Operation *forward = builder.create(state);
  Operation *user = use({forward->getResult(0)});
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  EXPECT_EQ(user->getOperand(0), forward->getResult(0));
}

TEST_F(RewriteTest, DeadPureOperationsGoOpaqueOnesStay) {
  // Nothing uses this sum, so it goes together with its operands 1 and 2. The constant that
  // remains is the 4 held by the user below, while the second opaque operation stays although its
  // result is unused.
  builder.create<AddOp>(loc, constant(1), constant(2));
  use({constant(4)});
  opaqueValue();
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  EXPECT_EQ(body(), (std::vector<std::string>{"test.constant", "test.opaque", "test.opaque"}));
}

TEST_F(RewriteTest, PatternsCreateReplaceAndErase) {
  // The operation is replaced during the run, so this pointer must not be used afterwards; the new
  // constant is read through the user instead.
  Operation *created = pattern("create", 1);
  Operation *user = use({created->getResult(0)});
  pattern("erase");
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  EXPECT_EQ(constantValue(user->getOperand(0)), 42);
  EXPECT_EQ(body(), (std::vector<std::string>{"test.constant", "test.opaque"}));
}

TEST_F(RewriteTest, BenefitFirstThenInsertionOrder) {
  Operation *byBenefit = pattern("benefit");
  Operation *byOrder = pattern("order");
  use({});
  // Marked operations are still pure and unused: keep them by a user-less opaque op that
  // the test looks at before dead-code removal would run again.
  RewritePatternSet patterns(&context);
  PatternOp::getCanonicalizationPatterns(patterns, &context);
  GreedyRewriteConfig config;
  // With folding off the driver leaves unused operations in place, as the dead addition in
  // ListenerHearsFailureReasonsAndErasures shows, so both marked operations can still be read
  // after the run.
  config.fold = false;
  ASSERT_TRUE(succeeded(applyPatternsGreedily(*module, patterns, config)));
  EXPECT_EQ(byBenefit->getAttrOfType<StringAttr>("applied").getValue(), "high");
  EXPECT_EQ(byOrder->getAttrOfType<StringAttr>("applied").getValue(), "first");
}

/// Marks any operation that has a "rewrite" attribute and no mark yet.
struct MarkAnyRoot : public RewritePattern {
  MarkAnyRoot(NORQContext *context, PatternBenefit benefit, StringRef mark)
      : RewritePattern(MatchAnyOpTypeTag(), benefit, context), mark(mark) {}
  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const override {
    // The pattern is offered operations of any name, so it filters by attribute itself. Refusing
    // an operation that is already marked lets the first pattern to apply decide the mark, and
    // keeps this one from matching its own result forever.
    if (!op->hasAttr("rewrite") || op->hasAttr("applied"))
      return failure();
    // The change goes through the rewriter so that the driver and its listeners learn of it; a
    // bare setAttr would go unnoticed.
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("applied", rewriter.getStringAttr(mark)); });
    return success();
  }
  // An owned copy, since the StringRef given to the constructor does not keep its characters
  // alive.
  std::string mark;
};

TEST_F(RewriteTest, PatternsForAnyRootTakeTheirPlaceInTheOrder) {
  // Patterns of test.pattern that mark "order" operations with "first", then "second", at
  // benefit 1, set against any-root patterns added before or after them.
  struct Case {
    PatternBenefit anyBenefit;
    bool anyAddedFirst;
    StringRef expected;
  };
  // At equal benefit 1 the pattern added earlier wins, giving "any" or "first". Benefit 2 wins
  // although added last, and benefit 0 loses although added first.
  for (const Case &c : {Case{1, true, "any"}, Case{1, false, "first"}, Case{2, false, "any"},
                        Case{0, true, "first"}}) {
    SCOPED_TRACE(std::string(c.expected) + (c.anyAddedFirst ? ", any-root added first" : ""));
    Operation *marked = pattern("order");
    use({});
    // The set is rebuilt for each case because the order of insertion is part of what the case
    // tests.
    RewritePatternSet patterns(&context);
    if (c.anyAddedFirst)
      patterns.add<MarkAnyRoot>(c.anyBenefit, "any");
    PatternOp::getCanonicalizationPatterns(patterns, &context);
    if (!c.anyAddedFirst)
      patterns.add<MarkAnyRoot>(c.anyBenefit, "any");
    GreedyRewriteConfig config;
    config.fold = false;
    ASSERT_TRUE(succeeded(applyPatternsGreedily(*module, patterns, config)));
    EXPECT_EQ(marked->getAttrOfType<StringAttr>("applied").getValue(), c.expected);
    // The module is shared by all cases, so the marked operation is removed before the next one.
    // It has no results and hence no uses to block this. The opaque operations pile up, but
    // without a "rewrite" attribute they are not marked.
    marked->erase();
  }
}

struct RecordingListener : public RewriterBase::Listener {
  void notifyMatchFailure(Location, StringRef reason) override { reasons.push_back(reason.str()); }
  void notifyOperationErased(Operation *op) override {
    // The name is copied while the operation still exists; a stored pointer would dangle once the
    // erasure is done.
    erased.push_back(op->getName().getStringRef().str());
  }
  std::vector<std::string> reasons, erased;
};

TEST_F(RewriteTest, ListenerHearsFailureReasonsAndErasures) {
  pattern("fail");
  builder.create<AddOp>(loc, constant(1), constant(2));
  RewritePatternSet patterns(&context);
  populateCanonicalizationPatterns(&context, patterns);
  RecordingListener listener;
  GreedyRewriteConfig config;
  config.listener = &listener;
  config.fold = false;
  ASSERT_TRUE(succeeded(applyPatternsGreedily(*module, patterns, config)));
  // This must be an ASSERT, as front() on an empty vector is undefined.
  ASSERT_FALSE(listener.reasons.empty());
  EXPECT_EQ(listener.reasons.front(), "test.pattern asked to fail");
  EXPECT_TRUE(listener.erased.empty());
}

TEST_F(RewriteTest, ReachesTheFixedPointOnALongChain) {
  Value value = constant(0);
  Value one = constant(1);
  for (int i = 0; i < 5000; ++i)
    value = builder.create<AddOp>(loc, value, one)->getResult(0);
  Operation *user = use({value});
  ASSERT_TRUE(succeeded(canonicalize(*module)));
  EXPECT_EQ(constantValue(user->getOperand(0)), 5000);
  // Only the constant 5000 and its user remain: the constants 0 and 1 and every intermediate sum
  // have lost their uses and are gone.
  EXPECT_EQ(module->getBody()->getOperations().size(), 2u);
}

TEST_F(RewriteTest, BlockAndRegionRewritingKeepsUsesConsistent) {
  // A region op whose single block is split, then merged back; and a region inlined.
  OperationState state(loc, RegionOp::getOperationName());
  Region *region = state.addRegion();
  Block *entry = new Block();
  region->push_back(entry);
  Operation *regionOp = builder.create(state);
  // A separate builder fills the region, so the fixture's builder stays at the end of the module
  // body for the holder created later.
  OpBuilder inner = OpBuilder::atBlockEnd(&regionOp->getRegion(0).front());
  Value a = inner.create<ConstantOp>(loc, TypedAttr(builder.getI64IntegerAttr(1)))->getResult(0);
  Operation *add = inner.create<AddOp>(loc, a, a).getOperation();
  inner.create<TerminatorOp>(loc, ValueRange(add->getResult(0)));

  IRRewriter rewriter(&context);
  Block *first = &regionOp->getRegion(0).front();
  // The addition and the terminator move to the new block while the constant stays, so the
  // addition now uses a value from another block. The first block has no terminator until the
  // merge.
  Block *tail = rewriter.splitBlock(first, Block::iterator(add));
  EXPECT_EQ(regionOp->getRegion(0).getNumBlocks(), 2u);
  EXPECT_EQ(&tail->front(), add);
  // Merge the tail back at the end of the first block.
  rewriter.setInsertionPointToEnd(first);
  // The two moved operations land behind the constant, which makes three again. The tail block is
  // gone afterwards and must not be touched.
  rewriter.mergeBlocks(tail, first);
  EXPECT_TRUE(regionOp->getRegion(0).hasOneBlock());
  EXPECT_EQ(first->getOperations().size(), 3u);

  // Inline the region into another region holder's region.
  OperationState holderState(loc, RegionOp::getOperationName());
  holderState.addRegion();
  Operation *holder = builder.create(holderState);
  rewriter.inlineRegionBefore(regionOp->getRegion(0), holder->getRegion(0),
                              holder->getRegion(0).end());
  EXPECT_TRUE(regionOp->getRegion(0).empty());
  EXPECT_EQ(holder->getRegion(0).front().getOperations().size(), 3u);
  // The blocks now belong to the holder, so erasing the emptied operation does not take them with
  // it.
  regionOp->erase();
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(RewriteTest, ErasingAnOperationAnnouncesEverythingNestedInIt) {
  OperationState state(loc, RegionOp::getOperationName());
  state.addRegion()->push_back(new Block());
  Operation *regionOp = builder.create(state);
  OpBuilder inner = OpBuilder::atBlockEnd(&regionOp->getRegion(0).front());
  Value one = inner.create<ConstantOp>(loc, TypedAttr(builder.getI64IntegerAttr(1)))->getResult(0);
  Operation *add = inner.create<AddOp>(loc, one, one).getOperation();
  inner.create<TerminatorOp>(loc, ValueRange(add->getResult(0)));
  RecordingListener listener;
  IRRewriter rewriter(&context, &listener);
  rewriter.eraseOp(regionOp);
  // Nested operations are announced in block order, and the enclosing operation comes last.
  EXPECT_EQ(listener.erased, (std::vector<std::string>{"test.constant", "test.add",
                                                       "test.terminator", "test.region"}));
  EXPECT_TRUE(module->getBody()->empty());
}

TEST_F(RewriteTest, ARootThatIsNotIsolatedKeepsTheDriverInside) {
  // The dead addition inside uses a value from outside the root: erasing it must not send
  // the driver to that value's definition.
  Value x = opaqueValue();
  Value zero = constant(0);
  OperationState state(loc, RegionOp::getOperationName());
  state.addRegion()->push_back(new Block());
  Operation *regionOp = builder.create(state);
  OpBuilder inner = OpBuilder::atBlockEnd(&regionOp->getRegion(0).front());
  // The terminator below takes no operands, so this result is unused and only the terminator is
  // left in the block.
  inner.create<AddOp>(loc, x, zero);
  inner.create<TerminatorOp>(loc, ValueRange());
  RewritePatternSet patterns(&context);
  populateCanonicalizationPatterns(&context, patterns);
  ASSERT_TRUE(succeeded(applyPatternsGreedily(regionOp, patterns)));
  EXPECT_EQ(regionOp->getRegion(0).front().getOperations().size(), 1u);
  // The unused constant outside stays: it is not the driver's to erase.
  EXPECT_EQ(body(), (std::vector<std::string>{"test.opaque", "test.constant", "test.region"}));
}

TEST_F(RewriteTest, ARunThatReachesItsBoundFailsAndWarns) {
  // The opaque user keeps the toggled operation from being removed as dead, which would let the
  // run converge.
  use({pattern("toggle", 1)->getResult(0)});
  std::vector<std::string> warnings;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    warnings.push_back(diag.str());
    return success();
  });
  EXPECT_TRUE(failed(canonicalize(*module)));
  EXPECT_EQ(warnings,
            (std::vector<std::string>{"canonicalization did not converge within 10 passes"}));
  // Stopping at the bound is a failure to converge, not a broken module: the IR left behind must
  // still verify.
  EXPECT_TRUE(succeeded(verify(*module)));
}

TEST_F(RewriteTest, CheckingModeNamesAPatternThatErasesAUsedOperation) {
  if (!expensiveRewriteChecksEnabled())
    GTEST_SKIP() << "the rewrite checks are off in this build";
  use({pattern("erase-used", 1)->getResult(0)});
  // The death test runs the statement in a child process, so the abort does not end the test run.
  // The expected text is a regular expression, and ".*" admits whatever precedes EraseUsed in the
  // pattern's name.
  EXPECT_DEATH((void)canonicalize(*module),
               "fatal error: rewrite check failed after the pattern '.*EraseUsed': "
               "'test.opaque' still uses an erased operation");
}

} // namespace
