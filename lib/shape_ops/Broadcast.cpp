// The hand-written hooks of "shape.broadcast": the binary builder, verification, the folder
// and the canonicalization patterns. The rest of the class is generated from Broadcast.ops.
#include "shape/ShapeOps.h"

#include "Broadcast.cpp.inc"

#include "shape_ops/OperandListPatterns.h"

#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::shape;

void BroadcastOp::build(OpBuilder &builder, OperationState &state, Type resultType, Value lhs,
                        Value rhs, StringAttr error) {
  build(builder, state, resultType, ValueRange{lhs, rhs}, error);
}

LogicalResult BroadcastOp::verify() { return verifyShapeOrExtentTensorOp(*this); }

// The broadcast of constant operands, by the framework's rule. A single operand folds only
// to itself: a change of type needs a new operation, which is a pattern's business.
OpFoldResult BroadcastOp::fold(FoldAdaptor adaptor) {
  OperandRange shapes = getShapes();
  if (shapes.size() == 1)
    return shapes.front().getType() == getType() ? OpFoldResult(shapes.front()) : OpFoldResult();
  if (shapes.empty())
    return {};
  ArrayRef<Attribute> constants = adaptor.getShapes();
  opsupport::ExtentBudget budget;
  SmallVector<int64_t, 6> running;
  if (failed(budget.appendExtents(constants.front(), running)))
    return {};
  for (Attribute constant : constants.drop_front()) {
    SmallVector<int64_t, 6> extents, broadcast;
    if (failed(budget.appendExtents(constant, extents)) ||
        !OpTrait::util::getBroadcastedShape(running, extents, broadcast))
      return {};
    running = std::move(broadcast);
  }
  return Builder(getContext()).getIndexTensorAttr(running);
}

namespace {

/// A broadcast typed tensor<?xindex> whose extent-tensor operands all have static lengths
/// has the longest of them: a broadcast of that static type, cast back.
struct BroadcastConcretizeResultTypePattern : public OpRewritePattern<BroadcastOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(BroadcastOp op, PatternRewriter &rewriter) const override {
    auto resultType = zeth::dyn_cast<RankedTensorType>(op.getType());
    if (!resultType || resultType.getRank() < 1 || !resultType.isDynamicDim(0))
      return failure();
    int64_t length = 0;
    for (Value shape : op.getShapes()) {
      auto type = zeth::dyn_cast<RankedTensorType>(shape.getType());
      if (!type)
        continue; // a !shape.shape says nothing about the length
      if (type.getRank() < 1 || type.isDynamicDim(0))
        return failure();
      length = std::max(length, type.getDimSize(0));
    }
    auto concrete = BroadcastOp::create(rewriter, op.getLoc(),
                                        TypeRange{getExtentTensorType(getContext(), length)},
                                        op.getShapes(), ArrayRef<NamedAttribute>{});
    auto cast = tensor::CastOp::create(rewriter, op.getLoc(), resultType, concrete);
    rewriter.replaceOp(op, cast.getOperation());
    return success();
  }
};

/// The "shape.const_shape" operands that broadcast together become one constant, placed
/// after the other operands. Applies only when it merges two constants or more.
struct BroadcastFoldConstantOperandsPattern : public OpRewritePattern<BroadcastOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(BroadcastOp op, PatternRewriter &rewriter) const override {
    SmallVector<int64_t, 6> running;
    SmallVector<Value, 8> remaining;
    unsigned dropped = 0;
    opsupport::ExtentBudget budget;
    for (Value shape : op.getShapes()) {
      auto constant = shape.getDefiningOp<ConstShapeOp>();
      SmallVector<int64_t, 6> extents, broadcast;
      if (constant && succeeded(budget.appendExtents(constant.getShapeAttr(), extents)) &&
          OpTrait::util::getBroadcastedShape(running, extents, broadcast)) {
        running = std::move(broadcast);
        ++dropped;
        continue;
      }
      remaining.push_back(shape);
    }
    if (dropped < 2)
      return failure();
    auto merged = ConstShapeOp::create(rewriter, op.getLoc(),
                                       getExtentTensorType(getContext(), int64_t(running.size())),
                                       rewriter.getIndexTensorAttr(running));
    remaining.push_back(merged);
    auto rebuilt = BroadcastOp::create(rewriter, op.getLoc(), TypeRange{op.getType()}, remaining,
                                       ArrayRef<NamedAttribute>{});
    rewriter.replaceOp(op, rebuilt.getOperation());
    return success();
  }
};

/// A broadcast of one operand is that operand, converted to the result type when it differs.
struct BroadcastForwardSingleOperandPattern : public OpRewritePattern<BroadcastOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(BroadcastOp op, PatternRewriter &rewriter) const override {
    if (op.getShapes().size() != 1)
      return failure();
    Value replacement = op.getShapes().front();
    Type resultType = op.getType();
    if (replacement.getType() != resultType) {
      if (zeth::isa<ShapeType>(resultType))
        replacement = FromExtentTensorOp::create(rewriter, op.getLoc(), replacement);
      else
        replacement = tensor::CastOp::create(rewriter, op.getLoc(), resultType, replacement);
    }
    rewriter.replaceOp(op, replacement);
    return success();
  }
};

} // namespace

void BroadcastOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<BroadcastConcretizeResultTypePattern, BroadcastFoldConstantOperandsPattern,
               BroadcastForwardSingleOperandPattern,
               CanonicalizeCastExtentTensorOperandsPattern<BroadcastOp>,
               RemoveDuplicateOperandsPattern<BroadcastOp>,
               RemoveEmptyShapeOperandsPattern<BroadcastOp>>();
}
