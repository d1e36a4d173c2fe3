// Concatenation and splitting, values paired with shapes, "shape.debug_print" and "shape.any",
// "shape.meet", "shape.shape_eq" through their programming interface: folders over tables of
// constants, the meet rule and its compatibility test, builders, and the property hooks of
// "shape.meet". What reads best as IR (syntax, diagnostics, canonicalization) is in the
// test/ir/shape files of these operations.
#include "BytecodeLists.h"
#include "ShapeTestFixture.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/InferTypeOpInterface.h"
#include "norq/Interfaces/SideEffectInterfaces.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ShapeTestFixture;

namespace {

// Marks an extent that is not known until run time. Tensors made with it can have any length,
// while a number such as 3 is fixed in the type.
constexpr int64_t kDyn = ShapedType::kDynamic;

class MiscShapeOps : public ShapeTestFixture {
protected:
  // The tables below pass a poison attribute where a folder expects a shape or an index. Loading
  // its dialect here lets that attribute be made in this context.
  MiscShapeOps() { context.getOrLoadDialect<ub::UBDialect>(); }
  /// Folds `op` with the given operand constants; the attributes it gives, or nothing when it
  /// does not fold.
  std::optional<std::vector<Attribute>> fold(Operation *op, ArrayRef<Attribute> constants) {
    // Room for two results inline, which is what "shape.split_at" gives; a longer list would still
    // work.
    SmallVector<OpFoldResult, 2> results;
    // A fold that fails gives no list at all, so callers can tell "does not fold" from "folds to
    // these constants".
    if (failed(op->fold(constants, results)))
      return std::nullopt;
    std::vector<Attribute> attrs;
    // A fold may also give an existing value instead of a constant. That is recorded as a null
    // attribute, which keeps the positions of the results and does not match an expected constant.
    for (OpFoldResult result : results)
      attrs.push_back(result.isAttribute() ? result.getAttribute() : Attribute());
    return attrs;
  }
};

// ----- shape.concat and shape.split_at ----------------------------------------------------

TEST_F(MiscShapeOps, ConcatFoldsTwoConstantExtentLists) {
  // One operation serves all the rows. The folder gets its constants from the list passed to it,
  // and the operands are block arguments, which have no constant of their own.
  auto concat = ConcatOp::create(builder, loc, shapeType(), blockArgument(extentTensor(kDyn)),
                                 blockArgument(shapeType()));
  Attribute poison = ub::PoisonAttr::get(&context);
  // A null attribute stands for an operand whose constant is unknown. In `folded`, no value means
  // that the fold must fail, while a present but empty list means a fold to the shape of rank
  // zero.
  struct Case {
    Attribute lhs, rhs;
    std::optional<std::vector<int64_t>> folded;
  };
  // The extents of the left operand come first: {2, 3} with {4} gives {2, 3, 4}. The last four
  // rows lack a usable constant on one side, and one good side is not enough.
  const Case cases[] = {
      {extents({2, 3}), extents({4}), {{2, 3, 4}}},
      {extents({}), extents({}), {{}}},
      {extents({}), extents({7}), {{7}}},
      // A splat gives its value once per element.
      {DenseElementsAttr::get(extentTensor(2), ArrayRef<int64_t>{5}), extents({1}), {{5, 5, 1}}},
      {extents({2}), Attribute(), std::nullopt},
      {Attribute(), extents({2}), std::nullopt},
      {poison, extents({2}), std::nullopt},
      {extents({2}), builder.getIndexAttr(2), std::nullopt},
  };
  for (const Case &c : cases) {
    std::optional<std::vector<Attribute>> folded = fold(concat, {c.lhs, c.rhs});
    // Presence is compared first, and a mismatch ends the test, so the comparison of contents
    // below only runs for a row that folded as expected.
    ASSERT_EQ(folded.has_value(), c.folded.has_value());
    if (c.folded) {
      // Attributes are unique within a context, so the list built here equals the folded one when
      // the type and the extents agree, though the two were made separately.
      EXPECT_EQ(folded, std::vector<Attribute>{extents(*c.folded)});
    }
  }
}

// A negative point counts from the end: with three extents, -1 means 3 - 1 = 2 and gives {2, 3}
// and {4}. The points from -3 to 3 fold, and both ends of that range leave one part empty.
TEST_F(MiscShapeOps, SplitAtFoldsAtEveryPointWithinTheRank) {
  auto split = SplitAtOp::create(builder, loc, shapeType(), shapeType(), blockArgument(shapeType()),
                                 blockArgument(indexType()));
  // The pair holds the head and then the tail, in the order of the results. No value means that
  // the point lies outside the shape.
  struct Case {
    int64_t point;
    std::optional<std::pair<std::vector<int64_t>, std::vector<int64_t>>> folded;
  };
  // With rank 3, the points 4 and -4 are the first ones out of range on either side. The two
  // 64-bit limits are there because adding the rank to the largest value, or negating the
  // smallest, would overflow.
  const Case cases[] = {
      {0, {{{}, {2, 3, 4}}}}, {1, {{{2}, {3, 4}}}},      {3, {{{2, 3, 4}, {}}}},
      {-1, {{{2, 3}, {4}}}},  {-3, {{{}, {2, 3, 4}}}},   {4, std::nullopt},
      {-4, std::nullopt},     {INT64_MIN, std::nullopt}, {INT64_MAX, std::nullopt},
  };
  for (const Case &c : cases) {
    // The shape stays {2, 3, 4} throughout and only the point changes, so the point alone
    // identifies a failing row in the messages below.
    std::optional<std::vector<Attribute>> folded =
        fold(split, {extents({2, 3, 4}), builder.getIndexAttr(c.point)});
    ASSERT_EQ(folded.has_value(), c.folded.has_value()) << c.point;
    if (c.folded) {
      EXPECT_EQ(folded,
                (std::vector<Attribute>{extents(c.folded->first), extents(c.folded->second)}))
          << c.point;
    }
  }
  // Each constant must be of the kind expected; without both there is no fold.
  Attribute poison = ub::PoisonAttr::get(&context);
  // In each of these four calls one operand has a usable constant and the other has a poison or
  // nothing, so it is the other one that prevents the fold.
  EXPECT_FALSE(fold(split, {poison, builder.getIndexAttr(1)}));
  EXPECT_FALSE(fold(split, {extents({2}), poison}));
  EXPECT_FALSE(fold(split, {extents({2}), Attribute()}));
  EXPECT_FALSE(fold(split, {Attribute(), builder.getIndexAttr(0)}));
  // An empty shape splits at 0 only.
  EXPECT_EQ(fold(split, {extents({}), builder.getIndexAttr(0)}),
            (std::vector<Attribute>{extents({}), extents({})}));
  // With rank 0 the lowest and the highest point are both 0, so 1 is already past the end.
  EXPECT_FALSE(fold(split, {extents({}), builder.getIndexAttr(1)}));
}

TEST_F(MiscShapeOps, SplitAtBuildersKeepTheGivenTypes) {
  Value shape = blockArgument(extentTensor(kDyn)), point = blockArgument(sizeType());
  // The head is an extent tensor of length 1 and the tail a shape. The builder infers neither of
  // them, and the verifier accepts the mixture further down.
  auto typed = SplitAtOp::create(builder, loc, extentTensor(1), shapeType(), shape, point);
  EXPECT_EQ(typed.getHead().getType(), extentTensor(1));
  EXPECT_EQ(typed.getTail().getType(), shapeType());
  EXPECT_EQ(typed.getOperand(), shape);
  EXPECT_EQ(typed.getIndex(), point);
  // This form takes the result types as one list, head first, and so needs two of them.
  auto range = SplitAtOp::create(builder, loc, TypeRange{shapeType(), shapeType()}, shape, point);
  EXPECT_EQ(range->getNumResults(), 2u);
  // Building an operation does not verify it, so the check is a separate step.
  EXPECT_TRUE(succeeded(verify(typed)));
  EXPECT_TRUE(succeeded(verify(range)));
}

// ----- shape.with_shape and shape.value_of -------------------------------------------------

TEST_F(MiscShapeOps, WithShapeInfersAValueShapeWhateverItsOperands) {
  Value tensor = blockArgument(RankedTensorType::get({kDyn}, builder.getF32Type()));
  Value shape = blockArgument(shapeType());
  // No result type is passed here: the builder asks the inference of the operation for it.
  auto inferred = WithOp::create(builder, loc, tensor, shape);
  EXPECT_TRUE(isa<ValueShapeType>(inferred.getType()));
  EXPECT_EQ(inferred.getValue(), tensor);
  EXPECT_EQ(inferred.getShape(), shape);
  // The first operand is now itself a value shape and the second an extent tensor, yet the
  // inferred type is the same as for a tensor and a shape.
  auto generic = WithOp::create(builder, loc, ValueRange{inferred, blockArgument(extentTensor(3))});
  EXPECT_TRUE(isa<ValueShapeType>(generic.getType()));
  EXPECT_TRUE(succeeded(verify(generic)));

  // Here the result type must be given, since this operation does not infer it. An unranked tensor
  // is accepted although the value began as a ranked one.
  auto value = ValueOfOp::create(builder, loc, UnrankedTensorType::get(builder.getF32Type()),
                                 generic.getResult());
  EXPECT_TRUE(isa<UnrankedTensorType>(value.getType()));
  EXPECT_TRUE(succeeded(verify(value)));
  // Neither operation folds.
  EXPECT_FALSE(fold(inferred, {Attribute(), extents({1})}));
  EXPECT_FALSE(fold(value, {Attribute()}));
}

// ----- shape.debug_print --------------------------------------------------------------------

TEST_F(MiscShapeOps, DebugPrintRelatesNoTypesAndDeclaresNoEffects) {
  // The operand is a size and the result a shape, a pair that an operation with related types
  // would reject.
  auto print = DebugPrintOp::create(builder, loc, shapeType(), blockArgument(sizeType()));
  EXPECT_TRUE(succeeded(verify(print)));
  // Lacking these interfaces is not the same as having no effects. A pass that asks gets no
  // answer, so it cannot treat the print as pure.
  EXPECT_FALSE(isa<MemoryEffectOpInterface>(print.getOperation()));
  EXPECT_FALSE(isa<ConditionallySpeculatable>(print.getOperation()));
  // Even a constant operand does not fold the operation away, so the print stays in the program.
  EXPECT_FALSE(fold(print, {extents({1})}));
  // The parsed generic form must carry an empty properties dictionary, if any.
  DebugPrintOp::Properties none;
  // The hooks take a callable that starts a diagnostic. The qualified name is needed, as a plain
  // `emitError` inside this initializer would mean the variable being declared.
  auto emitError = [&] { return norq::emitError(loc); };
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(succeeded(DebugPrintOp::setPropertiesFromParsedAttr(
                  none, builder.getDictionaryAttr({}), emitError)));
            }),
            "");
  // The keys are given as b and then a, but a dictionary keeps its entries sorted by name. That is
  // why the message below names 'a'.
  DictionaryAttr keyed =
      builder.getDictionaryAttr({builder.getNamedAttr("b", builder.getUnitAttr()),
                                 builder.getNamedAttr("a", builder.getUnitAttr())});
  EXPECT_EQ(firstMessage(
                [&] { (void)DebugPrintOp::setPropertiesFromParsedAttr(none, keyed, emitError); }),
            "unknown key 'a' when parsing properties dictionary");
  // The same dictionary passes here: unknown keys are reported by the conversion for parsed text
  // and not by this one.
  EXPECT_TRUE(succeeded(DebugPrintOp::setPropertiesFromAttr(none, keyed, emitError)));
  // The registration holds no record to set, whatever the dictionary.
  OperationName name = print->getName();
  // Even the empty dictionary, which the class hook accepted above, fails through the registered
  // name, because there is no storage to write to.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(name.getImpl()->setPropertiesFromAttr(
                  name, PropertyRef(), builder.getDictionaryAttr({}), emitError)));
            }),
            "this operation has empty properties");
}

