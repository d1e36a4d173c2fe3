// The shape operations through their programming interface, where text cannot reach: the
// extents getShapeVec reads, result-type inference and the test of declared types of
// "shape.shape_of", the cast test of "shape.to_extent_tensor", folds whose results no
// constant can hold, builders, the pattern lists and the reasons patterns give.
#include "shape/ShapeOps.h"
#include "BytecodeLists.h"
#include "ShapeTestFixture.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/PatternMatch.h"
#include "norq/IR/Verifier.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ShapeTestFixture;

namespace {

constexpr int64_t kDyn = ShapedType::kDynamic;

class ShapeOps : public ShapeTestFixture {
protected:
  // Lets tests create operations of dialects that are not loaded, such as "test.use" below.
  ShapeOps() { context.allowUnregisteredDialects(); }
  // A null element type selects f32, which makes the result unfit as an extent tensor unless index
  // is passed explicitly.
  RankedTensorType tensor(ArrayRef<int64_t> shape, Type element = {}) {
    return RankedTensorType::get(shape, element ? element : builder.getF32Type());
  }
  Type unranked(Type element = {}) {
    return UnrankedTensorType::get(element ? element : builder.getF32Type());
  }
};

// ----- getShapeVec ---------------------------------------------------------------------------

TEST_F(ShapeOps, GetShapeVecReadsShapesOfRankedValuesAndConstants) {
  struct Case {
    const char *what;
    Value input;
    std::optional<std::vector<int64_t>> extents; // none: the read fails
  };
  // No result type is given, so the builder infers it from the argument.
  auto shapeOf = [&](Type type) { return ShapeOfOp::create(builder, loc, opaque(type)); };
  Value valueShape = ShapeOfOp::create(builder, loc, ShapeType::get(&context),
                                       opaque(ValueShapeType::get(&context)));
  // Fewer values than elements are allowed when there is just one: it then fills the whole tensor.
  auto constant = [&](Type type, ArrayRef<int64_t> values) -> Value {
    return arith::ConstantOp::create(
        builder, loc, DenseIntElementsAttr::get(zeth::cast<ShapedType>(type), values));
  };
  // A dynamic extent is no failure; it is read as the dynamic marker. Rank 0 succeeds with no
  // extents, which differs from the unranked tensor, where the read fails. The single 5 in a
  // tensor<3xindex> is read as three extents. The i32 constant is refused for its element type
  // although its values are known.
  const Case cases[] = {
      {"shape of a ranked tensor", shapeOf(tensor({2, kDyn, 4})), std::vector<int64_t>{2, kDyn, 4}},
      {"shape of a rank-0 tensor", shapeOf(tensor({})), std::vector<int64_t>{}},
      {"shape of an unranked tensor", shapeOf(unranked()), std::nullopt},
      {"shape of a value shape", valueShape, std::nullopt},
      {"constant shape",
       ConstShapeOp::create(builder, loc, ShapeType::get(&context),
                            builder.getIndexTensorAttr({1, 2})),
       std::vector<int64_t>{1, 2}},
      {"splat index constant", constant(extentTensor(3), {5}), std::vector<int64_t>{5, 5, 5}},
      {"i32 constant", constant(tensor({2}, builder.getI32Type()), {1, 2}), std::nullopt},
      {"block argument", blockArgument(extentTensor(2)), std::nullopt},
      {"other operation", opaque(extentTensor(2)), std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // What the vector held before stays in front.
    SmallVector<int64_t> extents{7};
    LogicalResult result = getShapeVec(c.input, extents);
    // A read of {2, ?, 4} has to give {7, 2, ?, 4}. After a failed read the vector must still be
    // {7}, with no extents half written.
    std::vector<int64_t> expected{7};
    if (c.extents)
      expected.insert(expected.end(), c.extents->begin(), c.extents->end());
    EXPECT_EQ(succeeded(result), c.extents.has_value());
    EXPECT_EQ(std::vector<int64_t>(extents.begin(), extents.end()), expected);
  }
}

// ----- shape.shape_of ------------------------------------------------------------------------

TEST_F(ShapeOps, ShapeOfInfersFromTheArgument) {
  // The rank of the argument becomes the extent of the inferred tensor: 2x3 gives tensor<2xindex>
  // and rank 0 gives tensor<0xindex>. Without a known rank the extent is dynamic. A vector counts
  // as shaped too, and a value shape gives the shape type instead of a tensor.
  const std::pair<Type, Type> cases[] = {
      {tensor({2, 3}), extentTensor(2)},
      {unranked(), extentTensor(kDyn)},
      {tensor({}), extentTensor(0)},
      {VectorType::get({4}, builder.getF32Type()), extentTensor(1)},
      {ValueShapeType::get(&context), ShapeType::get(&context)},
  };
  // Inference is reached in three ways that must agree: the builder that takes the argument, the
  // generic builder that takes a list of operands, and the static method that takes an adaptor.
  for (const auto &[argType, inferred] : cases) {
    auto op = ShapeOfOp::create(builder, loc, opaque(argType));
    EXPECT_EQ(op.getType(), inferred);
    auto generic =
        ShapeOfOp::create(builder, loc, ValueRange{op.getArg()}, ArrayRef<NamedAttribute>{});
    EXPECT_EQ(generic.getType(), inferred);
    // The adaptor form appends after what the list already holds.
    SmallVector<Type> types{builder.getIndexType()};
    ASSERT_TRUE(succeeded(ShapeOfOp::inferReturnTypes(&context, loc, ShapeOfOpAdaptor(op), types)));
    EXPECT_EQ(std::vector<Type>(types.begin(), types.end()),
              (std::vector<Type>{builder.getIndexType(), inferred}));
  }
  // Verifies the operations of all cases together, so the inferred types also have to satisfy the
  // verifier.
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

using ShapeOpsDeathTest = ShapeOps;

// The builders have no way to return a failure, so they end the process when an i32 argument
// yields no result type. The two messages differ in their last character, a colon or a full stop,
// which tells the two builders apart. GoogleTest runs suites whose names end in DeathTest before
// the others, hence the alias of the fixture.
TEST_F(ShapeOpsDeathTest, ShapeOfInferenceOfAnArgumentWithoutShapeStops) {
  Value scalar = opaque(builder.getI32Type());
  EXPECT_DEATH(ShapeOfOp::create(builder, loc, scalar), "Failed to infer result type\\(s\\):");
  EXPECT_DEATH(ShapeOfOp::create(builder, loc, ValueRange{scalar}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
}

TEST_F(ShapeOps, ShapeOfAcceptsCompatibleDeclaredTypes) {
  Type shape = ShapeType::get(&context);
  struct Case {
    std::vector<Type> inferred, declared;
    bool compatible;
  };
  // Two extent tensors agree when their extents are equal or one of them is dynamic, so 2 against
  // 3 fails. The shape type and an extent tensor are accepted for each other in both directions.
  // The lists must hold one type each: two against two is refused even though the pairs are
  // identical.
  const Case cases[] = {
      {{extentTensor(2)}, {extentTensor(2)}, true},
      {{extentTensor(2)}, {extentTensor(kDyn)}, true},
      {{extentTensor(kDyn)}, {extentTensor(3)}, true},
      {{extentTensor(2)}, {extentTensor(3)}, false},
      {{extentTensor(2)}, {shape}, true},
      // The value-shape case: accepted here, rejected by the error-propagation rule.
      {{shape}, {extentTensor(kDyn)}, true},
      {{extentTensor(2)}, {builder.getIndexType()}, false},
      {{extentTensor(2)}, {}, false},
      {{extentTensor(2), extentTensor(2)}, {extentTensor(2), extentTensor(2)}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ShapeOfOp::isCompatibleReturnTypes(c.inferred, c.declared), c.compatible)
        << c.inferred.size() << " inferred, " << c.declared.size() << " declared";
}

// The order matters to the tests below, which choose a pattern by its position: 1 is the reshape
// pattern and 2 the extract pattern.
TEST_F(ShapeOps, ShapeOfRegistersItsPatternsInOrder) {
  RewritePatternSet set(&context);
  ShapeOfOp::getCanonicalizationPatterns(set, &context);
  // The root is the operation a pattern starts from, and it need not be the one that registers it:
  // two of these start from tensor operations that use the result of "shape.shape_of".
  const std::tuple<const char *, const char *, unsigned> expected[] = {
      {"ShapeOfCastExtentTensor", "tensor.cast", 1},
      {"ShapeOfFromReshape", "shape.shape_of", 1},
      {"ExtractFromShapeOfExtentTensor", "tensor.extract", 2},
      {"ShapeOfOpToConstShapeOp", "shape.shape_of", 1},
  };
  ASSERT_EQ(set.size(), std::size(expected));
  for (size_t i = 0; i < set.size(); ++i) {
    const RewritePattern &pattern = *set.getPatterns()[i];
    const auto &[name, root, benefit] = expected[i];
    // Searches for the name as a part of the debug name, so a namespace in front of it does not
    // matter.
    EXPECT_NE(pattern.getDebugName().find(name), StringRef::npos) << pattern.getDebugName().str();
    EXPECT_EQ(pattern.getRootKind()->getStringRef(), root);
    EXPECT_EQ(pattern.getBenefit().getBenefit(), benefit);
  }
  // The extract pattern has to declare the one operation it creates.
  ASSERT_EQ(set.getPatterns()[2]->getGeneratedOps().size(), 1u);
  EXPECT_EQ(set.getPatterns()[2]->getGeneratedOps()[0].getStringRef(), "tensor.dim");
}

TEST_F(ShapeOps, ShapeOfFromReshapeSaysWhyItDoesNotApply) {
  auto ofArgument = ShapeOfOp::create(builder, loc, opaque(tensor({2, 3})));
  // The helper returns the reason the pattern gave for not applying, or an empty string once it
  // has applied.
  EXPECT_EQ(apply<ShapeOfOp>(1, ofArgument), "producer is not tensor.reshape");

  // A reshape from 6 elements to tensor<?x?>, so that the first condition of the pattern holds and
  // the next one is reached.
  auto reshape = tensor::ReshapeOp::create(builder, loc, tensor({kDyn, kDyn}), opaque(tensor({6})),
                                           opaque(extentTensor(2)));
  // The result is declared as the shape type although inference would give an extent tensor. This
  // is what the pattern turns down.
  auto toShape = ShapeOfOp::create(builder, fileLoc(4), ShapeType::get(&context), reshape);
  EXPECT_EQ(apply<ShapeOfOp>(1, toShape), "result is not a tensor");
  // The reason is attached to the "shape.shape_of" operation, the one with location 4.
  EXPECT_EQ(listener.reasons.back().first, fileLoc(4));
}

TEST_F(ShapeOps, ExtractFromShapeOfMakesADimAtTheFusedLocation) {
  Value index = opaque(builder.getIndexType());
  Value source = opaque(tensor({2, kDyn}));
  // The two operations get different locations so that the fused location can be checked part by
  // part.
  auto shape = ShapeOfOp::create(builder, fileLoc(1), source);
  auto extract = tensor::ExtractOp::create(builder, fileLoc(2), shape, ValueRange{index});
  // Keeps the extracted value in use. After the rewrite its operand is the replacement, which is
  // how the test finds the new operation.
  Operation *user =
      builder.create(loc, builder.getStringAttr("test.use"), ValueRange{extract.getResult()});
  EXPECT_EQ(apply<ShapeOfOp>(2, extract), "");
  auto dim = user->getOperand(0).getDefiningOp<tensor::DimOp>();
  ASSERT_TRUE(dim);
  EXPECT_EQ(dim.getSource(), source);
  EXPECT_EQ(dim.getIndex(), index);
  // The location of the extract comes first and that of the "shape.shape_of" second, the order in
  // which the pattern matches them.
  EXPECT_EQ(dim->getLoc(), builder.getFusedLoc({fileLoc(2), fileLoc(1)}));
}

// Three ways for the match to stop, each further along: the tensor has no defining operation, the
// defining operation is of another kind, or it is the right kind but its argument is not a tensor.
TEST_F(ShapeOps, ExtractFromShapeOfSaysWhyItDoesNotApply) {
  Value index = opaque(builder.getIndexType());
  auto ofArgument = tensor::ExtractOp::create(builder, fileLoc(1), blockArgument(extentTensor(2)),
                                              ValueRange{index});
  EXPECT_EQ(apply<ShapeOfOp>(2, ofArgument),
            "There's no operation that defines operand 0 of castedOp0");
  // With no defining operation to point at, the reason is placed at the extract itself.
  EXPECT_EQ(listener.reasons.back().first, fileLoc(1));

  Operation *other = opaque(extentTensor(2)).getDefiningOp();
  // Gives the producer a location of its own. The reason is expected there, at 2, and not at the
  // extract, at 3.
  other->setLoc(fileLoc(2));
  auto ofOther =
      tensor::ExtractOp::create(builder, fileLoc(3), other->getResult(0), ValueRange{index});
  EXPECT_EQ(apply<ShapeOfOp>(2, ofOther), "castedOp1 is not ::norq::shape::ShapeOfOp type");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(2));

  // The result type is set to an extent tensor by hand, because the inferred shape type could not
  // be the operand of a tensor.extract.
  auto ofValueShape =
      ShapeOfOp::create(builder, loc, extentTensor(kDyn), opaque(ValueShapeType::get(&context)));
  auto ofNonTensor =
      tensor::ExtractOp::create(builder, fileLoc(5), ofValueShape, ValueRange{index});
  EXPECT_EQ(apply<ShapeOfOp>(2, ofNonTensor),
            "entities 'arg' failed to satisfy constraint: 'is a tensor type'");
  // Both operations matched here and just the constraint failed, so the reason is back at the
  // extract.
  EXPECT_EQ(listener.reasons.back().first, fileLoc(5));
}

// ----- Extent-tensor conversions -----------------------------------------------------------

TEST_F(ShapeOps, ToExtentTensorCastCompatibility) {
  Type shape = ShapeType::get(&context), size = SizeType::get(&context);
  Type index = builder.getIndexType();
  struct Case {
    std::vector<Type> inputs, outputs;
    bool compatible;
  };
  // The input must be a shape or an extent tensor, and the output a tensor of index of any rank.
  // Extents are not compared, so tensor<3xindex> to tensor<2x3xindex> passes, while the rank-2
  // input is refused even though 2x3 matches the 6 elements of its output. There must be exactly
  // one type on each side.
  const Case cases[] = {
      {{shape}, {extentTensor(kDyn)}, true},
      {{extentTensor(3)}, {unranked(index)}, true},
      {{extentTensor(3)}, {tensor({2, 3}, index)}, true},
      {{tensor({3}, builder.getI32Type())}, {extentTensor(3)}, false},
      {{tensor({2, 3}, index)}, {extentTensor(6)}, false},
      {{size}, {extentTensor(kDyn)}, false},
      {{shape}, {tensor({3})}, false},
      {{shape, shape}, {extentTensor(kDyn)}, false},
      {{shape}, {extentTensor(kDyn), extentTensor(kDyn)}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ToExtentTensorOp::areCastCompatible(cases[i].inputs, cases[i].outputs),
              cases[i].compatible)
        << "case " << i;
}

TEST_F(ShapeOps, ToExtentTensorFoldsToTheExtentsWhateverTheDeclaredType) {
  auto input = ConstShapeOp::create(builder, loc, ShapeType::get(&context),
                                    builder.getIndexTensorAttr({1, 2, 3}));
  // The declared type has a dynamic extent, while the attribute expected below has the three
  // extents in its own type. The fold must not adapt one to the other.
  auto op = ToExtentTensorOp::create(builder, loc, extentTensor(kDyn), input);
  // The fold reads its operands' constants from the adaptor, so the test can pass in whatever it
  // likes without changing the operation.
  Attribute constants[] = {input.getShapeAttr()};
  OpFoldResult folded = op.fold(ToExtentTensorOp::FoldAdaptor(constants, op));
  ASSERT_TRUE(folded.isAttribute());
  EXPECT_EQ(folded.get<Attribute>(), builder.getIndexTensorAttr({1, 2, 3}));
  // Poison, or no constant: nothing.
  Attribute other[] = {builder.getIndexAttr(1)};
  // An index attribute is a constant but not a list of extents, so the fold has to check the kind
  // and give up without a result.
  EXPECT_FALSE(op.fold(ToExtentTensorOp::FoldAdaptor(other, op)));
  Attribute none[] = {Attribute()};
  EXPECT_FALSE(op.fold(ToExtentTensorOp::FoldAdaptor(none, op)));
}

// The builder takes no result type, since the result is the shape type whatever the extent of the
// operand.
TEST_F(ShapeOps, FromExtentTensorBuildsAShapeFromOneValue) {
  auto op = FromExtentTensorOp::create(builder, loc, opaque(extentTensor(3)));
  EXPECT_TRUE(zeth::isa<ShapeType>(op.getType()));
  EXPECT_TRUE(succeeded(verify(op)));
}

// ----- shape.broadcast -----------------------------------------------------------------------

TEST_F(ShapeOps, BroadcastBuildersAndTheErrorProperty) {
  Value a = opaque(extentTensor(2)), b = opaque(extentTensor(1));
  auto binary =
      BroadcastOp::create(builder, loc, extentTensor(2), a, b, builder.getStringAttr("mismatch"));
  // Two separate operands end up in the one variadic list, in the order given. The size is
  // asserted before the list is indexed.
  ASSERT_EQ(binary.getShapes().size(), 2u);
  EXPECT_EQ(binary.getShapes()[0], a);
  EXPECT_EQ(binary.getShapes()[1], b);
  EXPECT_EQ(binary.getError(), std::optional<StringRef>("mismatch"));
  // Setting no value removes the attribute; it does not leave an empty string behind.
  binary.setError(std::nullopt);
  EXPECT_FALSE(binary.getErrorAttr());

  // The list form keeps the repeated operand, giving three operands, because dropping duplicates
  // is left to a canonicalization pattern. A null attribute leaves the error unset.
  auto unset = BroadcastOp::create(builder, loc, ShapeType::get(&context), ValueRange{a, b, a},
                                   StringAttr());
  EXPECT_FALSE(unset.getError());
  EXPECT_EQ(unset.getShapesMutable().size(), 3u);
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

TEST_F(ShapeOps, BroadcastErrorPropertyConversions) {
  BroadcastOp::Properties properties;
  // A record with nothing set converts to a null attribute, not to an empty dictionary.
  EXPECT_FALSE(BroadcastOp::getPropertiesAsAttr(&context, properties));
  auto emitError = [&] { return norq::emitError(loc); };
  DictionaryAttr wrong =
      builder.getDictionaryAttr({builder.getNamedAttr("error", builder.getIndexAttr(3))});
  // The conversion runs inside the capture, so its failure and its message are both checked by one
  // call.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(BroadcastOp::setPropertiesFromAttr(properties, wrong, emitError)));
            }),
            "Invalid attribute `error` in property conversion: 3 : index");
  // Anything but a string clears the property.
  BroadcastOp::setInherentAttr(properties, "error", builder.getStringAttr("x"));
  // Set to a string first, so that the null seen after the next call is known to come from that
  // call. Unlike the dictionary conversion above, this setter reports nothing for a value of the
  // wrong kind.
  EXPECT_EQ(properties.error, builder.getStringAttr("x"));
  BroadcastOp::setInherentAttr(properties, "error", builder.getIndexAttr(3));
  EXPECT_FALSE(properties.error);

  // The generic build turns an "error" entry into the property.
  Value a = opaque(extentTensor(2));
  // Attributes are passed as a plain list here, and the builder has to sort "error" out of it.
  auto generic = BroadcastOp::create(builder, loc, TypeRange{extentTensor(2)}, ValueRange{a, a},
                                     {builder.getNamedAttr("error", builder.getStringAttr("e"))});
  EXPECT_EQ(generic.getError(), std::optional<StringRef>("e"));

  // In bytecode the record is one optional attribute, an absent one included.
  expectErrorRecordInBytecode(generic, builder.getStringAttr("e"));
}

// The same wrong kind of value that setPropertiesFromAttr answers with a failure ends the process
// here, because a builder cannot return one.
TEST_F(ShapeOpsDeathTest, BroadcastGenericBuildStopsOnAnErrorThatIsNoString) {
  Value a = opaque(extentTensor(2));
  EXPECT_DEATH(BroadcastOp::create(builder, loc, TypeRange{extentTensor(2)}, ValueRange{a},
                                   {builder.getNamedAttr("error", builder.getIndexAttr(1))}),
               "Property conversion failed\\.");
}

// All six start from "shape.broadcast" with the same benefit and declare no created operations, so
// name and position are what tells them apart.
TEST_F(ShapeOps, BroadcastRegistersItsPatternsInOrder) {
  RewritePatternSet set(&context);
  BroadcastOp::getCanonicalizationPatterns(set, &context);
  const char *expected[] = {
      "BroadcastConcretizeResultTypePattern", "BroadcastFoldConstantOperandsPattern",
      "BroadcastForwardSingleOperandPattern", "CanonicalizeCastExtentTensorOperandsPattern",
      "RemoveDuplicateOperandsPattern",       "RemoveEmptyShapeOperandsPattern"};
  ASSERT_EQ(set.size(), std::size(expected));
  for (size_t i = 0; i < set.size(); ++i) {
    const RewritePattern &pattern = *set.getPatterns()[i];
    EXPECT_NE(pattern.getDebugName().find(expected[i]), StringRef::npos)
        << pattern.getDebugName().str();
    EXPECT_EQ(pattern.getRootKind()->getStringRef(), "shape.broadcast");
    EXPECT_EQ(pattern.getBenefit().getBenefit(), 1u);
    EXPECT_TRUE(pattern.getGeneratedOps().empty());
  }
}

TEST_F(ShapeOps, BroadcastFoldNeedsEveryOperandConstant) {
  Value a = opaque(extentTensor(2)), b = opaque(extentTensor(1));
  auto op =
      BroadcastOp::create(builder, loc, ShapeType::get(&context), ValueRange{a, b}, StringAttr());
  // The operands themselves are not constants. What the fold sees is decided by the two attributes
  // given here, a null one standing for an operand whose value is unknown.
  auto fold = [&](Attribute first, Attribute second) {
    Attribute constants[] = {first, second};
    return op.fold(BroadcastOp::FoldAdaptor(constants, op));
  };
  DenseIntElementsAttr extents = builder.getIndexTensorAttr({2, 1});
  OpFoldResult folded = fold(extents, builder.getIndexTensorAttr({3}));
  ASSERT_TRUE(folded.isAttribute());
  // Shapes are aligned at their last extents: the 1 in {2, 1} stretches to 3, and the 2 has no
  // counterpart and stays, which gives {2, 3}.
  EXPECT_EQ(folded.get<Attribute>(), builder.getIndexTensorAttr({2, 3}));
  EXPECT_FALSE(fold(extents, Attribute()));
  EXPECT_FALSE(fold(builder.getIndexAttr(2), extents));
  // Extents 2 and 3 differ and neither is 1, so the shapes do not broadcast. The fold then gives
  // no result and leaves the operation in place.
  EXPECT_FALSE(fold(builder.getIndexTensorAttr({2}), builder.getIndexTensorAttr({3})));
}

} // namespace
