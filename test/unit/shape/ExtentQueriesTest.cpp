// The extent and rank queries through their programming interface: the integer-dimension
// builder of "shape.get_extent", the constant positions the folders read (and the constants
// of the fold driver they ignore), result-type inference, and the rank-of-shape_of pattern.
#include "SizeOpsFixture.h"

#include "norq/IR/Verifier.h"

using namespace size_ops_test;

namespace {

// Marks an extent that is not known statically; it still takes a place in the shape, so {2, kDyn,
// 3} has rank 3.
constexpr int64_t kDyn = ShapedType::kDynamic;

// The type of the shape operand decides both operations: a shape gives a size constant and a size
// result, an extent tensor gives an index constant and an index result.
TEST_F(SizeOps, GetExtentFromAnIntegerMakesTheDimensionConstantFirst) {
  Value s = opaque(shapeType());
  auto ofShape = GetExtentOp::create(builder, fileLoc(1), s, int64_t(2));
  ASSERT_TRUE(ofShape);
  auto sizeDim = ofShape.getDim().getDefiningOp<ConstSizeOp>();
  ASSERT_TRUE(sizeDim);
  EXPECT_EQ(sizeDim.getValueAttr(), indexAttr(2));
  EXPECT_EQ(sizeDim->getLoc(), fileLoc(1));
  // The constant stands directly before the query, so it dominates its only use wherever the query
  // is inserted.
  EXPECT_EQ(sizeDim->getNextNode(), ofShape.getOperation());
  EXPECT_EQ(ofShape.getType(), sizeType());

  auto ofTensor = GetExtentOp::create(builder, fileLoc(2), opaque(extentTensor(3)), int64_t(1));
  auto indexDim = ofTensor.getDim().getDefiningOp<arith::ConstantOp>();
  ASSERT_TRUE(indexDim);
  EXPECT_EQ(indexDim.getValue(), indexAttr(1));
  EXPECT_EQ(indexDim->getLoc(), fileLoc(2));
  EXPECT_EQ(indexDim->getNextNode(), ofTensor.getOperation());
  EXPECT_EQ(ofTensor.getType(), indexType());

  // The inferring builder always gives an index.
  EXPECT_EQ(
      GetExtentOp::create(builder, loc, opaque(extentTensor(3)), opaque(indexType())).getType(),
      indexType());
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

// Both accessors look at the operation that defines the position. A negative constant comes back
// unchanged, because range checks are left to the folders, and a block argument has no defining
// operation, so the lookup must cope with null there.
TEST_F(SizeOps, ConstantPositionsComeFromConstantOperationsOnly) {
  struct Case {
    const char *what;
    Value position;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {"size constant", sizeConstant(1), 1},
      {"negative size constant", sizeConstant(-1), -1},
      {"index constant", indexConstant(2), 2},
      {"other operation", opaque(indexType()), std::nullopt},
      {"block argument", blockArgument(indexType()), std::nullopt},
  };
  Value extents = opaque(extentTensor(3));
  Value tensor = opaque(RankedTensorType::get({2}, builder.getF32Type()));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetExtentOp::create(builder, loc, extents, c.position).getConstantDim(), c.expected);
    EXPECT_EQ(DimOp::create(builder, loc, tensor, c.position).getConstantIndex(), c.expected);
  }
}

// With extents [4, 5, 6], position 1 gives 5 and position 2 gives 6. Position 3 lies past the end
// and -1 before the start, so neither folds, and a poison or unknown shape has no extents to read.
TEST_F(SizeOps, GetExtentFoldsAConstantPositionWithinTheExtents) {
  Value extents = opaque(extentTensor(3));
  Attribute constant = builder.getIndexTensorAttr({4, 5, 6});
  struct Case {
    Value dim;
    Attribute shape;
    Attribute expected;
  };
  // A fold that gives nothing reads as a null attribute, so comparing with this value checks that
  // nothing was folded.
  Attribute none;
  const Case cases[] = {
      {sizeConstant(1), constant, indexAttr(5)},
      {indexConstant(2), constant, indexAttr(6)},
      {indexConstant(3), constant, none},
      {indexConstant(-1), constant, none},
      {sizeConstant(0), poison(), none},
      {sizeConstant(0), none, none},
      // A position the fold driver knows but no constant operation makes does not count.
      {opaque(indexType()), constant, none},
  };
  for (const Case &c : cases) {
    auto op = GetExtentOp::create(builder, loc, extents, c.dim);
    // The adaptor says 1 for the position in every case. A folder that used it would give 5
    // instead of 6 for position 2 and would fold the opaque position of the last case.
    OpFoldResult folded = op.fold(GetExtentOp::FoldAdaptor({c.shape, indexAttr(1)}, op));
    EXPECT_EQ(folded.getAttribute(), c.expected);
  }
}