// ----- shape.any ----------------------------------------------------------------------------

TEST_F(MiscShapeOps, AnyFoldsToTheConstantOfItsLastOperand) {
  Value a = blockArgument(shapeType()), b = blockArgument(extentTensor(2));
  // The same value may appear more than once among the operands. Here `a` is both the first and
  // the last.
  auto any = AnyOp::create(builder, loc, shapeType(), ValueRange{a, b, a});
  // The list has one entry per operand, in order. The first two are unknown, which does not stop
  // the fold.
  Attribute last[] = {Attribute(), Attribute(), extents({1, 2})};
  EXPECT_EQ(any.fold(AnyOp::FoldAdaptor(last, any)).getAttribute(), extents({1, 2}));
  // The other constants are not looked at.
  Attribute first[] = {extents({1, 2}), Attribute(), Attribute()};
  // The first operand is known here, but the last is not, so nothing is folded.
  EXPECT_FALSE(any.fold(AnyOp::FoldAdaptor(first, any)));

  // Without operands there is no last constant to take. The operation is still valid, and its
  // folder must cope with an empty list.
  auto empty = AnyOp::create(builder, loc, shapeType(), ValueRange{});
  EXPECT_TRUE(succeeded(verify(empty)));
  EXPECT_FALSE(empty.fold(AnyOp::FoldAdaptor(ArrayRef<Attribute>{}, empty)));
}

