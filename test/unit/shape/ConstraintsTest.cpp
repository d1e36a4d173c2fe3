// The constraint operations and "shape.is_broadcastable" through their programming
// interface, where text cannot reach: builders, the properties of "shape.cstr_require",
// folds that canonicalization would hide behind patterns, the pattern lists, the reasons the
// generated patterns give, and what replaces a broadcastability constraint left with fewer
// than two shapes.
#include "BytecodeLists.h"
#include "ConstraintsFixture.h"

#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ConstraintsFixture;

namespace {

// Adds a direct call of an operation's own folder to the shared fixture. A test picks the operand
// constants itself, so they need not agree with what the operands really are, and no pattern gets
// in first.
class Constraints : public ConstraintsFixture {
protected:
  /// What `op`'s own folder gives for the operand constants `constants`.
  template <typename OpT> OpFoldResult fold(OpT op, std::vector<Attribute> constants) {
    // The adaptor views `constants` without owning it, so the vector has to outlive the call. A
    // null entry stands for an operand with no known constant.
    return op.fold(typename OpT::FoldAdaptor(ArrayRef<Attribute>(constants), op));
  }
  // An empty fold result gives false here, just as a false BoolAttr does. Tests that mean "did not
  // fold" therefore check the result itself.
  static bool isTrue(OpFoldResult result) {
    auto attr = dyn_cast_if_present<BoolAttr>(result.getAttribute());
    return attr && attr.getValue();
  }
};

TEST_F(Constraints, BuildersInferTheResultType) {
  Value a = shape(), b = shape();
  auto broadcastable = CstrBroadcastableOp::create(builder, loc, a, b);
  EXPECT_EQ(broadcastable.getType(), witnessType());
  EXPECT_EQ(broadcastable.getShapesMutable().size(), 2u);
  auto is = IsBroadcastableOp::create(builder, loc, a, b);
  EXPECT_EQ(is.getType(), builder.getI1Type());
  auto eq = CstrEqOp::create(builder, loc, ValueRange{a, b, a}, ArrayRef<NamedAttribute>{});
  EXPECT_EQ(eq.getType(), witnessType());
  EXPECT_EQ(eq.getShapes().size(), 3u);

  Value pred = opaque(builder.getI1Type());
  auto require = CstrRequireOp::create(builder, loc, pred, "rank must be 2");
  EXPECT_EQ(require.getMsg(), "rank must be 2");
  EXPECT_EQ(require.getType(), witnessType());
  // The setter takes plain text and stores a string attribute. Attributes are uniqued in the
  // context, so comparing with a newly requested one compares the text.
  require.setMsg("rank must be 3");
  EXPECT_EQ(require.getMsgAttr(), builder.getStringAttr("rank must be 3"));
  // Runs before the constraint without shapes is built, since that one would make the whole module
  // fail.
  EXPECT_TRUE(succeeded(verify(module->getOperation())));

  // The builders accept a broadcastability constraint without shapes; verification does not.
  auto none = CstrBroadcastableOp::create(builder, loc, witnessType(), ValueRange{});
  {
    CapturedDiagnostics captured(&context);
    EXPECT_TRUE(failed(verify(none)));
    ASSERT_EQ(captured.get().size(), 1u);
    EXPECT_EQ(captured.get().front().str(),
              "'shape.cstr_broadcastable' op required at least 2 input shapes");
  }
  none->erase();

  // The list of inferred types is cleared first.
  SmallVector<Type, 2> types{builder.getF32Type(), builder.getF32Type()};
  // The list goes in holding two f32 entries; appending would leave three. Inference accepts a
  // single shape, as the result type does not depend on the operands.
  ASSERT_TRUE(succeeded(
      IsBroadcastableOp::inferReturnTypes(&context, loc, ValueRange{a}, {}, {}, {}, types)));
  EXPECT_EQ(types, (SmallVector<Type, 2>{builder.getI1Type()}));
}

TEST_F(Constraints, NoneIsPureAndThreeAreCommutative) {
  Value a = shape();
  Operation *ops[] = {CstrBroadcastableOp::create(builder, loc, a, a),
                      CstrEqOp::create(builder, loc, ValueRange{a}, ArrayRef<NamedAttribute>{}),
                      IsBroadcastableOp::create(builder, loc, a, a),
                      CstrRequireOp::create(builder, loc, opaque(builder.getI1Type()), "m")};
  // Having neither interface means that the framework has to assume unknown effects and may not
  // speculate the operation.
  for (Operation *op : ops) {
    SCOPED_TRACE(op->getName().getStringRef().str());
    EXPECT_FALSE(isa<MemoryEffectOpInterface>(op));
    EXPECT_FALSE(isa<ConditionallySpeculatable>(op));
    // One comparison checks both directions: the trait must be present on the three that take a
    // list of shapes and absent on the one that takes a predicate.
    EXPECT_EQ(op->hasTrait<OpTrait::IsCommutative>(), !isa<CstrRequireOp>(op));
  }
}

TEST_F(Constraints, RequireMessageProperty) {
  // From dictionaries: "msg" must be a string; without it the record stays unset.
  CstrRequireOp::Properties properties;
  std::vector<std::string> messages;
  auto report = [&]() { return emitError(loc); };
  // Adds exactly one entry per call, the empty string when nothing was reported. The comparison of
  // `messages` thus also proves that the third conversion is silent.
  auto captureFirst = [&](Attribute attr) {
    CapturedDiagnostics captured(&context);
    LogicalResult result = CstrRequireOp::setPropertiesFromAttr(properties, attr, report);
    messages.push_back(captured.get().empty() ? "" : captured.get().front().str());
    return result;
  };
  EXPECT_TRUE(failed(captureFirst(builder.getUnitAttr())));
  EXPECT_TRUE(failed(captureFirst(
      builder.getDictionaryAttr({builder.getNamedAttr("msg", builder.getI64IntegerAttr(3))}))));
  EXPECT_TRUE(succeeded(captureFirst(builder.getDictionaryAttr({}))));
  EXPECT_EQ(messages,
            (std::vector<std::string>{"expected DictionaryAttr to set properties",
                                      "Invalid attribute `msg` in property conversion: 3", ""}));
  // All three conversions wrote to this same record, so the failed ones left nothing behind. The
  // adaptor check below relies on "msg" still being unset.
  EXPECT_FALSE(properties.msg);

  // Verification through the adaptor, at the location it is given.
  CstrRequireOpAdaptor adaptor(ValueRange{}, DictionaryAttr(), properties);
  {
    CapturedDiagnostics captured(&context);
    EXPECT_TRUE(failed(adaptor.verify(fileLoc(4))));
    ASSERT_EQ(captured.get().size(), 1u);
    EXPECT_EQ(captured.get().front().str(), "'shape.cstr_require' op requires attribute 'msg'");
  }

  // Bytecode: the one required string attribute.
  auto op = CstrRequireOp::create(builder, loc, opaque(builder.getI1Type()), "m");
  testing_support::AttributeListWriter writer;
  // The writer notes which of its two attribute calls was used, which is how a required attribute
  // is told from an optional one.
  op.writeProperties(writer);
  ASSERT_EQ(writer.entries.size(), 1u);
  EXPECT_EQ(writer.entries[0].attr, builder.getStringAttr("m"));
  EXPECT_FALSE(writer.entries[0].optional);
  OperationState state(loc, CstrRequireOp::getOperationName());
  // The list holds one attribute, and asking this reader for a second is an error, so a successful
  // read also shows that no more than one was needed.
  testing_support::AttributeListReader reader(&context, {builder.getStringAttr("m")});
  ASSERT_TRUE(succeeded(CstrRequireOp::readProperties(reader, state)));
  EXPECT_EQ(state.getOrAddProperties<CstrRequireOp::Properties>().msg, builder.getStringAttr("m"));
}

TEST_F(Constraints, RequireGenericBuilderStopsOnABadMessage) {
  Value pred = opaque(builder.getI1Type());
  NamedAttribute bad = builder.getNamedAttr("msg", builder.getUnitAttr());
  // `create` returns an operation and has no way to hand back a failure, so a bad property ends
  // the process. The death test runs the statement in a child process, which keeps this one and
  // its IR intact.
  EXPECT_DEATH(CstrRequireOp::create(builder, loc, ValueRange{pred}, ArrayRef<NamedAttribute>{bad}),
               "Property conversion failed.");
}

TEST_F(Constraints, FoldsOnlyProveRequirements) {
  Value a = shape(), b = shape();
  auto eq1 = CstrEqOp::create(builder, loc, ValueRange{a}, ArrayRef<NamedAttribute>{});
  auto eq2 = CstrEqOp::create(builder, loc, ValueRange{a, b}, ArrayRef<NamedAttribute>{});
  auto eq0 = CstrEqOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{});
  Attribute c12 = extents({1, 2}), c21 = extents({2, 1});
  // With no shapes there is nothing that could differ, so the constraint holds without any
  // constant.
  EXPECT_TRUE(isTrue(fold(eq0, {})));
  EXPECT_TRUE(isTrue(fold(eq1, {c12})));
  // One shape trivially equals itself, yet this folder goes by constants and gives up on an
  // unknown one.
  EXPECT_FALSE(fold(eq1, {Attribute()}));
  EXPECT_TRUE(isTrue(fold(eq2, {c12, c12})));
  // [1, 2] and [2, 1] differ, but the answer is "no fold" and not a false witness.
  EXPECT_FALSE(fold(eq2, {c12, c21}));
  // Two null attributes compare equal to each other. The folder must not mistake two unknown
  // shapes for two equal constants.
  EXPECT_FALSE(fold(eq2, {Attribute(), Attribute()}));

