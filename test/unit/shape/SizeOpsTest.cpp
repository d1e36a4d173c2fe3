// The size arithmetic, maximum and minimum, and the size casts through their programming
// interface, where text cannot reach: result-type inference and the test of declared types,
// what each folder itself yields (apart from the framework's trait folds), cast
// compatibility, and the patterns with the reasons they give.
#include "SizeOpsFixture.h"

#include "norq/IR/Verifier.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

#include <limits>

using namespace size_ops_test;

namespace {

// ----- Result types --------------------------------------------------------------------------

TEST_F(SizeOps, ArithmeticInfersASizeWhenAnOperandIsOne) {
  // The table crosses size and index on both sides, so it covers the four pairings; the result
  // stays an index only when neither operand is a size.
  struct Case {
    Type lhs, rhs, result;
  };
  const Case cases[] = {
      {sizeType(), indexType(), sizeType()},
      {indexType(), sizeType(), sizeType()},
      {sizeType(), sizeType(), sizeType()},
      {indexType(), indexType(), indexType()},
  };
  for (const Case &c : cases) {
    // The operands come from unregistered operations, so nothing but their types can steer
    // inference. No result type is passed to create, so getType() shows the inferred one.
    Value lhs = opaque(c.lhs), rhs = opaque(c.rhs);
    EXPECT_EQ(AddOp::create(builder, loc, lhs, rhs).getType(), c.result);
    EXPECT_EQ(MulOp::create(builder, loc, lhs, rhs).getType(), c.result);
    EXPECT_EQ(DivOp::create(builder, loc, lhs, rhs).getType(), c.result);
  }
}

TEST_F(SizeOps, MaxAndMinInferAShapeOnlyForTwoShapes) {
  struct Case {
    Type lhs, rhs, result;
  };
  // The mixed rows give a size in either order: one shape operand is not enough to make the result
  // a shape.
  const Case cases[] = {
      {shapeType(), shapeType(), shapeType()},
      {sizeType(), sizeType(), sizeType()},
      {shapeType(), sizeType(), sizeType()},
      {sizeType(), shapeType(), sizeType()},
  };
  for (const Case &c : cases) {
    Value lhs = opaque(c.lhs), rhs = opaque(c.rhs);
    EXPECT_EQ(MaxOp::create(builder, loc, lhs, rhs).getType(), c.result);
    EXPECT_EQ(MinOp::create(builder, loc, lhs, rhs).getType(), c.result);
  }
  // Verification covers the mixed operand pairs as well, so they are legal operands and not merely
  // inferable. It can succeed because opaque() defines its values by operations; values from
  // blockArgument() would make the module invalid.
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

using CompatibilityFn = bool (*)(TypeRange, TypeRange);

TEST_F(SizeOps, SizeResultsAcceptSizeOrIndexInAnyPairing) {
  // The static hooks share one signature, so a single table of type lists can be run against each
  // of the seven operations.
  const CompatibilityFn hooks[] = {
      &AddOp::isCompatibleReturnTypes,        &MulOp::isCompatibleReturnTypes,
      &DivOp::isCompatibleReturnTypes,        &GetExtentOp::isCompatibleReturnTypes,
      &DimOp::isCompatibleReturnTypes,        &RankOp::isCompatibleReturnTypes,
      &NumElementsOp::isCompatibleReturnTypes};
  struct Case {
    std::vector<Type> inferred, declared;
    bool compatible;
  };
  // Size and index stand in for each other in both directions, but index and i64 do not. The last
  // two rows differ in length, one type against two and none against one, and a hook has to refuse
  // them rather than compare the first entries.
  const Case cases[] = {
      {{indexType()}, {sizeType()}, true},
      {{sizeType()}, {indexType()}, true},
      {{indexType()}, {indexType()}, true},
      {{sizeType()}, {shapeType()}, false},
      {{builder.getI64Type()}, {indexType()}, false},
      {{indexType()}, {indexType(), indexType()}, false},
      {{}, {indexType()}, false},
  };
  for (CompatibilityFn hook : hooks)
    for (const Case &c : cases)
      EXPECT_EQ(hook(c.inferred, c.declared), c.compatible);
}

TEST_F(SizeOps, MaxAndMinAcceptOnlyTheSameKindAsInferred) {
  struct Case {
    std::vector<Type> inferred, declared;
    bool compatible;
  };
  // Unlike the hooks above, these refuse a size for a shape and the reverse. The index row shows
  // that equal types are not sufficient: an index is refused even when both lists name it.
  const Case cases[] = {
      {{shapeType()}, {shapeType()}, true},  {{sizeType()}, {sizeType()}, true},
      {{sizeType()}, {shapeType()}, false},  {{shapeType()}, {sizeType()}, false},
      {{indexType()}, {indexType()}, false}, {{sizeType()}, {sizeType(), sizeType()}, false},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(MaxOp::isCompatibleReturnTypes(c.inferred, c.declared), c.compatible);
    EXPECT_EQ(MinOp::isCompatibleReturnTypes(c.inferred, c.declared), c.compatible);
  }
}

// Inference reads the operands there are: an operation built without them infers a type and
// is then rejected by verification, rather than read outside its operand list.
TEST_F(SizeOps, InferenceWithoutOperandsGivesATypeAndVerificationRejects) {
  // With no operand that is a size, the sum falls back to index; with no pair of shapes, the
  // maximum below falls back to size. These are the same defaults the typed cases reach.
  EXPECT_EQ(AddOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}).getType(),
            indexType());
  EXPECT_EQ(MaxOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}).getType(),
            sizeType());
  EXPECT_EQ(DimOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}).getType(),
            indexType());
  EXPECT_EQ(RankOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}).getType(),
            indexType());
  // The capture starts after the four operations are built, so what it holds comes from
  // verification alone. All four lack operands; the first message names shape.add, which was
  // created first.
  CapturedDiagnostics captured(&context);
  EXPECT_TRUE(failed(verify(module->getOperation())));
  ASSERT_FALSE(captured.get().empty());
  EXPECT_EQ(captured.get().front().str(), "'shape.add' op requires 2 operands, but found 0");
}