// ----- shape.meet ---------------------------------------------------------------------------

TEST_F(MiscShapeOps, MeetRuleInfersTheCommonKind) {
  struct Case {
    Type lhs, rhs;
    Type inferred;       // null when inference fails
    const char *message; // what it reports then
  };
  // A static tensor of rank two, so not an extent tensor. Its first extent is 2, which agrees with
  // an extent tensor of length 2 in the rows below.
  Type sized = RankedTensorType::get({2, 3}, indexType());
  // The more general type wins from either side: size over index, shape over extent tensor,
  // dynamic length over a static one. Thus lengths 3 and dynamic give dynamic, 3 and 3 stay 3, and
  // 2 and 3 have no common type.
  const Case cases[] = {
      {sizeType(), indexType(), sizeType(), ""},
      {indexType(), sizeType(), sizeType(), ""},
      {indexType(), indexType(), indexType(), ""},
      {sizeType(), sizeType(), sizeType(), ""},
      {shapeType(), extentTensor(kDyn), shapeType(), ""},
      {extentTensor(3), shapeType(), shapeType(), ""},
      {extentTensor(kDyn), extentTensor(3), extentTensor(kDyn), ""},
      {extentTensor(3), extentTensor(kDyn), extentTensor(kDyn), ""},
      {extentTensor(3), extentTensor(3), extentTensor(3), ""},
      // Beside an extent tensor, only the first extent of another ranked tensor counts; a
      // type that is none of the four kinds leaves the other one in place.
      {sized, extentTensor(2), extentTensor(2), ""},
      {extentTensor(2), sized, extentTensor(2), ""},
      {builder.getF32Type(), sized, builder.getF32Type(), ""},
      {extentTensor(2), extentTensor(3), Type(), "unequal shape cardinality"},
      {shapeType(), indexType(), Type(), "requires all sizes or shapes"},
      {indexType(), shapeType(), Type(), "requires all sizes or shapes"},
      {sizeType(), extentTensor(kDyn), Type(), "requires all sizes or shapes"},
      {extentTensor(kDyn), indexType(), Type(), "requires all sizes or shapes"},
      {indexType(), extentTensor(kDyn), Type(), "requires all sizes or shapes"},
      {RankedTensorType::get({}, indexType()), extentTensor(2), Type(),
       "requires all sizes or shapes"},
  };
  for (const Case &c : cases) {
    SmallVector<Type, 1> inferred;
    // The rule takes values and not types, so each type of the row is carried by a block argument.
    // The array has a name because the range below is just a view of it and must not outlive it.
    Value values[] = {blockArgument(c.lhs), blockArgument(c.rhs)};
    ValueRange operands(values);
    std::string message = firstMessage([&] {
      // The rule is a static function and can run before any operation exists. It gets no
      // attributes, properties or regions here, so the result rests on the operands alone.
      EXPECT_EQ(succeeded(MeetOp::inferReturnTypes(&context, loc, operands, DictionaryAttr(),
                                                   PropertyRef(), RegionRange(), inferred)),
                bool(c.inferred));
    });
    EXPECT_EQ(message, c.message);
    if (c.inferred) {
      // The size is checked with an assertion because the next line reads the first element.
      ASSERT_EQ(inferred.size(), 1u);
      EXPECT_EQ(inferred[0], c.inferred);
    }
  }
  // Without a location the rule fails silently; without operands it fails at once.
  SmallVector<Type, 1> inferred;
  // One capture covers both calls. The first uses an index and a shape, a pair that reports a
  // message in the table when a location is given. The second has a location and must still stay
  // silent.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(MeetOp::inferReturnTypes(
                  &context, std::nullopt,
                  ValueRange{blockArgument(indexType()), blockArgument(shapeType())},
                  DictionaryAttr(), PropertyRef(), RegionRange(), inferred)));
              EXPECT_TRUE(
                  failed(MeetOp::inferReturnTypes(&context, loc, ValueRange{}, DictionaryAttr(),
                                                  PropertyRef(), RegionRange(), inferred)));
            }),
            "");
}