  auto is1 = IsBroadcastableOp::create(builder, loc, ValueRange{a}, ArrayRef<NamedAttribute>{});
  auto is2 = IsBroadcastableOp::create(builder, loc, a, b);
  // A single shape is broadcastable whatever its extents are, so the missing constant does not
  // matter.
  EXPECT_TRUE(isTrue(fold(is1, {Attribute()})));
  // [1, 2] does broadcast with itself, but two shapes are not folded here even when both constants
  // are known and equal.
  EXPECT_FALSE(fold(is2, {c12, c12}));

  // Extents that do not broadcast give no fold, never a failing witness.
  auto broadcastable = CstrBroadcastableOp::create(builder, loc, a, b);
  EXPECT_FALSE(fold(broadcastable, {extents({2}), extents({3})}));
  // The empty extent list is the shape of a scalar, which broadcasts with everything. With at most
  // one non-scalar shape left, the unknown operand cannot change the outcome.
  EXPECT_TRUE(isTrue(fold(broadcastable, {extents({}), Attribute()})));

  // The predicate passes through, a poison one too (a poison witness).
  auto require = CstrRequireOp::create(builder, loc, opaque(builder.getI1Type()), "m");
  // Unlike the folders above, this one also passes on a false predicate, giving a witness known to
  // fail.
  EXPECT_EQ(fold(require, {builder.getBoolAttr(false)}), OpFoldResult(builder.getBoolAttr(false)));
  EXPECT_FALSE(fold(require, {Attribute()}));
  // The dialect that defines the poison attribute has to be loaded in the context before the
  // attribute can be created.
  context.getOrLoadDialect<ub::UBDialect>();
  Attribute poison = ub::PoisonAttr::get(&context);
  EXPECT_EQ(fold(require, {poison}), OpFoldResult(poison));
}

