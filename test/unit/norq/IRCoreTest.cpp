// The IR core: uniquing, use lists, insertion points, cloning, verification order and
// inherent attributes.
#include "TestIRFixture.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/OperationMemory.h"
#include "norq/IR/Verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

using namespace norq;
using namespace norq::test;

namespace {

using IRCoreTest = TestIRFixture;

TEST_F(IRCoreTest, EqualTypesAndAttributesAreOneHandle) {
  Type index = builder.getIndexType();
  EXPECT_EQ(RankedTensorType::get({3, ShapedType::kDynamic}, index),
            RankedTensorType::get({3, ShapedType::kDynamic}, index));
  EXPECT_NE(RankedTensorType::get({3}, index), RankedTensorType::get({4}, index));
  EXPECT_EQ(builder.getI64IntegerAttr(7), builder.getIntegerAttr(builder.getI64Type(), 7));
  EXPECT_NE(Attribute(builder.getI64IntegerAttr(7)), Attribute(builder.getIndexAttr(7)));
  EXPECT_EQ(builder.getStringAttr("x"), builder.getStringAttr(Twine("x")));
  EXPECT_TRUE(isa<BoolAttr>(builder.getBoolAttr(true)));
  EXPECT_TRUE(isa<IntegerAttr>(builder.getBoolAttr(false)));
  // A dense attribute of equal elements is its splat.
  auto type = RankedTensorType::get({3}, index);
  auto dense = DenseElementsAttr::get(ShapedType(type), ArrayRef<int64_t>({5, 5, 5}));
  auto splat = DenseElementsAttr::get(ShapedType(type), ArrayRef<int64_t>({5}));
  EXPECT_EQ(dense, splat);
  EXPECT_TRUE(splat.isSplat());
  EXPECT_EQ(
      SmallVector<int64_t>(splat.getValues<int64_t>().begin(), splat.getValues<int64_t>().end()),
      SmallVector<int64_t>({5, 5, 5}));
  // Dictionaries are sorted and compare by content.
  auto a = builder.getNamedAttr("a", builder.getUnitAttr());
  auto b = builder.getNamedAttr("b", builder.getUnitAttr());
  EXPECT_EQ(builder.getDictionaryAttr({b, a}), builder.getDictionaryAttr({a, b}));
  // Many distinct attributes, across the uniquer's table growths: each keeps its one handle.
  std::vector<IntegerAttr> many;
  for (int64_t value = 0; value < 20000; ++value)
    many.push_back(builder.getI64IntegerAttr(value));
  for (int64_t value = 0; value < 20000; ++value) {
    ASSERT_EQ(builder.getI64IntegerAttr(value), many[size_t(value)]);
    ASSERT_EQ(many[size_t(value)].getInt(), value);
  }
}

// Element counts are checked products: a count that does not fit in int64_t is none, and no
// dense attribute is made of such a type, which the readers of text and bytecode reject.
TEST_F(IRCoreTest, ElementCountsNeverOverflow) {
  Type i8 = builder.getIntegerType(8);
  int64_t max = std::numeric_limits<int64_t>::max();
  int64_t dynamic = ShapedType::kDynamic;
  struct Case {
    std::vector<int64_t> shape;
    std::optional<int64_t> count;
    bool countable;
  } cases[] = {
      {{}, 1, true},
      {{max}, max, true},
      {{3037000499, 3037000499}, int64_t(3037000499) * 3037000499, true},
      {{int64_t(1) << 32, int64_t(1) << 32}, std::nullopt, false},
      {{max, max}, std::nullopt, false},
      {{0, max, max}, 0, true},
      {{max, max, 0}, 0, true},
      {{dynamic, 4}, std::nullopt, true},
      {{dynamic, max, 2}, std::nullopt, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.shape));
    EXPECT_EQ(ShapedType::getNumElements(c.shape), c.count);
    EXPECT_EQ(ShapedType::hasCountableExtents(c.shape), c.countable);
    auto type = ShapedType(RankedTensorType::get(c.shape, i8));
    EXPECT_EQ(type.getNumElements(), c.count);
    DenseElementsAttr splat = DenseElementsAttr::get(type, ArrayRef<int64_t>({1}));
    EXPECT_EQ(bool(splat), c.count.has_value());
    if (splat) {
      EXPECT_EQ(splat.getNumElements(), *c.count);
    }
  }
  EXPECT_EQ(ShapedType(UnrankedTensorType::get(i8)).getNumElements(), std::nullopt);
}