TEST_F(MiscShapeOps, MeetAcceptsDeclaredTypesOfTheSameKind) {
  // Both sides are lists because the hook compares all the results of an operation at once.
  struct Case {
    std::vector<Type> inferred, declared;
    bool compatible;
  };
  Type anyTensor = UnrankedTensorType::get(builder.getF32Type());
  // There are two families, sizes with indices and shapes with tensors, and a pair from different
  // families fails. Within the second, static lengths must agree, so 2 against 3 fails. Each list
  // must hold exactly one type: two equal types on both sides fail, and so do two empty lists.
  const Case cases[] = {
      {{sizeType()}, {indexType()}, true},
      {{indexType()}, {sizeType()}, true},
      {{shapeType()}, {extentTensor(kDyn)}, true},
      {{extentTensor(3)}, {shapeType()}, true},
      // Any tensor passes this test beside a shape; the result check rejects it later.
      {{shapeType()}, {anyTensor}, true},
      {{extentTensor(kDyn)}, {extentTensor(3)}, true},
      {{extentTensor(2)}, {extentTensor(3)}, false},
      {{extentTensor(2)}, {indexType()}, false},
      {{sizeType()}, {shapeType()}, false},
      {{indexType()}, {extentTensor(kDyn)}, false},
      {{sizeType()}, {sizeType()}, true},
      {{sizeType(), sizeType()}, {sizeType(), sizeType()}, false},
      {{sizeType()}, {sizeType(), sizeType(), sizeType()}, false},
      {{shapeType(), shapeType(), shapeType()}, {shapeType()}, false},
      {{}, {}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MeetOp::isCompatibleReturnTypes(c.inferred, c.declared), c.compatible);
}

TEST_F(MiscShapeOps, MeetPropertyAccessorsAndConversions) {
  // A size and an index meet in a size, which is the type inferred for this operation.
  auto meet = MeetOp::create(builder, loc, blockArgument(sizeType()), blockArgument(indexType()),
                             builder.getStringAttr("sizes differ"));
  EXPECT_EQ(meet.getType(), sizeType());
  EXPECT_EQ(meet.getError(), std::optional<StringRef>("sizes differ"));
  // Clearing the text removes the attribute itself: afterwards both the attribute getter and the
  // text getter report absence.
  meet.setError(std::nullopt);
  EXPECT_FALSE(meet.getErrorAttr());
  EXPECT_FALSE(meet.getError());
  // The setter for plain text makes the string attribute, which the next check compares with one
  // made by the builder.
  meet.setError(StringRef("again"));
  EXPECT_EQ(meet.getErrorAttr(), builder.getStringAttr("again"));
  ASSERT_EQ(MeetOp::getAttributeNames().size(), 1u);
  EXPECT_EQ(MeetOp::getAttributeNames()[0], "error");

  // The hooks below work on a separate record, so `meet` keeps the error "again" for the bytecode
  // check at the end.
  MeetOp::Properties properties;
  auto emitError = [&] { return norq::emitError(loc); };
  // An index attribute under the right name, to reach the check of the attribute's class and not
  // that of its key.
  DictionaryAttr wrong =
      builder.getDictionaryAttr({builder.getNamedAttr("error", builder.getIndexAttr(3))});
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(MeetOp::setPropertiesFromAttr(properties, wrong, emitError)));
            }),
            "Invalid attribute `error` in property conversion: 3 : index");
  MeetOp::setInherentAttr(properties, "error", builder.getStringAttr("x"));
  EXPECT_EQ(properties.error, builder.getStringAttr("x"));
  // Unlike the conversion above, this setter reports nothing for a wrong class. It leaves the
  // property null, and the "x" stored before is gone.
  MeetOp::setInherentAttr(properties, "error", builder.getIndexAttr(3));
  EXPECT_FALSE(properties.error);
  // A record with nothing set gives a null attribute, not an empty dictionary, so callers must
  // test for null.
  EXPECT_FALSE(MeetOp::getPropertiesAsAttr(&context, properties));

  // The record is one optional attribute in bytecode.
  expectErrorRecordInBytecode(meet, builder.getStringAttr("again"));
}

