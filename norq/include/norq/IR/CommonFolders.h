// Generic constant folders that operation folders build on.
#pragma once

#include "norq/IR/BuiltinAttributes.h"

namespace norq {

/// Folds a two-operand operation over integer constants: a poison operand (of class
/// `PoisonAttrT`) wins, lhs first; otherwise both constants must be typed attributes of one
/// type, and the result is `calculate` applied to two integer attributes, to two splats, or
/// element by element to two dense elements attributes of at most `kMaxExpandedElements`.
template <typename AttrElementT, typename ElementValueT, typename PoisonAttrT,
          typename CalculationT>
Attribute constFoldBinaryOp(ArrayRef<Attribute> operands, CalculationT &&calculate) {
  if (operands.size() != 2)
    return {};
  if constexpr (!std::is_void_v<PoisonAttrT>) {
    if (zeth::isa_and_nonnull<PoisonAttrT>(operands[0]))
      return operands[0];
    if (zeth::isa_and_nonnull<PoisonAttrT>(operands[1]))
      return operands[1];
  }
  auto lhsTyped = zeth::dyn_cast_or_null<TypedAttr>(operands[0]);
  auto rhsTyped = zeth::dyn_cast_or_null<TypedAttr>(operands[1]);
  if (!lhsTyped || !rhsTyped || lhsTyped.getType() != rhsTyped.getType())
    return {};
  if (auto lhs = zeth::dyn_cast<AttrElementT>(operands[0])) {
    auto rhs = zeth::dyn_cast<AttrElementT>(operands[1]);
    if (!rhs)
      return {};
    return AttrElementT::get(lhs.getType(), calculate(lhs.getValue(), rhs.getValue()));
  }
  auto lhsDense = zeth::dyn_cast<DenseElementsAttr>(operands[0]);
  auto rhsDense = zeth::dyn_cast<DenseElementsAttr>(operands[1]);
  if (!lhsDense || !rhsDense)
    return {};
  if (lhsDense.isSplat() && rhsDense.isSplat()) {
    ElementValueT value = calculate(lhsDense.template getSplatValue<ElementValueT>(),
                                    rhsDense.template getSplatValue<ElementValueT>());
    return DenseElementsAttr::get(lhsDense.getType(), ArrayRef<ElementValueT>(value));
  }
  if (lhsDense.getNumElements() > kMaxExpandedElements)
    return {};
  SmallVector<ElementValueT, 8> values;
  auto lhsValues = lhsDense.template getValues<ElementValueT>();
  auto rhsValues = rhsDense.template getValues<ElementValueT>();
  for (auto l = lhsValues.begin(), r = rhsValues.begin(); l != lhsValues.end(); ++l, ++r)
    values.push_back(calculate(*l, *r));
  return DenseElementsAttr::get(lhsDense.getType(), ArrayRef<ElementValueT>(values));
}

} // namespace norq
