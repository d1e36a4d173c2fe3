// The framework's side of folding: interpreting fold answers, constant matching and the
// commutative-operand fold.
#include "norq/IR/Matchers.h"
#include "norq/IR/OpTraits.h"

using namespace norq;

// Interprets fold answers, reads constants back out of operations and moves constant operands to
// the end. A fold that returns the operation's own first result means it changed in place, and
// nothing is recorded for it. Any other non-null answer is pushed to the results. The trait fold
// gets its turn when the fold produced no new result and the list is still empty. The integer
// matchers are built on getConstantValue, which asks a constant operation to fold itself without
// operand constants.
LogicalResult detail::finishSingleResultFold(Operation *op, OpFoldResult result,
                                             SmallVectorImpl<OpFoldResult> &results,
                                             function_ref<LogicalResult()> traitFold) {
  bool inPlace = result.isValue() && result.getValue() == op->getResult(0);
  if (result && !inPlace) {
    results.push_back(result);
    return success();
  }
  if (!results.empty())
    return success(inPlace);
  if (succeeded(traitFold()))
    return success();
  return success(inPlace);
}

Attribute detail::getConstantValue(Operation *op) {
  if (!op || !op->hasTrait<OpTrait::ConstantLike>() || op->getNumResults() != 1)
    return {};
  SmallVector<OpFoldResult, 1> results;
  if (failed(op->fold({}, results)) || results.size() != 1)
    return {};
  return results.front().getAttribute();
}

bool detail::constant_int_value_binder::match(Operation *op) const {
  Attribute attr = getConstantValue(op);
  if (!attr)
    return false;
  Type type = op->getResult(0).getType();
  if (!zeth::isa<RankedTensorType, VectorType, IntegerType, IndexType>(type))
    return false;
  if (auto integer = zeth::dyn_cast<IntegerAttr>(attr)) {
    if (bind)
      *bind = integer.getValue();
    return true;
  }
  // A tensor or vector constant matches when all its elements are equal, and binds that one
  // element.
  if (auto dense = zeth::dyn_cast<DenseIntElementsAttr>(attr); dense && dense.isSplat()) {
    if (bind)
      *bind = dense.getSplatValue<APInt>();
    return true;
  }
  return false;
}

bool detail::constant_int_equals::match(Operation *op) const {
  APInt integer;
  // The comparison is on the sign-extended value, so an i8 with all bits set equals -1 and not
  // 255.
  return constant_int_value_binder(&integer).match(op) &&
         integer.getSExtValue() == value;
}

LogicalResult OpTrait::impl::foldCommutative(Operation *op, ArrayRef<Attribute>,
                                             SmallVectorImpl<OpFoldResult> &) {
  // Operands defined by constants move behind the others; each group keeps its order.
  SmallVector<Value, 4> nonConstant, constant;
  for (Value operand : op->getOperands()) {
    Operation *def = operand.getDefiningOp();
    (def && def->hasTrait<OpTrait::ConstantLike>() ? constant : nonConstant).push_back(operand);
  }
  SmallVector<Value, 4> reordered(nonConstant);
  reordered.append(constant.begin(), constant.end());
  bool changed = false;
  for (unsigned i = 0; i < reordered.size(); ++i)
    changed |= reordered[i] != op->getOperand(i);
  // Failure tells the caller that nothing changed. Operands (c1, x, c2, y) become (x, y, c1, c2);
  // a second run finds that order in place and fails, so repeated folding comes to an end.
  if (!changed)
    return failure();
  op->setOperands(reordered);
  return success();
}