TEST_F(MiscShapeOps, MeetBuildersInferOrTakeTheResultType) {
  Value dynamic = blockArgument(extentTensor(kDyn)), three = blockArgument(extentTensor(3));
  // The null string attribute means that no error text is given. The static length 3 beside a
  // dynamic one yields the dynamic type.
  auto inferred = MeetOp::create(builder, loc, three, dynamic, StringAttr());
  EXPECT_EQ(inferred.getType(), extentTensor(kDyn));
  EXPECT_FALSE(inferred.getErrorAttr());
  // The given type is kept although the rule would infer a dynamic extent tensor. The verifier
  // accepts it below because a shape and an extent tensor are compatible.
  auto typed = MeetOp::create(builder, loc, shapeType(), three, dynamic, StringAttr());
  EXPECT_EQ(typed.getType(), shapeType());
  NamedAttribute error = builder.getNamedAttr("error", builder.getStringAttr("e"));
  // The general form takes a list of named attributes. The entry "error" ends up in the property,
  // where the typed getter finds it.
  auto generic =
      MeetOp::create(builder, loc, ValueRange{three, three}, ArrayRef<NamedAttribute>{error});
  EXPECT_EQ(generic.getType(), extentTensor(3));
  EXPECT_EQ(generic.getError(), std::optional<StringRef>("e"));
  for (MeetOp op : {inferred, typed, generic})
    EXPECT_TRUE(succeeded(verify(op)));
}

