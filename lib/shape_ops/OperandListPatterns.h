// Canonicalization patterns for operations whose operands form one list in which order and
// repetition do not matter ("shape.broadcast", "shape.cstr_broadcastable",
// "shape.is_broadcastable", "shape.assuming_all"). Each is written once, as a template over
// the operation class, and each operation registers its own instances:
//
//   patterns.add<RemoveDuplicateOperandsPattern<CstrBroadcastableOp>>(context);
//
// - RemoveDuplicateOperandsPattern: keeps the first occurrence of each operand; the rebuilt
//   operation keeps every attribute (properties included).
// - RemoveEmptyShapeOperandsPattern: drops operands known to be empty shapes (a
//   tensor<0xindex>, or a "shape.const_shape" without extents); when nothing is left the
//   operation becomes an empty "shape.const_shape" of its result type, if that is a shape or
//   a tensor<0xindex> (else nothing changes). Keeps every attribute.
// - CanonicalizeCastExtentTensorOperandsPattern: an operand that is a "tensor.cast" of an
//   extent tensor to tensor<?xindex> is replaced by the cast's source. The rebuilt operation
//   has no attributes.
//
// What the class must offer: all operands in its one variadic group, and the generic build
// (result types, operands, attributes). Every rebuilt operation keeps the matched one's result
// types and location. None of the patterns reports a reason for not matching.
//
// An operation that needs a minimum number of operands specializes `OperandListLimits` (in
// namespace norq::shape, before the instances are used): a rewrite that would leave fewer
// operands than `kMinOperands` calls its `replaceShortList` instead, which may rewrite the
// operation in some other way or fail (no rewrite). The default accepts any list.
//
// Internal to the library; the pattern objects are owned by the pattern set they go into.
#pragma once

#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/IR/PatternMatch.h"
#include "shape/ShapeOps.h"
#include "zeth/DenseSet.h"

namespace norq::shape {

/// The shortest operand list an operation of class OpTy accepts, and what replaces it when a
/// pattern would leave a shorter one.
template <typename OpTy> struct OperandListLimits {
  static constexpr unsigned kMinOperands = 0;
  /// `remaining` are the operands the pattern would keep.
  static LogicalResult replaceShortList(OpTy, ValueRange /*remaining*/, PatternRewriter &) {
    return failure();
  }
};

namespace operand_list_detail {

/// Replaces `op` by a new operation of its class with the same result types and location,
/// the given operands and attributes, through the generic build; or, when the list is too
/// short for the class, by what `OperandListLimits` decides.
template <typename OpTy>
LogicalResult rebuild(OpTy op, ValueRange operands, ArrayRef<NamedAttribute> attributes,
                      PatternRewriter &rewriter) {
  if (operands.size() < OperandListLimits<OpTy>::kMinOperands)
    return OperandListLimits<OpTy>::replaceShortList(op, operands, rewriter);
  OperationState state(op->getLoc(), OpTy::getOperationName());
  OpTy::build(rewriter, state, op->getResultTypes(), operands, attributes);
  rewriter.replaceOp(op.getOperation(), rewriter.create(state));
  return success();
}

/// A tensor<0xindex>, or the result of a "shape.const_shape" without extents.
inline bool isEmptyShape(Value value) {
  if (auto type = zeth::dyn_cast<RankedTensorType>(value.getType()))
    if (type.getRank() >= 1 && type.getDimSize(0) == 0)
      return true;
  auto constant = value.getDefiningOp<ConstShapeOp>();
  return constant && constant.getShapeAttr() && constant.getShapeAttr().empty();
}

} // namespace operand_list_detail

template <typename OpTy> struct RemoveDuplicateOperandsPattern : public OpRewritePattern<OpTy> {
  using OpRewritePattern<OpTy>::OpRewritePattern;

  LogicalResult matchAndRewrite(OpTy op, PatternRewriter &rewriter) const override {
    if (op->getNumOperands() < 2)
      return failure();
    SmallVector<Value, 8> unique;
    zeth::DenseSet<Value> seen(op->getNumOperands());
    for (Value operand : op->getOperands())
      if (seen.insert(operand).second)
        unique.push_back(operand);
    if (unique.size() == op->getNumOperands())
      return failure();
    return operand_list_detail::rebuild(op, unique, op->getAttrDictionary().getValue(), rewriter);
  }
};

template <typename OpTy> struct RemoveEmptyShapeOperandsPattern : public OpRewritePattern<OpTy> {
  using OpRewritePattern<OpTy>::OpRewritePattern;

  LogicalResult matchAndRewrite(OpTy op, PatternRewriter &rewriter) const override {
    SmallVector<Value, 8> kept;
    for (Value operand : op->getOperands())
      if (!operand_list_detail::isEmptyShape(operand))
        kept.push_back(operand);
    if (kept.empty() && OperandListLimits<OpTy>::kMinOperands == 0) {
      // Broadcasting nothing but empty shapes gives the empty shape, which only a shape or a
      // tensor<0xindex> can hold; a result of another length is left alone.
      Type resultType = op->getResult(0).getType();
      if (!zeth::isa<ShapeType>(resultType) &&
          resultType != getExtentTensorType(op->getContext(), 0))
        return failure();
      auto empty =
          ConstShapeOp::create(rewriter, op->getLoc(), resultType, rewriter.getIndexTensorAttr({}));
      rewriter.replaceOp(op, empty.getOperation());
      return success();
    }
    if (kept.size() == op->getNumOperands())
      return failure();
    return operand_list_detail::rebuild(op, kept, op->getAttrDictionary().getValue(), rewriter);
  }
};

template <typename OpTy>
struct CanonicalizeCastExtentTensorOperandsPattern : public OpRewritePattern<OpTy> {
  using OpRewritePattern<OpTy>::OpRewritePattern;

  LogicalResult matchAndRewrite(OpTy op, PatternRewriter &rewriter) const override {
    SmallVector<Value, 8> operands;
    bool replaced = false;
    for (Value operand : op->getOperands()) {
      operands.push_back(operand);
      auto cast = operand.getDefiningOp<tensor::CastOp>();
      if (!cast)
        continue;
      // Only a cast that forgets the static length of an extent tensor says nothing new; a
      // cast from an unranked tensor would leave an operand that is no extent tensor.
      auto castType = zeth::dyn_cast<RankedTensorType>(cast.getType());
      if (!castType || castType.getRank() < 1 || !castType.isDynamicDim(0) ||
          !isExtentTensorType(cast.getSource().getType()))
        continue;
      operands.back() = cast.getSource();
      replaced = true;
    }
    if (!replaced)
      return failure();
    return operand_list_detail::rebuild(op, operands, {}, rewriter);
  }
};

} // namespace norq::shape
