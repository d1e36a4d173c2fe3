// "shape.assuming" and "shape.assuming_yield" through their programming interface: the
// body-builder build, the region-branch answers, inlineRegionIntoParent, and the cases in
// which the two patterns leave the operation alone.
#include "ConstraintsFixture.h"

#include "norq/IR/Verifier.h"
#include "norq/Interfaces/ControlFlowInterfaces.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ConstraintsFixture;

namespace {

// Builds "shape.assuming" operations in the fixture's block and checks their structure, their
// control-flow answers, and what inlining or a single pattern does to them. Bodies hold
// unregistered operations, whose names and results can be traced after a rewrite. Patterns are
// applied one at a time by their index in the list; an empty outcome means that the pattern
// applied, "<silent>" that it failed without a reason. Where an operation is replaced, the test
// finds the new value through an operand of a user created beforehand.
class Assuming : public ConstraintsFixture {
protected:
  /// A "shape.assuming" on `witnessValue` whose body makes one value of each of `types` with
  /// an unregistered operation and yields them.
  AssumingOp assumingYielding(Value witnessValue, std::vector<Type> types) {
    // The callback only returns the values to yield. The build appends the terminator and takes
    // the result types from these values, so the callback must not add a terminator itself.
    return AssumingOp::create(builder, loc, witnessValue, [&](OpBuilder &body, Location location) {
      SmallVector<Value, 2> values;
      for (Type type : types)
        values.push_back(
            body.create(location, body.getStringAttr("test.body"), ValueRange{}, TypeRange{type})
                ->getResult(0));
      return values;
    });
  }
  std::vector<std::string> opNames(Block *b) {
    std::vector<std::string> names;
    for (Operation &op : *b)
      names.push_back(op.getName().getStringRef().str());
    return names;
  }
};

TEST_F(Assuming, BodyBuilderFillsOneBlockAndKeepsTheInsertionPoint) {
  Value w = witness();
  // Taken after the witness was made and before the operation under test, so it must be the direct
  // predecessor of the new operation.
  Operation *last = &block->back();
  AssumingOp op = assumingYielding(w, {shapeType(), builder.getIndexType()});
  ASSERT_TRUE(op);
  // The builder still inserts where it did, after the new operation.
  EXPECT_EQ(builder.getInsertionBlock(), block);
  EXPECT_EQ(builder.getInsertionPoint(), block->end());
  EXPECT_EQ(op->getPrevNode(), last);

  EXPECT_EQ(op.getWitness(), w);
  ASSERT_EQ(op->getNumResults(), 2u);
  EXPECT_EQ(op->getResult(0).getType(), shapeType());
  EXPECT_EQ(op->getResult(1).getType(), builder.getIndexType());
  Block &body = op.getDoRegion().front();
  EXPECT_EQ(body.getNumArguments(), 0u);
  auto yield = dyn_cast<AssumingYieldOp>(body.getTerminator());
  ASSERT_TRUE(yield);
  EXPECT_EQ(yield->getNumOperands(), 2u);
  // The first operation of the body made the first yielded value, so operands keep the order in
  // which the callback returned them.
  EXPECT_EQ(yield->getOperand(0), body.front().getResult(0));

  // Nothing yielded: no results and an operand-less terminator.
  AssumingOp empty = AssumingOp::create(
      builder, loc, w, [](OpBuilder &, Location) { return SmallVector<Value, 2>(); });
  EXPECT_EQ(empty->getNumResults(), 0u);
  EXPECT_EQ(opNames(&empty.getDoRegion().front()),
            std::vector<std::string>{"shape.assuming_yield"});
  EXPECT_TRUE(succeeded(verify(module->getOperation())));

  // A builder without an insertion point has none afterwards either.
  OpBuilder detached(&context);
  // Calling build directly fills the state without inserting an operation, so the region can be
  // inspected in `state.regions`.
  OperationState state(loc, AssumingOp::getOperationName());
  AssumingOp::build(detached, state, w,
                    [](OpBuilder &, Location) { return SmallVector<Value, 2>(); });
  // Building the body moves the insertion point into a new block; afterwards the builder must be
  // back to having none.
  EXPECT_EQ(detached.getInsertionBlock(), nullptr);
  EXPECT_EQ(state.regions.size(), 1u);
}

TEST_F(Assuming, ResultTypeBuilderLeavesTheRegionEmpty) {
  // This overload takes the result types from the caller and adds a region without a block.
  // Filling the region is left to the caller.
  auto op = AssumingOp::create(builder, loc, TypeRange{shapeType()}, witness());
  ASSERT_EQ(op->getNumRegions(), 1u);
  EXPECT_TRUE(op.getDoRegion().empty());
  EXPECT_EQ(op->getNumResults(), 1u);
}

TEST_F(Assuming, ControlEntersTheBodyAndLeavesForTheResults) {
  AssumingOp op = assumingYielding(witness(), {shapeType()});
  auto branch = dyn_cast<RegionBranchOpInterface>(op.getOperation());
  ASSERT_TRUE(branch);

  SmallVector<RegionSuccessor, 2> fromParent;
  // Entering from the parent can lead only to the body, as there is no successor that skips it.
  branch.getSuccessorRegions(RegionBranchPoint::parent(), fromParent);
  ASSERT_EQ(fromParent.size(), 1u);
  EXPECT_EQ(fromParent[0].getSuccessor(), &op.getDoRegion());
  // The body block has no arguments, so there is nothing for entry to fill.
  EXPECT_TRUE(branch.getSuccessorInputs(fromParent[0]).empty());
  // The witness is not passed into the body.
  EXPECT_TRUE(branch.getEntrySuccessorOperands(RegionBranchPoint::parent()).empty());

  SmallVector<RegionSuccessor, 2> fromBody;
  branch.getSuccessorRegions(RegionBranchPoint(op.getDoRegion()), fromBody);
  ASSERT_EQ(fromBody.size(), 1u);
  EXPECT_TRUE(fromBody[0].isParent());
  // Going back to the parent, the inputs are the results of the operation itself, one for each
  // yielded value.
  ValueRange inputs = branch.getSuccessorInputs(fromBody[0]);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0], op->getResult(0));

  // The terminator hands all its operands to the results.
  auto terminator =
      dyn_cast<RegionBranchTerminatorOpInterface>(op.getDoRegion().front().getTerminator());
  ASSERT_TRUE(terminator);
  EXPECT_EQ(terminator.getSuccessorOperands(RegionBranchPoint::parent()).size(), 1u);
}