TEST_F(SizeOps, TraitsSayWhichArePureAndCommutative) {
  // Two values suffice for all seven operations: the size feeds both sides of the binary ones and
  // size_to_index, while index_to_size needs the index.
  Value a = opaque(sizeType()), i = opaque(indexType());
  struct Case {
    Operation *op;
    bool commutative;
  };
  const Case cases[] = {
      {AddOp::create(builder, loc, a, a), true},
      {MulOp::create(builder, loc, a, a), true},
      {DivOp::create(builder, loc, a, a), false},
      {MaxOp::create(builder, loc, a, a), true},
      {MinOp::create(builder, loc, a, a), true},
      {IndexToSizeOp::create(builder, loc, i), false},
      {SizeToIndexOp::create(builder, loc, a), false},
  };
  for (const Case &c : cases) {
    // The checks below run on the same lines for each operation, so the trace adds the operation's
    // name to a failure.
    SCOPED_TRACE(c.op->getName().getStringRef().str());
    EXPECT_EQ(c.op->hasTrait<OpTrait::IsCommutative>(), c.commutative);
    EXPECT_TRUE(isPure(c.op));
  }
}

// ----- Folders -------------------------------------------------------------------------------

TEST_F(SizeOps, AddFoldsAZeroIndexConstantOnTheRightOnly) {
  Value x = opaque(indexType());
  Value zero = indexConstant(0);
  auto plusZero = AddOp::create(builder, loc, x, zero);
  // The adaptor lists one attribute per operand, in operand order, and a null one means the
  // operand is not a known constant. The answer is the existing value x and not a new constant,
  // hence getValue().
  OpFoldResult folded = plusZero.fold(AddOp::FoldAdaptor({Attribute(), indexAttr(0)}, plusZero));
  EXPECT_EQ(folded.getValue(), x);

  // The zero on the left is left to the commutative fold.
  auto zeroPlus = AddOp::create(builder, loc, zero, x);
  EXPECT_FALSE(zeroPlus.fold(AddOp::FoldAdaptor({indexAttr(0), Attribute()}, zeroPlus)));

  // A size zero is not of a built-in integer type.
  Value s = opaque(sizeType());
  auto plusSizeZero = AddOp::create(builder, loc, s, sizeConstant(0));
  // The adaptor carries the same index zero as for plusZero, so the refusal comes from the size
  // types and not from a missing constant.
  EXPECT_FALSE(plusSizeZero.fold(AddOp::FoldAdaptor({Attribute(), indexAttr(0)}, plusSizeZero)));

  // An index value is no answer for a size result: the rule needs the result's type.
  auto sizeOfIndices = AddOp::create(builder, loc, sizeType(), x, zero);
  EXPECT_FALSE(sizeOfIndices.fold(AddOp::FoldAdaptor({Attribute(), indexAttr(0)}, sizeOfIndices)));
  SmallVector<OpFoldResult, 1> results;
  // The arrow goes through the generic operation's fold, which is given no constants, while the
  // dot above calls the typed folder directly. Both must refuse here, or a size result would be
  // replaced by an index value.
  EXPECT_TRUE(failed(sizeOfIndices->fold(results)));
  // The operation's own fold finds the constant operand itself.
  results.clear();
  ASSERT_TRUE(succeeded(plusZero->fold(results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getValue(), x);
}

TEST_F(SizeOps, ArithmeticFoldsTwoIntegerConstants) {
  enum Kind { Add, Mul, Div };
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    Kind kind;
    Attribute lhs, rhs;
    Attribute expected; // null: no fold
  };
  // A folder that declines returns an empty result, whose attribute is null, so comparing with
  // this null attribute checks that nothing was folded.
  Attribute none;
  // Addition wraps: the largest value plus 1 gives the smallest. Poison on either side of an
  // addition yields poison, but multiplication and division decline it. Constants of different
  // types, index 3 and i64 2, do not fold. Division rounds down, so -7 by 2 is -4 where C++ would
  // give -3, and the smallest value by -1 wraps to itself because its true quotient does not fit
  // in 64 bits. A zero divisor is left unfolded.
  const Case cases[] = {
      {Add, indexAttr(2), indexAttr(3), indexAttr(5)},
      {Add, indexAttr(kMax), indexAttr(1), indexAttr(kMin)},
      {Add, poison(), indexAttr(3), poison()},
      {Add, indexAttr(3), poison(), poison()},
      {Add, indexAttr(3), none, none},
      {Add, indexAttr(3), builder.getI64IntegerAttr(2), none},
      {Mul, indexAttr(6), indexAttr(7), indexAttr(42)},
      {Mul, poison(), indexAttr(7), none},
      {Mul, none, indexAttr(0), none},
      {Div, indexAttr(-7), indexAttr(2), indexAttr(-4)},
      {Div, indexAttr(kMin), indexAttr(-1), indexAttr(kMin)},
      {Div, indexAttr(7), indexAttr(0), none},
      {Div, indexAttr(7), poison(), none},
  };
  // Neither operand has a constant behind it, so a fold can rest only on the attributes handed to
  // the adaptor. That lets the table pair poison, null and mismatched constants freely.
  Value a = opaque(indexType()), b = opaque(indexType());
  for (const Case &c : cases) {
    OpFoldResult folded;
    // The ArrayRef below does not own its elements, so they are kept in a named array that lives
    // until the folder has run.
    Attribute operands[] = {c.lhs, c.rhs};
    ArrayRef<Attribute> constants(operands);
    // Each operation has its own FoldAdaptor type, so the kind has to select a branch instead of a
    // function from the table.
    if (c.kind == Add) {
      auto op = AddOp::create(builder, loc, a, b);
      folded = op.fold(AddOp::FoldAdaptor(constants, op));
    } else if (c.kind == Mul) {
      auto op = MulOp::create(builder, loc, a, b);
      folded = op.fold(MulOp::FoldAdaptor(constants, op));
    } else {
      auto op = DivOp::create(builder, loc, a, b);
      folded = op.fold(DivOp::FoldAdaptor(constants, op));
    }
    EXPECT_EQ(folded.getAttribute(), c.expected) << int(c.kind);
  }
}

TEST_F(SizeOps, MaxAndMinFoldOneValueWithItselfOnly) {
  Value a = opaque(sizeType());
  auto max = MaxOp::create(builder, loc, a, a);
  // Both constants are null, so the fold rests on the two operands being the same value.
  EXPECT_EQ(max.fold(MaxOp::FoldAdaptor({Attribute(), Attribute()}, max)).getValue(), a);
  Value two = sizeConstant(2), three = sizeConstant(3);
  auto min = MinOp::create(builder, loc, two, three);
  // The folder is told both constants, 2 and 3, and still does not compute the minimum 2:
  // differing operands are left alone even when they are known.
  EXPECT_FALSE(min.fold(MinOp::FoldAdaptor({indexAttr(2), indexAttr(3)}, min)));
}

TEST_F(SizeOps, CastsFoldAnyConstantThroughUnchanged) {
  Value i = opaque(indexType()), s = opaque(sizeType());
  auto toSize = IndexToSizeOp::create(builder, loc, i);
  auto toIndex = SizeToIndexOp::create(builder, loc, s);
  // The first element is converted to Attribute because a braced list in a range-based for needs
  // one common type, and indexAttr() returns an IntegerAttr.
  for (Attribute constant : {Attribute(indexAttr(7)), poison()}) {
    // The very same attribute comes back in both directions: a size constant and an index constant
    // share one representation, so 7 needs no conversion and poison passes through.
    EXPECT_EQ(toSize.fold(IndexToSizeOp::FoldAdaptor({constant}, toSize)).getAttribute(), constant);
    EXPECT_EQ(toIndex.fold(SizeToIndexOp::FoldAdaptor({constant}, toIndex)).getAttribute(),
              constant);
  }
  EXPECT_FALSE(toSize.fold(IndexToSizeOp::FoldAdaptor({Attribute()}, toSize)));
  EXPECT_FALSE(toIndex.fold(SizeToIndexOp::FoldAdaptor({Attribute()}, toIndex)));
}

// ----- Casts ---------------------------------------------------------------------------------

TEST_F(SizeOps, SizeToIndexIsACastOfOneSizeOrIndexToAnIndex) {
  struct Case {
    std::vector<Type> inputs, outputs;
    bool compatible;
  };
  // Index to index is accepted, so size_to_index may take an operand that was never a size;
  // RoundTripRulesSayWhyTheyDoNotMatch builds such an operation. The output has to be a single
  // index.
  const Case cases[] = {
      {{sizeType()}, {indexType()}, true},
      {{indexType()}, {indexType()}, true},
      {{indexType()}, {sizeType()}, false},
      {{shapeType()}, {indexType()}, false},
      {{sizeType(), sizeType()}, {indexType()}, false},
      {{sizeType()}, {indexType(), indexType()}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(SizeToIndexOp::areCastCompatible(c.inputs, c.outputs), c.compatible);
}

TEST_F(SizeOps, EachCastRegistersOneRoundTripRule) {
  struct Case {
    void (*add)(RewritePatternSet &, NORQContext *);
    const char *name, *root;
  };
  const Case cases[] = {
      {&IndexToSizeOp::getCanonicalizationPatterns, "SizeToIndexToSizeCanonicalization",
       "shape.index_to_size"},
      {&SizeToIndexOp::getCanonicalizationPatterns, "IndexToSizeToIndexCanonicalization",
       "shape.size_to_index"},
  };
  for (const Case &c : cases) {
    RewritePatternSet set(&context);
    c.add(set, &context);
    // This is an assertion and not an expectation because front() on the next line needs a
    // non-empty list. The exact count also backs the index 0 that the tests below pass to apply().
    ASSERT_EQ(set.getPatterns().size(), 1u);
    const RewritePattern &pattern = *set.getPatterns().front();
    EXPECT_EQ(pattern.getDebugName(), c.name);
    EXPECT_EQ(pattern.getBenefit().getBenefit(), 2u);
    EXPECT_EQ(pattern.getRootKind()->getStringRef(), c.root);
    // The rewrite hands back a value that already exists, so the pattern announces no operation
    // that it would create.
    EXPECT_TRUE(pattern.getGeneratedOps().empty());
  }
}

TEST_F(SizeOps, RoundTripsGiveBackTheOriginalValue) {
  Value s = opaque(sizeType());
  auto toIndex = SizeToIndexOp::create(builder, loc, s);
  auto back = IndexToSizeOp::create(builder, loc, toIndex);
  // The user makes the replacement visible: its operand changes from the result of back to s.
  // After the rewrite the test looks at the user and not at back, which has been replaced.
  Operation *user = builder.create(loc, builder.getStringAttr("test.use"), ValueRange{back});
  EXPECT_EQ(apply<IndexToSizeOp>(0, back), "");
  EXPECT_EQ(user->getOperand(0), s);
  EXPECT_TRUE(toIndex->getBlock()); // the inner conversion stays

  Value i = opaque(indexType());
  auto toSize = IndexToSizeOp::create(builder, loc, i);
  auto backToIndex = SizeToIndexOp::create(builder, loc, toSize);
  user = builder.create(loc, builder.getStringAttr("test.use"), ValueRange{backToIndex});
  EXPECT_EQ(apply<SizeToIndexOp>(0, backToIndex), "");
  EXPECT_EQ(user->getOperand(0), i);
}

TEST_F(SizeOps, RoundTripRulesSayWhyTheyDoNotMatch) {
  // An index taken through size_to_index is no size: silently left alone.
  auto ofIndex = SizeToIndexOp::create(builder, loc, opaque(indexType()));
  auto notASize = IndexToSizeOp::create(builder, fileLoc(1), ofIndex);
  // The operand is defined by a size_to_index, but that operation's own input is an index. Giving
  // it back would put an index where a size is expected, so the pattern declines, and apply()
  // reports "<silent>" because the listener heard no reason.
  EXPECT_EQ(apply<IndexToSizeOp>(0, notASize), "<silent>");

  auto ofArgument = IndexToSizeOp::create(builder, fileLoc(2), blockArgument(indexType()));
  EXPECT_EQ(apply<IndexToSizeOp>(0, ofArgument),
            "There's no operation that defines operand 0 of castedOp0");
  // The reasons are still there after apply() returns, since it clears them only when it starts;
  // this must therefore be read before the next call.
  EXPECT_EQ(listener.reasons.back().first, fileLoc(2));
  auto ofOther = IndexToSizeOp::create(builder, fileLoc(3), opaque(indexType(), fileLoc(4)));
  EXPECT_EQ(apply<IndexToSizeOp>(0, ofOther), "castedOp1 is not ::norq::shape::SizeToIndexOp type");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(4));

  auto sizeOfArgument = SizeToIndexOp::create(builder, fileLoc(5), blockArgument(sizeType()));
  EXPECT_EQ(apply<SizeToIndexOp>(0, sizeOfArgument),
            "There's no operation that defines operand 0 of castedOp0");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(5));
  auto sizeOfOther = SizeToIndexOp::create(builder, fileLoc(6), opaque(sizeType(), fileLoc(7)));
  EXPECT_EQ(apply<SizeToIndexOp>(0, sizeOfOther),
            "castedOp1 is not ::norq::shape::IndexToSizeOp type");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(7));
}

} // namespace