// File locations are kept by file and line, apart from other attributes: the same triple must
// still be one handle, whatever the line (across the table's pages), however many columns one
// line has, and however large a column is.
TEST_F(IRCoreTest, FileLocationsAreOneHandlePerFileLineAndColumn) {
  StringAttr a = builder.getStringAttr("a.norq"), b = builder.getStringAttr("b.norq");
  std::vector<FileLineColLoc> first;
  const unsigned lines[] = {0, 1, 15, 16, 17, 191, 192, 193, 255, 256, 257, 1000, 4000000000u};
  const unsigned columns[] = {0, 1, 255, 256, 65536, 4294967295u};
  for (unsigned line : lines)
    for (unsigned column : columns)
      first.push_back(FileLineColLoc::get(a, line, column));
  size_t i = 0;
  for (unsigned line : lines)
    for (unsigned column : columns) {
      FileLineColLoc loc = first[i++];
      EXPECT_EQ(loc, FileLineColLoc::get(a, line, column));
      EXPECT_NE(loc, FileLineColLoc::get(b, line, column));
      EXPECT_EQ(loc.getFilename(), a);
      EXPECT_EQ(loc.getLine(), line);
      EXPECT_EQ(loc.getColumn(), column);
    }
  // A whole module on one line: a hundred thousand columns stay distinct and found.
  for (unsigned column = 0; column < 100000; ++column)
    ASSERT_EQ(FileLineColLoc::get(b, 7, column).getColumn(), column);
  for (unsigned column = 0; column < 100000; column += 997)
    EXPECT_EQ(FileLineColLoc::get(b, 7, column), FileLineColLoc::get(b, 7, column));
  EXPECT_NE(FileLineColLoc::get(b, 7, 3), FileLineColLoc::get(b, 8, 3));
}

// Operations of every size are created and destroyed again and again, on this thread and on
// another: the blocks of destroyed operations are handed to new ones, and each new operation
// must find its operands, results and properties intact whatever block it got.
TEST_F(IRCoreTest, OperationMemoryIsReusedAcrossSizesAndThreads) {
  Value seed = constant(3);
  auto build = [&](unsigned numOperands, unsigned numResults) {
    OperationState state(loc, OpaqueOp::getOperationName());
    state.addOperands(SmallVector<Value>(numOperands, seed));
    state.addTypes(SmallVector<Type>(numResults, builder.getI64Type()));
    state.addAttribute("n", builder.getI64IntegerAttr(numOperands));
    return Operation::create(state);
  };
  auto check = [&](Operation *op, unsigned numOperands, unsigned numResults) {
    ASSERT_EQ(op->getNumOperands(), numOperands);
    ASSERT_EQ(op->getNumResults(), numResults);
    for (Value operand : op->getOperands())
      ASSERT_EQ(operand, seed);
    for (unsigned i = 0; i < numResults; ++i)
      ASSERT_TRUE(op->getResult(i).use_empty());
    ASSERT_EQ(op->getAttr("n"), Attribute(builder.getI64IntegerAttr(numOperands)));
  };
  for (int round = 0; round < 3; ++round) {
    std::vector<Operation *> ops;
    // Up to past the largest size that slabs hold.
    for (unsigned n = 0; n < 80; ++n)
      ops.push_back(build(n, n % 4));
    for (unsigned n = 0; n < 80; ++n)
      check(ops[n], n, n % 4);
    // Growing the operand list moves it out of the operation's block.
    ops[3]->setOperands(SmallVector<Value>(9, seed));
    EXPECT_EQ(ops[3]->getNumOperands(), 9u);
    ops[3]->setOperands(SmallVector<Value>(3, seed));
    if (round == 1) {
      // Destroyed on another thread: the blocks return to this thread's slabs.
      std::thread other([&] {
        for (Operation *op : ops)
          op->destroy();
      });
      other.join();
    } else {
      for (size_t i = ops.size(); i-- > 0;)
        ops[i]->destroy();
    }
    if (round == 2)
      releaseCachedOperationMemory();
  }
  EXPECT_TRUE(seed.use_empty());
}