// Every operation here but "shape.meet" is pure; "shape.meet" tells nothing about its
// effects. Only "shape.with_shape", "shape.meet" and "shape.shape_eq" infer their result.
TEST_F(MiscShapeOps, EffectsAndInferenceFollowEachTraitList) {
  Value shape = blockArgument(shapeType()), size = blockArgument(sizeType());
  Value tensor = blockArgument(RankedTensorType::get({kDyn}, builder.getF32Type()));
  // Kept in a variable because it is a row of the table and also the operand of "shape.value_of".
  auto with = WithOp::create(builder, loc, tensor, shape);
  struct Case {
    Operation *op;
    bool pure, infers;
  };
  const Case cases[] = {
      {ConcatOp::create(builder, loc, shapeType(), shape, shape), true, false},
      {SplitAtOp::create(builder, loc, shapeType(), shapeType(), shape, size), true, false},
      {with, true, true},
      {ValueOfOp::create(builder, loc, tensor.getType(), with), true, false},
      {AnyOp::create(builder, loc, shapeType(), ValueRange{shape}), true, false},
      {MeetOp::create(builder, loc, shape, shape, StringAttr()), false, true},
      {ShapeEqOp::create(builder, loc, shape, shape), true, true},
  };
  // Purity needs both interfaces, one for memory effects and one for speculation, so a single
  // column of the table serves the three checks.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op->getName().getStringRef().str());
    EXPECT_EQ(isPure(c.op), c.pure);
    EXPECT_EQ(isa<MemoryEffectOpInterface>(c.op), c.pure);
    EXPECT_EQ(isa<ConditionallySpeculatable>(c.op), c.pure);
    EXPECT_EQ(isa<InferTypeOpInterface>(c.op), c.infers);
    EXPECT_TRUE(succeeded(verify(c.op)));
  }
}