// The broadcastability folder reads extents from the constants first and, failing that,
// from where the operands come from; here the two sources are given apart.
TEST_F(Constraints, BroadcastableFoldReadsConstantsThenProducers) {
  // Makes an operand whose producer is a "shape.shape_of" of a ranked tensor, so the extents can
  // be read from the tensor's type.
  auto shapeOf = [&](std::vector<int64_t> extents) -> Value {
    Value tensor = opaque(RankedTensorType::get(extents, builder.getF32Type()));
    return ShapeOfOp::create(builder, loc, tensor);
  };
  // One value for a tensor of `length` elements makes a splat: splat(2, 3) is the extent list [3,
  // 3].
  auto splat = [&](int64_t length, int64_t value) -> Attribute {
    return DenseIntElementsAttr::get(getExtentTensorType(&context, length), {value});
  };
  struct Case {
    const char *what;
    std::vector<Value> shapes;
    std::vector<Attribute> constants;
    bool folds;
  };
  // Extents are aligned from the right and must be equal or 1. [3, 3] with [3] and [2, 3] with [3]
  // both work, 2 against 3 does not. A dynamic extent might turn out to be 3, 1 or 7, so nothing
  // is proven and there is no fold.
  const Case cases[] = {
      // A splat stands for its value in every element: [2, 2] does not broadcast with
      // [3, 2], whereas [2] would.
      {"splat constants that broadcast", {shape(), shape()}, {splat(2, 3), extents({3})}, true},
      {"splat constants that do not", {shape(), shape()}, {splat(2, 2), extents({3, 2})}, false},
      // Nothing constant: both are non-scalar in the first step, the extents come from the
      // producers.
      {"two shapes of ranked values", {shapeOf({2, 3}), shapeOf({3})}, {{}, {}}, true},
      {"two shapes that do not broadcast", {shapeOf({2}), shapeOf({3})}, {{}, {}}, false},
      {"a dynamic extent against 3",
       {shapeOf({ShapedType::kDynamic}), shapeOf({3})},
       {{}, {}},
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto op = CstrBroadcastableOp::create(builder, loc, witnessType(), ValueRange(c.shapes));
    OpFoldResult result = fold(op, c.constants);
    // Together the two checks rule out a third outcome, a fold to false.
    EXPECT_EQ(bool(result), c.folds);
    EXPECT_EQ(isTrue(result), c.folds);
  }
}

TEST_F(Constraints, PatternListsAndReasons) {
  expectPatterns<CstrBroadcastableOp>({"CanonicalizeCastExtentTensorOperandsPattern",
                                       "CstrBroadcastableEqOps", "RemoveDuplicateOperandsPattern",
                                       "RemoveEmptyShapeOperandsPattern"});
  expectPatterns<CstrEqOp>({"CstrEqEqOps"});
  expectPatterns<IsBroadcastableOp>({"RemoveDuplicateOperandsPattern"});
  // The generated ones name the constant they create.
  RewritePatternSet set(&context);
  CstrBroadcastableOp::getCanonicalizationPatterns(set, &context);
  CstrEqOp::getCanonicalizationPatterns(set, &context);
  // Both lists went into one set: the four patterns of the broadcastability constraint take 0 to
  // 3, which puts "CstrEqEqOps" at 4. Adding or reordering patterns shifts these indices.
  for (size_t index : {1u, 4u}) {
    ArrayRef<OperationName> generated = set.getPatterns()[index]->getGeneratedOps();
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].getStringRef(), "shape.const_witness");
  }

  // The generated patterns say why they do not match, at the operation's location.
  Value a = shape(), b = shape();
  auto broadcastable = CstrBroadcastableOp::create(builder, fileLoc(7), TypeRange{witnessType()},
                                                   ValueRange{a, b, a});
  EXPECT_EQ(apply<CstrBroadcastableOp>(1, broadcastable),
            "entities 'shapes' failed to satisfy constraint: ''");
  // The operation was given its own location, different from `loc`, so a reason reported elsewhere
  // would show.
  EXPECT_EQ(listener.reasons.back().first, fileLoc(7));
  auto eq = CstrEqOp::create(builder, loc, ValueRange{a, b}, ArrayRef<NamedAttribute>{});
  EXPECT_EQ(apply<CstrEqOp>(0, eq), "entities 'shapes' failed to satisfy constraint: ''");
  // The others fail silently.
  EXPECT_EQ(apply<CstrBroadcastableOp>(0, broadcastable), "<silent>");
  EXPECT_EQ(apply<IsBroadcastableOp>(0, IsBroadcastableOp::create(builder, loc, a, b)), "<silent>");
}