// Blocks freed in any order come back together: a new run of operations of one size takes
// the freed blocks of one slab before those of the next, instead of the scattered order in
// which they were freed.
TEST_F(IRCoreTest, ReusedOperationBlocksStayTogether) {
  if (!NORQ_OPERATION_SLABS)
    GTEST_SKIP() << "operations come from the general allocator in this build";
  constexpr size_t kBlocks = 20000, kSize = 128, kSlab = size_t(16) << 10; // the slab's size
  std::vector<void *> blocks(kBlocks);
  for (void *&block : blocks)
    block = allocateOperationMemory(kSize);
  std::vector<void *> shuffled = blocks;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (void *block : shuffled)
    freeOperationMemory(block, kSize);
  size_t jumps = 0;
  void *previous = nullptr;
  for (void *&block : blocks) {
    block = allocateOperationMemory(kSize);
    auto distance = reinterpret_cast<intptr_t>(block) - reinterpret_cast<intptr_t>(previous);
    if (previous && (distance >= intptr_t(kSlab) || distance <= -intptr_t(kSlab)))
      ++jumps;
    previous = block;
  }
  // One jump per slab, about: the blocks fill kBlocks * kSize / kSlab slabs.
  EXPECT_LT(jumps, 2 * kBlocks * kSize / kSlab);
  for (void *block : blocks)
    freeOperationMemory(block, kSize);
}

// A suppression drops the diagnostics of its own thread only, and nests.
TEST_F(IRCoreTest, DiagnosticSuppressionIsPerThread) {
  CapturedDiagnostics captured(&context);
  {
    DiagnosticSuppression outer;
    {
      DiagnosticSuppression inner;
      (void)emitError(loc, "dropped");
    }
    (void)emitError(loc, "dropped too");
    std::thread other([&] { (void)emitError(loc, "from another thread"); });
    other.join();
  }
  (void)emitError(loc, "after");
  EXPECT_EQ(captured.messages(),
            (std::vector<std::string>{"error: from another thread", "error: after"}));
}

TEST_F(IRCoreTest, UseListsFollowReplacementAndErasure) {
  Value one = constant(1), two = constant(2);
  Operation *add = builder.create<AddOp>(loc, one, one).getOperation();
  Operation *add2 = builder.create<AddOp>(loc, one, two).getOperation();
  EXPECT_EQ(std::distance(one.use_begin(), one.use_end()), 3);
  one.replaceAllUsesWith(two);
  EXPECT_TRUE(one.use_empty());
  EXPECT_EQ(std::distance(two.use_begin(), two.use_end()), 4);
  EXPECT_EQ(add->getOperand(0), two);
  add2->erase();
  EXPECT_EQ(std::distance(two.use_begin(), two.use_end()), 2);
  add->setOperand(1, one);
  EXPECT_TRUE(one.hasOneUse());
  EXPECT_EQ(one.use_begin()->getOwner(), add);
  EXPECT_EQ(one.use_begin()->getOperandNumber(), 1u);
  // Growing and shrinking the operand list keeps uses consistent.
  add->insertOperands(1, {two, one, two});
  EXPECT_EQ(add->getNumOperands(), 5u);
  EXPECT_EQ(std::distance(one.use_begin(), one.use_end()), 2);
  add->eraseOperands(1, 3);
  EXPECT_EQ(add->getNumOperands(), 2u);
  EXPECT_EQ(add->getOperand(1), one);
  EXPECT_TRUE(one.hasOneUse());
  EXPECT_EQ(one.use_begin()->getOperandNumber(), 1u);
}

TEST_F(IRCoreTest, InsertionGuardRestoresAnUnsetPoint) {
  OpBuilder fresh(&context);
  {
    OpBuilder::InsertionGuard guard(fresh);
    fresh.setInsertionPointToEnd(module->getBody());
    EXPECT_EQ(fresh.getInsertionBlock(), module->getBody());
  }
  EXPECT_EQ(fresh.getInsertionBlock(), nullptr);
  Value one = constant(1);
  {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPoint(one.getDefiningOp());
    constant(0);
  }
  // The guard put the point back at the end of the body.
  Operation *last = constant(3).getDefiningOp();
  EXPECT_EQ(&module->getBody()->back(), last);
  EXPECT_EQ(&module->getBody()->front(), module->getBody()->front().getNextNode()->getPrevNode());
}

