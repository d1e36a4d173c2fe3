// The hand-written hooks of "shape.shape_of", its hand-written canonicalization patterns, and
// getShapeVec, which reads the static extents behind a shape value. The rest of the class and
// the extract-of-extent rule are generated from ShapeOf.ops.
#include "shape/ShapeOps.h"

#include "ShapeOf.cpp.inc"

#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/IR/Matchers.h"
#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::shape;

static Type getElementTypeOrSelf(Type type) {
  if (auto shaped = zeth::dyn_cast<ShapedType>(type))
    return shaped.getElementType();
  return type;
}

//===-- shape.shape_of ------------------------------------------------------------------===//

// A value shape gives a shape; a shaped value the extent tensor of its rank, of dynamic
// length when the rank is unknown.
LogicalResult ShapeOfOp::inferReturnTypes(NORQContext *context, std::optional<Location> location,
                                          Adaptor adaptor,
                                          SmallVectorImpl<Type> &inferredReturnTypes) {
  // Only an operation built without its one operand gets here without an argument.
  if (adaptor.getOperands().size() != 1)
    return emitOptionalError(location, "'", getOperationName(),
                             "' op requires 1 operand, but found ", adaptor.getOperands().size());
  Type argType = adaptor.getArg().getType();
  if (zeth::isa<ValueShapeType>(argType)) {
    inferredReturnTypes.push_back(ShapeType::get(context));
    return success();
  }
  auto shaped = zeth::dyn_cast<ShapedType>(argType);
  if (!shaped)
    return emitOptionalError(location, "'", getOperationName(),
                             "' op operand #0 must be shaped of any non-token type values or , "
                             "but got ",
                             argType);
  inferredReturnTypes.push_back(
      getExtentTensorType(context, shaped.hasRank() ? shaped.getRank() : ShapedType::kDynamic));
  return success();
}

// A declared !shape.shape goes with any argument; two shaped types must have compatible
// shapes.
bool ShapeOfOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  if (inferred.size() != 1 || declared.size() != 1)
    return false;
  Type lhs = inferred.front(), rhs = declared.front();
  if (lhs == rhs)
    return true;
  if (!zeth::isa<ShapeType, ShapedType>(lhs) || !zeth::isa<ShapeType, ShapedType>(rhs))
    return false;
  if (zeth::isa<ShapeType>(lhs) || zeth::isa<ShapeType>(rhs))
    return true;
  return succeeded(verifyCompatibleShapes({lhs, rhs}));
}

// The common cases of the check above without making the inferred type: a declared !shape.shape
// accepts whatever is inferred, and a declared extent tensor of a ranked tensor's shape needs
// a dynamic extent or the rank.
bool ShapeOfOp::hasInferredResultTypes(Operation *op) {
  if (op->getNumOperands() != 1 || op->getNumResults() != 1)
    return false;
  Type argType = op->getOperand(0).getType();
  Type declared = op->getResult(0).getType();
  if (zeth::isa<ShapeType>(declared))
    return zeth::isa<ValueShapeType, ShapedType>(argType);
  auto extents = zeth::dyn_cast<RankedTensorType>(declared);
  auto arg = zeth::dyn_cast<RankedTensorType>(argType);
  if (!extents || !arg || extents.getRank() != 1)
    return false;
  int64_t extent = extents.getDimSize(0);
  return ShapedType::isDynamic(extent) || extent == arg.getRank();
}

LogicalResult ShapeOfOp::verify() { return verifyShapeOrExtentTensorOp(*this); }

namespace {

/// tensor.cast of the shape of a ranked tensor to a rank-1 type that fits that rank: the shape
/// taken directly at the cast's type.
struct ShapeOfCastExtentTensor : public OpRewritePattern<tensor::CastOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(tensor::CastOp cast, PatternRewriter &rewriter) const override {
    auto castType = zeth::dyn_cast<RankedTensorType>(cast.getType());
    if (!castType || castType.getRank() != 1)
      return failure();
    auto shapeOf = cast.getSource().getDefiningOp<ShapeOfOp>();
    if (!shapeOf)
      return failure();
    auto argType = zeth::dyn_cast<RankedTensorType>(shapeOf.getArg().getType());
    if (!argType)
      return failure();
    if (!castType.isDynamicDim(0) && castType.getDimSize(0) != argType.getRank())
      return failure();
    auto newShape = ShapeOfOp::create(rewriter, cast.getLoc(), castType, shapeOf.getArg());
    rewriter.replaceOp(cast, newShape.getOperation());
    return success();
  }
};

/// The shape of a reshaped tensor is the reshape's shape operand, cast to the result type
/// when it differs.
struct ShapeOfFromReshape : public OpRewritePattern<ShapeOfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(ShapeOfOp op, PatternRewriter &rewriter) const override {
    auto reshape = op.getArg().getDefiningOp<tensor::ReshapeOp>();
    if (!reshape)
      return rewriter.notifyMatchFailure(op, "producer is not tensor.reshape");
    Type resultType = op.getType();
    if (!zeth::isa<TensorType>(resultType))
      return rewriter.notifyMatchFailure(op, "result is not a tensor");
    Value shape = reshape.getShape();
    if (shape.getType() != resultType) {
      // Extents held as integers other than index need an index cast.
      if (getElementTypeOrSelf(shape.getType()) == getElementTypeOrSelf(resultType))
        shape = tensor::CastOp::create(rewriter, op.getLoc(), resultType, shape);
      else
        shape = arith::IndexCastOp::create(rewriter, op.getLoc(), resultType, shape);
    }
    rewriter.replaceOp(op, shape);
    return success();
  }
};

/// The shape of a statically shaped value is a constant, cast back to the result type when
/// that is an extent tensor of another type.
struct ShapeOfOpToConstShapeOp : public OpRewritePattern<ShapeOfOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(ShapeOfOp op, PatternRewriter &rewriter) const override {
    auto argType = zeth::dyn_cast<ShapedType>(op.getArg().getType());
    if (!argType || !argType.hasStaticShape() || argType.getRank() > kMaxExpandedElements)
      return failure();
    Type resultType = op.getType();
    Type constType = zeth::isa<ShapeType>(resultType)
                         ? resultType
                         : Type(getExtentTensorType(op.getContext(), argType.getRank()));
    Value shape = ConstShapeOp::create(rewriter, op.getLoc(), constType,
                                       rewriter.getIndexTensorAttr(argType.getShape()));
    if (constType != resultType)
      shape = tensor::CastOp::create(rewriter, op.getLoc(), resultType, shape);
    rewriter.replaceOp(op, shape);
    return success();
  }
};

} // namespace

void ShapeOfOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<ShapeOfCastExtentTensor, ShapeOfFromReshape, ExtractFromShapeOfExtentTensor,
               ShapeOfOpToConstShapeOp>();
}

//===-- getShapeVec ---------------------------------------------------------------------===//

LogicalResult norq::shape::getShapeVec(Value input, SmallVectorImpl<int64_t> &shapeValues) {
  // The shape of a ranked value is known from its type alone, dynamic extents included.
  if (auto shapeOf = input.getDefiningOp<ShapeOfOp>()) {
    auto shaped = zeth::dyn_cast<ShapedType>(shapeOf.getArg().getType());
    if (!shaped || !shaped.hasRank())
      return failure();
    return opsupport::appendKnownExtents(shaped.getShape(), shapeValues);
  }
  DenseIntElementsAttr constant;
  if (!matchPattern(input, m_Constant(&constant)))
    return failure();
  return opsupport::appendExtents(constant, shapeValues);
}
