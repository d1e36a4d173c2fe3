// The hand-written hooks of "shape.get_extent", "shape.dim", "shape.rank" and
// "shape.num_elements": their folders, their result-type rules (shared with the other size
// operations in SizeOpSupport.h), the integer-dimension builder of "shape.get_extent" and the
// pattern that reads the rank of a ranked tensor's shape from its type. The rest of the
// classes is generated from ExtentQueries.ops.
#include "shape/ShapeOps.h"

#include "ExtentQueries.cpp.inc"

#include "SizeOpSupport.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/IR/PatternMatch.h"

using namespace norq;
using namespace norq::shape;

/// The index attribute of `value`, in the operation's context.
static IntegerAttr getIndexAttr(NORQContext *context, int64_t value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

//===-- shape.get_extent ----------------------------------------------------------------===//

void GetExtentOp::build(OpBuilder &builder, OperationState &state, Value shape, int64_t dim) {
  IntegerAttr dimAttr = builder.getIndexAttr(dim);
  bool isShape = zeth::isa<ShapeType>(shape.getType());
  // The constant is created before the operation, at the builder's insertion point.
  OperationState constant(state.location, isShape ? ConstSizeOp::getOperationName()
                                                  : arith::ConstantOp::getOperationName());
  if (isShape)
    ConstSizeOp::build(builder, constant, dimAttr);
  else
    arith::ConstantOp::build(builder, constant, dimAttr);
  Value dimValue = builder.create(constant)->getResult(0);
  state.addOperands(shape);
  state.addOperands(dimValue);
  state.addTypes(isShape ? Type(SizeType::get(builder.getContext())) : builder.getIndexType());
}

std::optional<int64_t> GetExtentOp::getConstantDim() {
  return sizeops::getConstantDimension(getDim());
}

// Only a constant extent list and a dimension made by a constant operation (not any value the
// fold driver knows) fold; a position outside the extents does not.
OpFoldResult GetExtentOp::fold(FoldAdaptor adaptor) {
  auto extents = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getShape());
  if (!extents)
    return {};
  std::optional<int64_t> dim = getConstantDim();
  if (!dim || *dim < 0 || *dim >= extents.getNumElements())
    return {};
  return IntegerAttr::get(extents.getElementType(), extents.getElementAsAPInt(*dim));
}

LogicalResult GetExtentOp::inferReturnTypes(NORQContext *context, std::optional<Location>, Adaptor,
                                            SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(IndexType::get(context));
  return success();
}

bool GetExtentOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}
bool GetExtentOp::hasInferredResultTypes(Operation *op) {
  return sizeops::hasSizeOrIndexResult(op);
}

LogicalResult GetExtentOp::verify() { return verifySizeOrIndexOp(*this); }

//===-- shape.dim -----------------------------------------------------------------------===//

std::optional<int64_t> DimOp::getConstantIndex() {
  return sizeops::getConstantDimension(getIndex());
}

// Reads the value's type: a static extent at a constant position within the rank folds.
OpFoldResult DimOp::fold(FoldAdaptor) {
  auto shaped = zeth::dyn_cast<ShapedType>(getValue().getType());
  if (!shaped || !shaped.hasRank())
    return {};
  std::optional<int64_t> index = getConstantIndex();
  if (!index || *index < 0 || *index >= shaped.getRank())
    return {};
  int64_t extent = shaped.getDimSize(*index);
  if (ShapedType::isDynamic(extent))
    return {};
  return getIndexAttr(getContext(), extent);
}

// The result is of the position's type: a size for a !shape.size position.
LogicalResult DimOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  ValueRange operands = adaptor.getOperands();
  inferredReturnTypes.push_back(operands.size() >= 2 ? operands[1].getType()
                                                     : Type(IndexType::get(context)));
  return success();
}

bool DimOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}

//===-- shape.rank ----------------------------------------------------------------------===//

OpFoldResult RankOp::fold(FoldAdaptor adaptor) {
  auto extents = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getShape());
  if (!extents)
    return {};
  return getIndexAttr(getContext(), extents.getNumElements());
}

LogicalResult RankOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                       Adaptor adaptor,
                                       SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::sizeIfShape(context, adaptor.getOperands()));
  return success();
}

bool RankOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}
bool RankOp::hasInferredResultTypes(Operation *op) { return sizeops::hasSizeOrIndexResult(op); }

LogicalResult RankOp::verify() { return verifySizeOrIndexOp(*this); }

namespace {

/// The rank of the shape of a ranked tensor is known from the tensor's type.
struct RankShapeOfCanonicalizationPattern : public OpRewritePattern<RankOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(RankOp op, PatternRewriter &rewriter) const override {
    auto shapeOf = op.getShape().getDefiningOp<ShapeOfOp>();
    if (!shapeOf)
      return failure();
    auto tensorType = zeth::dyn_cast<RankedTensorType>(shapeOf.getArg().getType());
    if (!tensorType)
      return failure();
    int64_t rank = tensorType.getRank();
    Type resultType = op.getType();
    Operation *constant = nullptr;
    if (zeth::isa<IndexType>(resultType))
      constant = arith::ConstantIndexOp::create(rewriter, op.getLoc(), rank).getOperation();
    else if (zeth::isa<SizeType>(resultType))
      constant =
          ConstSizeOp::create(rewriter, op.getLoc(), rewriter.getIndexAttr(rank)).getOperation();
    if (!constant)
      return failure();
    rewriter.replaceOp(op, constant);
    return success();
  }
};

} // namespace

void RankOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<RankShapeOfCanonicalizationPattern>();
}

//===-- shape.num_elements --------------------------------------------------------------===//

// The product of the extents, wrapping modulo 2^64: an empty shape holds one element. A splat
// of n extents e is e to the power n, taken by squaring; other lists are walked up to the
// expansion bound.
OpFoldResult NumElementsOp::fold(FoldAdaptor adaptor) {
  auto extents = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getShape());
  if (!extents)
    return {};
  uint64_t product = 1;
  if (extents.isSplat()) {
    uint64_t base = uint64_t(extents.getSplatValue<int64_t>());
    for (uint64_t n = uint64_t(extents.getNumElements()); n; n >>= 1, base *= base)
      if (n & 1)
        product *= base;
  } else {
    if (extents.getNumElements() > kMaxExpandedElements)
      return {};
    for (int64_t extent : extents.getValues<int64_t>())
      product *= uint64_t(extent);
  }
  return getIndexAttr(getContext(), int64_t(product));
}

LogicalResult NumElementsOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                              Adaptor adaptor,
                                              SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::sizeIfShape(context, adaptor.getOperands()));
  return success();
}

bool NumElementsOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}

LogicalResult NumElementsOp::verify() { return verifySizeOrIndexOp(*this); }