TEST_F(IRCoreTest, CloneMapsValuesAndNestedRegions) {
  Value one = constant(1);
  OperationState state(loc, RegionOp::getOperationName());
  state.addTypes(builder.getI64Type());
  Region *body = state.addRegion();
  Block *block = new Block();
  body->push_back(block);
  BlockArgument arg = block->addArgument(builder.getI64Type(), loc);
  {
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(block);
    Value sum = builder.create<AddOp>(loc, arg, one)->getResult(0);
    builder.create<TerminatorOp>(loc, ValueRange(sum));
  }
  Operation *region = builder.create(state);
  ASSERT_TRUE(succeeded(verify(*module)));

  Value two = constant(2);
  IRMapping mapping;
  mapping.map(one, two);
  Operation *copy = region->clone(mapping);
  builder.insert(copy);
  Block &copied = copy->getRegion(0).front();
  Operation &clonedAdd = copied.front();
  EXPECT_EQ(clonedAdd.getOperand(0), copied.getArgument(0));
  EXPECT_EQ(clonedAdd.getOperand(1), two);
  EXPECT_EQ(copied.back().getOperand(0), clonedAdd.getResult(0));
  EXPECT_EQ(mapping.lookup(region->getResult(0)), copy->getResult(0));
  EXPECT_TRUE(succeeded(verify(*module)));
}

/// The remarks of one verification, in order.
std::vector<std::string> verifyAndTrace(Operation *op) {
  CapturedDiagnostics captured(op->getContext());
  (void)verify(op);
  return captured.messages();
}

TEST_F(IRCoreTest, VerifierRunsTraitsThenVerifyThenNestedThenRegions) {
  OperationState outerState(loc, VerifyOrderOp::getOperationName());
  outerState.addAttribute("trace", builder.getStringAttr("outer"));
  Region *region = outerState.addRegion();
  region->push_back(new Block());
  Operation *outer = builder.create(outerState);
  OpBuilder inner = OpBuilder::atBlockEnd(&outer->getRegion(0).front());
  OperationState innerState(loc, VerifyOrderOp::getOperationName());
  innerState.addAttribute("trace", builder.getStringAttr("inner"));
  Operation *innerOp = inner.create(innerState);

  EXPECT_EQ(verifyAndTrace(outer),
            (std::vector<std::string>{"remark: trait outer", "remark: verify outer",
                                      "remark: trait inner", "remark: verify inner",
                                      "remark: region inner", "remark: region outer"}));
  // A failing trait stops before the operation's own verify.
  outer->setAttr("fail_trait", builder.getUnitAttr());
  EXPECT_EQ(verifyAndTrace(outer),
            (std::vector<std::string>{"remark: trait outer",
                                      "error: 'test.verify_order' op failed its trait"}));
  outer->removeAttr("fail_trait");
  innerOp->setAttr("fail_verify", builder.getUnitAttr());
  std::vector<std::string> trace = verifyAndTrace(outer);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), "error: 'test.verify_order' op failed its verify");
}

/// A "test.region" at the end of `parent`, with an empty terminated block; returns a builder
/// before the terminator.
OpBuilder addNestedRegion(OpBuilder &parent, Location loc) {
  OperationState state(loc, RegionOp::getOperationName());
  state.addRegion()->push_back(new Block());
  Operation *nested = parent.create(state);
  OpBuilder body = OpBuilder::atBlockEnd(&nested->getRegion(0).front());
  Operation *terminator = body.create<TerminatorOp>(loc);
  body.setInsertionPoint(terminator);
  return body;
}