TEST_F(Assuming, EffectsAreThoseOfTheBody) {
  AssumingOp op = assumingYielding(witness(), {});
  EXPECT_TRUE(op->hasTrait<OpTrait::HasRecursiveMemoryEffects>());
  // The operation declares no effects of its own; the recursive trait sends such queries to the
  // operations in its body.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(op.getOperation()));
  Operation *yield = op.getDoRegion().front().getTerminator();
  // A pure terminator adds nothing to the effects collected from the body.
  EXPECT_TRUE(isPure(yield));
  EXPECT_TRUE(yield->hasTrait<OpTrait::ReturnLike>());
}

TEST_F(Assuming, InliningPutsTheBodyBetweenWhatCameBeforeAndAfter) {
  Value w = witness();
  Operation *before = builder.create(loc, builder.getStringAttr("test.before"), {}, {});
  AssumingOp op = assumingYielding(w, {shapeType()});
  // Fetched before inlining, because the operation and its region cannot be used to find it
  // afterwards.
  Value yielded = op.getDoRegion().front().front().getResult(0);
  Operation *after = builder.create(loc, builder.getStringAttr("test.after"),
                                    ValueRange{op->getResult(0)}, TypeRange{});
  rewriter.setInsertionPoint(op);
  // The body's operations move in front of the operation, its uses go over to the yielded values,
  // and both the operation and its terminator disappear.
  AssumingOp::inlineRegionIntoParent(op, rewriter);

  // Any block split made for the inlining has to be merged back, so the parent region still has a
  // single block.
  EXPECT_EQ(module->getBodyRegion().getBlocks().size(), 1u);
  EXPECT_EQ(opNames(block),
            (std::vector<std::string>{"test.value", "test.before", "test.body", "test.after"}));
  EXPECT_EQ(before->getNextNode(), yielded.getDefiningOp());
  EXPECT_EQ(after->getOperand(0), yielded);
}

