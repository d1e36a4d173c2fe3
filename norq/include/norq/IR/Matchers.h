// Matchers over values and operations: `matchPattern(value, m_Constant(&attr))` and the like.
// A constant is an operation with the `ConstantLike` trait whose fold gives an attribute.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {
namespace detail {

/// The attribute a constant-like operation folds to, or null.
Attribute getConstantValue(Operation *op);

/// Matches a constant-like operation, binding its attribute (as AttrT).
template <typename AttrT = Attribute> struct constant_op_binder {
  AttrT *bind;
  explicit constant_op_binder(AttrT *bind = nullptr) : bind(bind) {}
  bool match(Operation *op) const {
    auto attr = zeth::dyn_cast_or_null<AttrT>(getConstantValue(op));
    if (!attr)
      return false;
    if (bind)
      *bind = attr;
    return true;
  }
};

/// Matches a constant of integer, index, ranked tensor or vector type whose value is an
/// integer, or a splat of one; binds the integer.
struct constant_int_value_binder {
  APInt *bind;
  explicit constant_int_value_binder(APInt *bind = nullptr) : bind(bind) {}
  bool match(Operation *op) const;
};

/// Matches an integer constant equal to `value` (through `constant_int_value_binder`).
struct constant_int_equals {
  int64_t value;
  bool match(Operation *op) const;
};

} // namespace detail

template <typename AttrT = Attribute>
detail::constant_op_binder<AttrT> m_Constant(AttrT *bind = nullptr) {
  return detail::constant_op_binder<AttrT>(bind);
}
inline detail::constant_int_value_binder m_ConstantInt(APInt *bind = nullptr) {
  return detail::constant_int_value_binder(bind);
}
inline detail::constant_int_equals m_Zero() { return {0}; }
inline detail::constant_int_equals m_One() { return {1}; }

/// Matches the operation defining `value` (false for a block argument).
template <typename Matcher> bool matchPattern(Value value, const Matcher &matcher) {
  Operation *op = value ? value.getDefiningOp() : nullptr;
  return op && matcher.match(op);
}
template <typename Matcher> bool matchPattern(Operation *op, const Matcher &matcher) {
  return op && matcher.match(op);
}

} // namespace norq