TEST_F(IRCoreTest, IsolationIsCheckedAtEveryDepthOfNesting) {
  Value outside = constant(1);
  auto isolated = builder.create<IsolatedOp>(loc);
  OpBuilder body = OpBuilder::atBlockEnd(&isolated->getRegion(0).front());
  Value inside =
      body.create<ConstantOp>(loc, TypedAttr(builder.getI64IntegerAttr(2)))->getResult(0);
  OpBuilder nested = addNestedRegion(body, loc);
  Operation *use = nested.create<AddOp>(loc, inside, inside);
  EXPECT_TRUE(succeeded(verify(*module)));
  EXPECT_TRUE(succeeded(OpTrait::impl::verifyIsIsolatedFromAbove(isolated)));

  // Two regions down, a value defined above the isolated operation: it dominates the use, but
  // isolation forbids it, whether the verifier or the trait's check alone looks.
  use->setOperand(1, outside);
  const std::vector<std::string> escaped{
      "error: 'test.add' op using value defined outside the region"};
  EXPECT_EQ(verifyAndTrace(*module), escaped);
  EXPECT_EQ(verifyAndTrace(isolated), escaped);
  {
    CapturedDiagnostics captured(&context);
    EXPECT_TRUE(failed(OpTrait::impl::verifyIsIsolatedFromAbove(isolated)));
    EXPECT_EQ(captured.messages(), escaped);
  }

  // Inside an inner isolated operation, a value of the outer one's body: the inner one
  // reports it, once, and the outer one's check is not reached.
  use->setOperand(1, inside);
  OpBuilder inner = OpBuilder::atBlockEnd(&body.create<IsolatedOp>(loc)->getRegion(0).front());
  inner.create<AddOp>(loc, inside, inside);
  EXPECT_EQ(verifyAndTrace(*module), escaped);
}

/// Records the attributes handed to it; refuses "audit.bad".
class AuditDialect : public Dialect {
public:
  explicit AuditDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<AuditDialect>()) {}
  static StringRef getDialectNamespace() { return "audit"; }
  LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute) override {
    seen.push_back(attribute.getNameStr().str());
    if (attribute.getNameStr() == "audit.bad")
      return op->emitOpError("has a bad audit");
    return success();
  }
  std::vector<std::string> seen;
};

TEST_F(IRCoreTest, PrefixedAttributesGoToTheirLoadedDialectOnly) {
  auto *audit = context.getOrLoadDialect<AuditDialect>();
  OperationState state(loc, OpaqueOp::getOperationName());
  state.addAttribute("audit.ok", builder.getUnitAttr());
  state.addAttribute("audited", builder.getUnitAttr());
  state.addAttribute("unloaded.attr", builder.getUnitAttr());
  state.addAttribute("plain", builder.getUnitAttr());
  Operation *op = builder.create(state);
  EXPECT_EQ(verifyAndTrace(*module), std::vector<std::string>{});
  EXPECT_EQ(audit->seen, std::vector<std::string>{"audit.ok"});

  op->setAttr("audit.bad", builder.getUnitAttr());
  EXPECT_EQ(verifyAndTrace(*module),
            std::vector<std::string>{"error: 'test.opaque' op has a bad audit"});
}

TEST_F(IRCoreTest, InherentAttributesGoToTheRecord) {
  OperationState state(loc, PropsOp::getOperationName());
  state.addAttribute("count", builder.getI64IntegerAttr(3));
  state.addAttribute("other", builder.getUnitAttr());
  Operation *op = builder.create(state);
  auto props = PropsOp(op);
  EXPECT_EQ(props.getCount(), builder.getI64IntegerAttr(3));
  EXPECT_EQ(op->getDiscardableAttrs().size(), 1u);
  EXPECT_FALSE(op->getDiscardableAttr("count"));
  EXPECT_EQ(op->getAttrDictionary().size(), 2u);
  EXPECT_EQ(op->getAttr("count"), builder.getI64IntegerAttr(3));
  op->setAttr("count", builder.getI64IntegerAttr(4));
  EXPECT_EQ(props.getCount(), builder.getI64IntegerAttr(4));
  EXPECT_EQ(op->removeAttr("count"), builder.getI64IntegerAttr(4));
  EXPECT_FALSE(props.getCount());
  EXPECT_EQ(op->getAttrDictionary().size(), 1u);
}

TEST_F(IRCoreTest, WalkIsIterativeAndAllowsErasureInPostOrder) {
  Value one = constant(1);
  for (int i = 0; i < 100; ++i)
    builder.create<AddOp>(loc, one, one);
  unsigned visited = 0;
  module->getOperation()->walk([&](Operation *op) {
    ++visited;
    if (isa<AddOp>(op))
      op->erase();
  });
  EXPECT_EQ(visited, 102u);
  EXPECT_EQ(module->getBody()->getOperations().size(), 1u);
}

} // namespace