// Only the type of the value supplies extents here. In a tensor of 2 by unknown, position 0 gives
// 2, position 1 is dynamic, and 2 and -1 are out of range; an unranked tensor has no extents at
// all.
TEST_F(SizeOps, DimFoldsAStaticExtentOfTheValueType) {
  Type f32 = builder.getF32Type();
  struct Case {
    Type valueType;
    Value position;
    Attribute expected;
  };
  Attribute none;
  Type ranked = RankedTensorType::get({2, kDyn}, f32);
  const Case cases[] = {
      {ranked, indexConstant(0), indexAttr(2)},
      {ranked, sizeConstant(0), indexAttr(2)},
      {ranked, indexConstant(1), none},
      {ranked, indexConstant(2), none},
      {ranked, indexConstant(-1), none},
      {UnrankedTensorType::get(f32), indexConstant(0), none},
  };
  for (const Case &c : cases) {
    auto op = DimOp::create(builder, loc, opaque(c.valueType), c.position);
    // Both adaptor constants are null, which leaves the operand's type and the operation behind
    // the position as the sources of a fold.
    EXPECT_EQ(op.fold(DimOp::FoldAdaptor({Attribute(), Attribute()}, op)).getAttribute(),
              c.expected);
  }
}

// The result of a dimension query follows the type of its position, as the tensor is the same in
// both calls; rank and element count follow the type of their shape operand.
TEST_F(SizeOps, QueriesInferTheirResultFromTheOperands) {
  Value tensor = opaque(RankedTensorType::get({2}, builder.getF32Type()));
  EXPECT_EQ(DimOp::create(builder, loc, tensor, opaque(indexType())).getType(), indexType());
  EXPECT_EQ(DimOp::create(builder, loc, tensor, opaque(sizeType())).getType(), sizeType());
  struct Case {
    Type shapeType, result;
  };
  const Case cases[] = {{shapeType(), sizeType()}, {extentTensor(kDyn), indexType()}};
  for (const Case &c : cases) {
    Value s = opaque(c.shapeType);
    EXPECT_EQ(RankOp::create(builder, loc, s).getType(), c.result);
    EXPECT_EQ(NumElementsOp::create(builder, loc, s).getType(), c.result);
  }
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

// The middle extent is dynamic, yet the rank is 3 whatever its value, so the pattern needs no
// static extents. The result type of the rank operation selects which constant operation is
// created.
TEST_F(SizeOps, RankOfTheShapeOfARankedTensorIsAConstant) {
  Value tensor = opaque(RankedTensorType::get({2, kDyn, 3}, builder.getF32Type()));
  struct Case {
    Type result;
    const char *created;
  };
  const Case cases[] = {{indexType(), "arith.constant"}, {sizeType(), "shape.const_size"}};
  for (const Case &c : cases) {
    auto shapeOf = ShapeOfOp::create(builder, loc, tensor);
    auto rank = RankOp::create(builder, fileLoc(1), c.result, shapeOf);
    // This use outlives the rank operation, which the pattern replaces, so the replacement is
    // found through its operand and not through the old handle.
    Operation *user = builder.create(loc, builder.getStringAttr("test.use"), ValueRange{rank});
    EXPECT_EQ(apply<RankOp>(0, rank), "");
    Value replacement = user->getOperand(0);
    EXPECT_EQ(definer(replacement), c.created);
    EXPECT_EQ(replacement.getType(), c.result);
    EXPECT_EQ(replacement.getDefiningOp()->getLoc(), fileLoc(1));
    // Both kinds of constant fold to their index attribute, so one check reads the value without a
    // cast for each kind.
    SmallVector<OpFoldResult, 1> folded;
    ASSERT_TRUE(succeeded(replacement.getDefiningOp()->fold({}, folded)));
    EXPECT_EQ(folded.front().getAttribute(), indexAttr(3));
  }
}

TEST_F(SizeOps, RankPatternLeavesOtherShapesSilently) {
  Type f32 = builder.getF32Type();
  auto rankOfShapeOf = [&](Type argType, Type result) {
    return RankOp::create(builder, loc, result, ShapeOfOp::create(builder, loc, opaque(argType)));
  };
  // The first operand types have no known rank or are no tensors, the fourth shape has no shape_of
  // behind it, and the last case has a known rank but an i64 result.
  const Operation *ops[] = {
      rankOfShapeOf(UnrankedTensorType::get(f32), indexType()),
      rankOfShapeOf(MemRefType::get({2}, f32), indexType()),
      rankOfShapeOf(ValueShapeType::get(&context), sizeType()),
      RankOp::create(builder, loc, opaque(shapeType())),
      // No constant has that type.
      rankOfShapeOf(RankedTensorType::get({2}, f32), builder.getI64Type()),
  };
  for (const Operation *op : ops)
    EXPECT_EQ(apply<RankOp>(0, const_cast<Operation *>(op)), "<silent>");

  // The list holds one pattern, so index 0 in the calls above covers all of it.
  RewritePatternSet set(&context);
  RankOp::getCanonicalizationPatterns(set, &context);
  ASSERT_EQ(set.getPatterns().size(), 1u);
  EXPECT_EQ(set.getPatterns().front()->getBenefit().getBenefit(), 1u);
}

} // namespace
