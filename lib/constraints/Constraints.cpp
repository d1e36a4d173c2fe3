// The hand-written hooks of the constraint operations and "shape.is_broadcastable": the
// binary builders, the operand count of "shape.cstr_broadcastable", the folders and the
// pattern lists. The rest of their classes, and the two rules, are generated from
// Constraints.ops.
//
// The folders only ever prove a requirement: they yield true when their rules show that it
// holds, and nothing otherwise. Only "shape.cstr_require" can fold to a failing witness, by
// passing its constant predicate through (a poison one gives a poison witness).
#include "shape/ShapeOps.h"

#include "Constraints.cpp.inc"

#include "shape_ops/OperandListPatterns.h"

#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::shape;

namespace norq::shape {

/// A broadcastability constraint needs two shapes. When an operand-list pattern would leave
/// fewer, no more than one shape that is not empty is left to constrain, and one shape always
/// broadcasts with itself and with empty ones: the constraint holds.
template <> struct OperandListLimits<CstrBroadcastableOp> {
  static constexpr unsigned kMinOperands = 2;
  static LogicalResult replaceShortList(CstrBroadcastableOp op, ValueRange,
                                        PatternRewriter &rewriter) {
    auto passing =
        ConstWitnessOp::create(rewriter, op.getLoc(), op.getType(), rewriter.getBoolAttr(true));
    rewriter.replaceOp(op.getOperation(), passing.getOperation());
    return success();
  }
};

} // namespace norq::shape

//===-- shape.cstr_broadcastable --------------------------------------------------------===//

void CstrBroadcastableOp::build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs) {
  build(builder, state, ValueRange{lhs, rhs}, ArrayRef<NamedAttribute>{});
}

LogicalResult CstrBroadcastableOp::verify() {
  if (getShapes().size() < 2)
    return emitOpError("required at least 2 input shapes");
  return success();
}

/// Whether `constant` holds no extent at all. A constant of another kind than an extent list
/// (a poison value, say) says nothing.
static bool isEmptyExtentList(Attribute constant) {
  auto elements = zeth::dyn_cast_or_null<DenseIntElementsAttr>(constant);
  return elements && elements.getNumElements() == 0;
}

OpFoldResult CstrBroadcastableOp::fold(FoldAdaptor adaptor) {
  BoolAttr passing = BoolAttr::get(getContext(), true);
  ArrayRef<Attribute> constants = adaptor.getShapes();

  // Empty shapes broadcast with anything: at most one other shape means nothing to check.
  unsigned nonScalar = 0;
  for (Attribute constant : constants)
    if (!isEmptyExtentList(constant) && ++nonScalar > 1)
      break;
  if (nonScalar <= 1)
    return passing;

  // All extents known from the constants.
  SmallVector<SmallVector<int64_t, 6>, 4> extents;
  bool allConstant = true;
  opsupport::ExtentBudget constantBudget;
  for (Attribute constant : constants) {
    extents.emplace_back();
    if (failed(constantBudget.appendExtents(constant, extents.back()))) {
      allConstant = false;
      break;
    }
  }
  if (allConstant && OpTrait::util::staticallyKnownBroadcastable(extents))
    return passing;

  // Extents known from where the operands come from, dynamic ones included.
  extents.clear();
  opsupport::ExtentBudget knownBudget;
  for (Value shape : getShapes()) {
    extents.emplace_back();
    if (failed(getShapeVec(shape, extents.back())) || !knownBudget.consume(extents.back().size()))
      return {};
  }
  if (OpTrait::util::staticallyKnownBroadcastable(extents))
    return passing;
  return {};
}

void CstrBroadcastableOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<CanonicalizeCastExtentTensorOperandsPattern<CstrBroadcastableOp>,
               CstrBroadcastableEqOps, RemoveDuplicateOperandsPattern<CstrBroadcastableOp>,
               RemoveEmptyShapeOperandsPattern<CstrBroadcastableOp>>();
}

//===-- shape.cstr_eq -------------------------------------------------------------------===//

// Only the very same constant everywhere proves equality; different constants give no fold,
// not a failing witness.
OpFoldResult CstrEqOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> constants = adaptor.getShapes();
  if (!constants.empty() && !constants.front())
    return {};
  for (Attribute constant : constants)
    if (constant != constants.front())
      return {};
  return BoolAttr::get(getContext(), true);
}

void CstrEqOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<CstrEqEqOps>();
}

//===-- shape.cstr_require --------------------------------------------------------------===//

// A constant predicate becomes the witness: true passes, false fails.
// A poison predicate passes through as well: it becomes a poison witness, which no pattern
// takes for a passing one.
OpFoldResult CstrRequireOp::fold(FoldAdaptor adaptor) {
  Attribute pred = adaptor.getPred();
  if (zeth::isa_and_nonnull<BoolAttr, ub::PoisonAttr>(pred))
    return pred;
  return {};
}

//===-- shape.is_broadcastable ----------------------------------------------------------===//

void IsBroadcastableOp::build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs) {
  build(builder, state, ValueRange{lhs, rhs}, ArrayRef<NamedAttribute>{});
}

OpFoldResult IsBroadcastableOp::fold(FoldAdaptor adaptor) {
  if (adaptor.getShapes().size() > 1)
    return {};
  return BoolAttr::get(getContext(), true);
}

void IsBroadcastableOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<RemoveDuplicateOperandsPattern<IsBroadcastableOp>>();
}
