// CastOpInterface: an operation that turns values of some types into values of other types
// without computing anything else. The class answers which type pairs it accepts with a
// static `bool areCastCompatible(TypeRange inputs, TypeRange outputs)`.
//
// The trait adds a check (after the traits listed before it) that the operand and result
// types are cast compatible, and a trait fold: a cast whose one operand already has the one
// result type folds to that operand. The fold runs only when the class's own fold produced
// nothing.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

namespace impl {
/// At least one result, and `areCastCompatible` (the class's) accepts the operand types as
/// inputs and the result types as outputs; else "operand type <T> and result type <U> are
/// cast incompatible".
LogicalResult verifyCastInterfaceOp(Operation *op,
                                    bool (*areCastCompatible)(TypeRange inputs, TypeRange outputs));
/// Appends the operand when `op` has one operand and one result of the same type; fails
/// otherwise, leaving `foldResults` as it was.
LogicalResult foldCastInterfaceOp(Operation *op, ArrayRef<Attribute> attrOperands,
                                  SmallVectorImpl<OpFoldResult> &foldResults);
} // namespace impl

namespace detail {
struct CastOpInterfaceConcept {
  bool (*areCastCompatible)(TypeRange inputs, TypeRange outputs);
};
} // namespace detail

class CastOpInterface : public OpInterface<CastOpInterface, detail::CastOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<CastOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&ConcreteOp::areCastCompatible};
      return &table;
    }
    /// The common case inline, where the class's answer can be inlined too; any failure
    /// goes through the full check for its diagnostic.
    static LogicalResult verifyTrait(Operation *op) {
      if (op->getNumOperands() == 1 && op->getNumResults() == 1) {
        Type operandType = op->getOperand(0).getType(), resultType = op->getResult(0).getType();
        if (ConcreteOp::areCastCompatible(operandType, resultType))
          return success();
      }
      return impl::verifyCastInterfaceOp(op, &ConcreteOp::areCastCompatible);
    }
    /// Found by the fold hook of the registered operation.
    static LogicalResult foldTraits(Operation *op, ArrayRef<Attribute> operands,
                                    SmallVectorImpl<OpFoldResult> &results) {
      return impl::foldCastInterfaceOp(op, operands, results);
    }
  };

  bool areCastCompatible(TypeRange inputs, TypeRange outputs) const {
    return getImpl()->areCastCompatible(inputs, outputs);
  }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::CastOpInterface)