TEST_F(Constraints, OneValueThroughoutIsAPassingWitness) {
  Value a = shape();
  // The locations 2 and 3 match the operand positions 0 and 1 of the user below, which lets the
  // loop expect `fileLoc(2 + i)`.
  auto eq0 = CstrEqOp::create(builder, fileLoc(2), ValueRange{}, ArrayRef<NamedAttribute>{});
  auto eq3 = CstrEqOp::create(builder, fileLoc(3), ValueRange{a, a, a}, ArrayRef<NamedAttribute>{});
  // The patterns replace and erase the constraints, so their handles are of no use afterwards.
  // This user keeps the results alive, and its operands lead to the replacements.
  Operation *user =
      builder.create(loc, builder.getStringAttr("test.use"), ValueRange{eq0, eq3}, {});
  EXPECT_EQ(apply<CstrEqOp>(0, eq0), "");
  EXPECT_EQ(apply<CstrEqOp>(0, eq3), "");
  for (unsigned i = 0; i < 2; ++i) {
    auto passing = dyn_cast<ConstWitnessOp>(user->getOperand(i).getDefiningOp());
    ASSERT_TRUE(passing);
    EXPECT_TRUE(passing.getPassing());
    EXPECT_EQ(passing->getLoc(), fileLoc(2 + i));
  }
}