TEST_F(Assuming, PatternsLeaveTheOperationAloneSilently) {
  // Fixes the order of the list, on which the indices 0 and 1 passed to apply in these tests
  // depend.
  expectPatterns<AssumingOp>({"AssumingOpRemoveUnusedResults", "AssumingWithTrue"});

  // Every result used, or none there: nothing to remove.
  AssumingOp used = assumingYielding(witness(), {shapeType()});
  builder.create(loc, builder.getStringAttr("test.use"), ValueRange{used->getResult(0)}, {});
  AssumingOp noResults = assumingYielding(witness(), {});
  for (AssumingOp op : {used, noResults})
    EXPECT_EQ(apply<AssumingOp>(0, op), "<silent>");

  // Witnesses that are not constants.
  Value a = shape(), b = shape();
  Value eq = CstrEqOp::create(builder, loc, ValueRange{a, b}, ArrayRef<NamedAttribute>{});
  Value all = AssumingAllOp::create(builder, loc, ValueRange{witness(), witness()},
                                    ArrayRef<NamedAttribute>{});
  // A block argument has no defining operation, so the pattern must cope with a witness for which
  // getDefiningOp returns null.
  Value blockArgument = block->addArgument(witnessType(), loc);
  for (Value w : {eq, all, blockArgument}) {
    AssumingOp op = assumingYielding(w, {});
    EXPECT_EQ(apply<AssumingOp>(1, op), "<silent>");
    // Still in its block, so the failed pattern did not inline the body.
    EXPECT_EQ(op->getBlock(), block);
  }

  // A body that yields fewer values than there are results (which does not verify) is left
  // alone rather than given values it does not have.
  auto shortBody =
      AssumingOp::create(builder, loc, TypeRange{shapeType(), shapeType()}, constWitness(true));
  {
    // createBlock moves the insertion point into the new block. The guard moves it back, so that
    // the user created below lands after the operation and not in its body.
    OpBuilder::InsertionGuard guard(builder);
    builder.createBlock(&shortBody.getDoRegion(), shortBody.getDoRegion().end());
    // One value is yielded for two declared results.
    AssumingYieldOp::create(builder, loc, ValueRange{shape()});
  }
  // Using just the second result leaves the first one unused, which would otherwise invite pattern
  // 0, while the constant true witness would invite pattern 1. The short terminator is thus what
  // holds both back.
  builder.create(loc, builder.getStringAttr("test.use"), ValueRange{shortBody->getResult(1)}, {});
  EXPECT_EQ(apply<AssumingOp>(0, shortBody), "<silent>");
  EXPECT_EQ(apply<AssumingOp>(1, shortBody), "<silent>");
  EXPECT_EQ(shortBody->getBlock(), block);
}

TEST_F(Assuming, RemovingUnusedResultsKeepsWitnessAndTheRestOfTheBody) {
  Value w = witness();
  // Two results, of which only the second gets a user, so the rebuilt operation must drop the
  // first and renumber the second to 0.
  AssumingOp op = assumingYielding(w, {shapeType(), builder.getIndexType()});
  op->setAttr("note", builder.getUnitAttr());
  op.getDoRegion().front().getTerminator()->setAttr("note", builder.getUnitAttr());
  // The second operation of the body makes the second yielded value. It is kept to check later
  // that the same value, not a copy, is yielded.
  Value second = op.getDoRegion().front().front().getNextNode()->getResult(0);
  Operation *user =
      builder.create(loc, builder.getStringAttr("test.use"), ValueRange{op->getResult(1)}, {});
  ASSERT_EQ(apply<AssumingOp>(0, op), "");

  // The original operation has been replaced, so the new one is reached through its user.
  auto rebuilt = dyn_cast<AssumingOp>(user->getOperand(0).getDefiningOp());
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt.getWitness(), w);
  EXPECT_EQ(rebuilt->getNumResults(), 1u);
  // Attributes set on the old operation are not carried over to the rebuilt one, and the same
  // holds for the terminator below.
  EXPECT_FALSE(rebuilt->getDiscardableAttr("note"));
  Block &body = rebuilt.getDoRegion().front();
  // Both body operations remain, even the one whose value is no longer yielded; the pattern only
  // shortens the terminator.
  EXPECT_EQ(opNames(&body),
            (std::vector<std::string>{"test.body", "test.body", "shape.assuming_yield"}));
  EXPECT_EQ(body.getTerminator()->getNumOperands(), 1u);
  // The identical value shows that the body was moved into the new operation and not cloned.
  EXPECT_EQ(body.getTerminator()->getOperand(0), second);
  EXPECT_FALSE(body.getTerminator()->getDiscardableAttr("note"));
}

} // namespace