using MiscShapeOpsDeathTest = MiscShapeOps;

// The suite name ends in DeathTest, and gtest runs such suites before the others. The alias gives
// that name to the same fixture.
TEST_F(MiscShapeOpsDeathTest, MeetBuildersStopWhenTheRuleFails) {
  Value two = blockArgument(extentTensor(2)), three = blockArgument(extentTensor(3));
  // The rule's message comes first, at the state's location.
  EXPECT_DEATH(MeetOp::create(builder, loc, two, three, StringAttr()),
               "unequal shape cardinality.*Failed to infer result type\\(s\\):");
  // This form takes lists and fails on a different clause of the rule, an index beside a shape.
  // Its final message ends in a full stop, where the form above ends in a colon.
  EXPECT_DEATH(MeetOp::create(builder, loc,
                              ValueRange{blockArgument(indexType()), blockArgument(shapeType())},
                              ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
  // The key is right but the attribute is an index, not a string. As the result type is given in
  // the call, no inference is needed to get there.
  NamedAttribute wrong = builder.getNamedAttr("error", builder.getIndexAttr(1));
  EXPECT_DEATH(MeetOp::create(builder, loc, TypeRange{indexType()}, ValueRange{two, two},
                              ArrayRef<NamedAttribute>{wrong}),
               "Property conversion failed\\.");
}

// ----- shape.shape_eq -----------------------------------------------------------------------

TEST_F(MiscShapeOps, ShapeEqFoldsWhenEveryOperandIsConstant) {
  Attribute a = extents({1, 2}), b = extents({2, 1}), none;
  Attribute poison = ub::PoisonAttr::get(&context);
  struct Case {
    std::vector<Attribute> constants;
    std::optional<bool> folded;
  };
  const Case cases[] = {
      {{}, true},
      {{a}, true},
      {{none}, std::nullopt},
      {{a, a}, true},
      {{a, b}, false},
      {{a, a, a}, true},
      // A missing constant ends the fold, even once the answer is known.
      {{a, b, none}, std::nullopt},
      {{none, a}, std::nullopt},
      {{a, none, b}, std::nullopt},
      // A constant that is no list of extents (a poison) gives no fold, even two alike.
      {{a, poison}, std::nullopt},
      {{poison, poison}, std::nullopt},
      {{poison}, std::nullopt},
  };
  for (const Case &c : cases) {
    SmallVector<Value, 3> operands;
    for (size_t i = 0; i < c.constants.size(); ++i)
      operands.push_back(blockArgument(i % 2 ? shapeType() : Type(extentTensor(2))));
    auto eq = ShapeEqOp::create(builder, loc, ValueRange(operands), ArrayRef<NamedAttribute>{});
    OpFoldResult result = eq.fold(ShapeEqOp::FoldAdaptor(c.constants, eq));
    ASSERT_EQ(bool(result), c.folded.has_value()) << c.constants.size();
    if (c.folded) {
      EXPECT_EQ(result.getAttribute(), builder.getBoolAttr(*c.folded));
    }
  }
}

TEST_F(MiscShapeOps, ShapeEqOfTwoValuesIsAnI1) {
  Value a = blockArgument(shapeType()), b = blockArgument(extentTensor(kDyn));
  // The form for two values puts both into the one variadic group, in the order given, and infers
  // the result type.
  auto eq = ShapeEqOp::create(builder, loc, a, b);
  EXPECT_EQ(eq.getType(), builder.getI1Type());
  EXPECT_EQ(eq.getShapes().size(), 2u);
  EXPECT_EQ(eq.getShapes()[1], b);
  EXPECT_EQ(eq.getShapesMutable().size(), 2u);
  EXPECT_TRUE(succeeded(verify(eq)));
}

} // namespace