// A broadcastability constraint needs two shapes; where the operand-list patterns would
// leave fewer, a passing witness takes its place.
TEST_F(Constraints, BroadcastableLeftWithOneShapeHolds) {
  Value a = shape(), b = shape();
  // The static length 0 in the type is what marks these as shapes of rank 0. They are two distinct
  // values, so removing duplicates would not merge them.
  Value e1 = opaque(getExtentTensorType(&context, 0));
  Value e2 = opaque(getExtentTensorType(&context, 0));
  struct Case {
    const char *what;
    std::vector<Value> operands;
    size_t pattern;
  };
  // `pattern` is the position in the list checked above: 2 removes duplicates, 3 removes empty
  // shapes. What would be left is {a}, {a} and nothing at all.
  const Case cases[] = {
      {"one distinct shape", {a, a}, 2},
      {"one shape beside an empty one", {a, e1}, 3},
      {"only empty shapes", {e1, e2}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto op =
        CstrBroadcastableOp::create(builder, loc, TypeRange{witnessType()}, ValueRange(c.operands));
    Operation *user = builder.create(loc, builder.getStringAttr("test.use"), ValueRange{op}, {});
    ASSERT_EQ(apply<CstrBroadcastableOp>(c.pattern, op), "");
    auto passing = dyn_cast<ConstWitnessOp>(user->getOperand(0).getDefiningOp());
    ASSERT_TRUE(passing);
    EXPECT_TRUE(passing.getPassing());
  }
  // With two shapes left the constraint is rebuilt.
  auto op =
      CstrBroadcastableOp::create(builder, loc, TypeRange{witnessType()}, ValueRange{a, e1, b});
  Operation *user = builder.create(loc, builder.getStringAttr("test.use"), ValueRange{op}, {});
  // Dropping `e1` from {a, e1, b} leaves {a, b}, which is still enough for a valid constraint.
  ASSERT_EQ(apply<CstrBroadcastableOp>(3, op), "");
  auto rebuilt = dyn_cast<CstrBroadcastableOp>(user->getOperand(0).getDefiningOp());
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt.getShapes().size(), 2u);
}

} // namespace
