// "shape.assuming_all" through its programming interface, where text cannot reach: the
// folder's removal of inputs (which canonicalization runs together with the commutative
// reordering), the pattern list and its reasons, and the cases of the constraint-specific
// patterns that folding or other patterns would reach first in a pipeline.
#include "ConstraintsFixture.h"

#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ConstraintsFixture;

namespace {

class AssumingAll : public ConstraintsFixture {
protected:
  AssumingAllOp conjunction(std::vector<Value> inputs) {
    return AssumingAllOp::create(builder, loc, ValueRange(inputs), ArrayRef<NamedAttribute>{});
  }
  Value broadcastable(std::vector<Value> shapes) {
    return CstrBroadcastableOp::create(builder, loc, TypeRange{witnessType()}, ValueRange(shapes));
  }
  Value eq(std::vector<Value> shapes) {
    return CstrEqOp::create(builder, loc, ValueRange(shapes), ArrayRef<NamedAttribute>{});
  }
  /// Uses `value`, so that a replacement can be found through the user.
  Operation *use(Value value) {
    return builder.create(loc, builder.getStringAttr("test.use"), ValueRange{value}, {});
  }
  static std::vector<Value> operandsOf(Operation *op) {
    return std::vector<Value>(op->getOperands().begin(), op->getOperands().end());
  }
};

TEST_F(AssumingAll, FolderDropsPassingInputsFromTheLast) {
  Value a = witness();
  BoolAttr t = builder.getBoolAttr(true), f = builder.getBoolAttr(false);
  Value tv = constWitness(true), fv = constWitness(false);
  context.getOrLoadDialect<ub::UBDialect>();
  Attribute poison = ub::PoisonAttr::get(&context);
  struct Case {
    const char *what;
    std::vector<Value> inputs;
    std::vector<Attribute> constants;
    std::optional<bool> folded; // none: no fold
    std::vector<Value> left;
  };
  const Case cases[] = {
      {"unknown, then passing", {a, tv}, {{}, t}, std::nullopt, {a}},
      {"passing, then unknown", {tv, a}, {t, {}}, std::nullopt, {tv, a}},
      {"unknown, failing, passing", {a, fv, tv}, {{}, f, t}, false, {a}},
      {"all passing", {tv, tv}, {t, t}, true, {}},
      {"no inputs", {}, {}, true, {}},
      {"a poison constant is no boolean", {a, tv}, {poison, t}, std::nullopt, {a}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    AssumingAllOp op = conjunction(c.inputs);
    OpFoldResult result = op.fold(AssumingAllOp::FoldAdaptor(ArrayRef<Attribute>(c.constants), op));
    auto attr = dyn_cast_if_present<BoolAttr>(result.getAttribute());
    EXPECT_EQ(bool(result), c.folded.has_value());
    if (c.folded) {
      ASSERT_TRUE(attr);
      EXPECT_EQ(attr.getValue(), *c.folded);
    }
    EXPECT_EQ(operandsOf(op), c.left);
  }
}

TEST_F(AssumingAll, IsPureCommutativeAndNeedsAnInput) {
  AssumingAllOp op = conjunction({witness()});
  EXPECT_TRUE(isPure(op));
  EXPECT_TRUE(op->hasTrait<OpTrait::IsCommutative>());
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
  conjunction({});
  CapturedDiagnostics captured(&context);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  ASSERT_FALSE(captured.get().empty());
  EXPECT_EQ(captured.get().front().str(), "'shape.assuming_all' op no operands specified");
}

TEST_F(AssumingAll, PatternListAndReasons) {
  expectPatterns<AssumingAllOp>(
      {"MergeAssumingAllOps", "AssumingAllOneOp", "AssumingAllOfCstrBroadcastable",
       "AssumingAllToCstrEqCanonicalization", "RemoveDuplicateOperandsPattern"});
  Value x = witness(), y = witness();
  AssumingAllOp two = conjunction({x, y});
  EXPECT_EQ(apply<AssumingAllOp>(1, two), "entities 'args' failed to satisfy constraint: ''");
  // The other four fail silently: here nothing is nested, nothing is a constraint, nothing
  // repeats.
  for (size_t index : {0u, 2u, 3u, 4u})
    EXPECT_EQ(apply<AssumingAllOp>(index, two), "<silent>") << index;

  // A nested conjunction of one input leaves the count unchanged: not merged.
  AssumingAllOp nested = conjunction({x, conjunction({y})});
  EXPECT_EQ(apply<AssumingAllOp>(0, nested), "<silent>");
  EXPECT_EQ(apply<AssumingAllOp>(0, conjunction({})), "<silent>");
}

TEST_F(AssumingAll, ImpliedBroadcastabilityIsTestedFromTheLargestDown) {
  Value a = shape(), b = shape(), c = shape(), d = shape();
  // {%a} from three operands sorts first and does not cover {%a, %b}.
  EXPECT_EQ(apply<AssumingAllOp>(2, conjunction({broadcastable({a, a, a}), broadcastable({a, b})})),
            "<silent>");
  // One constraint used twice counts once.
  Value once = broadcastable({a, b});
  EXPECT_EQ(apply<AssumingAllOp>(2, conjunction({once, once})), "<silent>");
  // An input from elsewhere.
  EXPECT_EQ(apply<AssumingAllOp>(2, conjunction({broadcastable({a, b}), witness()})), "<silent>");

  // c3 goes at i = 0, c4 at i = 1; each is erased once, as nothing else uses it.
  Value c1 = broadcastable({a, b, c}), c2 = broadcastable({d, c}), c3 = broadcastable({a, b}),
        c4 = broadcastable({d});
  Operation *c3Op = c3.getDefiningOp(), *c4Op = c4.getDefiningOp();
  AssumingAllOp op = conjunction({c1, c2, c3, c4});
  Operation *user = use(op);
  ASSERT_EQ(apply<AssumingAllOp>(2, op), "");
  Operation *rebuilt = user->getOperand(0).getDefiningOp();
  ASSERT_TRUE(isa<AssumingAllOp>(rebuilt));
  EXPECT_EQ(operandsOf(rebuilt), (std::vector<Value>{c1, c2}));
  for (Operation &nested : *block)
    EXPECT_TRUE(&nested != c3Op && &nested != c4Op);
}

TEST_F(AssumingAll, EqualityConstraintsChainFromTheFirst) {
  Value a = shape(), b = shape(), c = shape(), d = shape();
  struct Case {
    const char *what;
    std::vector<std::vector<Value>> constraints;
    std::optional<std::vector<Value>> fused; // none: no match
  };
  const Case cases[] = {
      {"shared shape", {{a, b}, {b, c}}, std::vector<Value>{a, b, b, c}},
      {"disjoint", {{a, b}, {c, d}}, std::nullopt},
      {"empty first", {{}, {c, d}}, std::vector<Value>{c, d}},
      {"empty later", {{a, b}, {}, {b}}, std::vector<Value>{a, b, b}},
      {"no inputs", {}, std::vector<Value>{}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Value> inputs;
    for (const std::vector<Value> &shapes : c.constraints)
      inputs.push_back(eq(shapes));
    AssumingAllOp op = conjunction(inputs);
    Operation *user = use(op);
    std::string outcome = apply<AssumingAllOp>(3, op);
    if (!c.fused) {
      EXPECT_EQ(outcome, "<silent>");
      continue;
    }
    ASSERT_EQ(outcome, "");
    auto fused = dyn_cast<CstrEqOp>(user->getOperand(0).getDefiningOp());
    ASSERT_TRUE(fused);
    EXPECT_EQ(operandsOf(fused), *c.fused);
  }
}

} // namespace
