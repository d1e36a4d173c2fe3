// The hand-written hooks of "shape.add", "shape.mul" and "shape.div": their folders, and the
// result-type rules they share with the other size operations (SizeOpSupport.h). The rest of
// the classes is generated from SizeArithmetic.ops.
#include "shape/ShapeOps.h"

#include "SizeArithmetic.cpp.inc"

#include "SizeOpSupport.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/CommonFolders.h"
#include "norq/IR/Matchers.h"

using namespace norq;
using namespace norq::shape;

//===-- shape.add -----------------------------------------------------------------------===//

LogicalResult AddOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  // Emptied first so that the list ends with exactly one type, whatever the caller left in it.
  inferredReturnTypes.clear();
  // An index plus a size infers a size; two index operands infer an index.
  inferredReturnTypes.push_back(sizeops::sizeIfAnyIsSize(context, adaptor.getOperands()));
  return success();
}

// Size and index are interchangeable here, so an addition of two index values may still declare a
// size result.
bool AddOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}
// Looking at the result alone is enough: the type inferred above is always a size or an index, and
// the compatibility check accepts either against either.
bool AddOp::hasInferredResultTypes(Operation *op) { return sizeops::hasSizeOrIndexResult(op); }

LogicalResult AddOp::verify() { return verifySizeOrIndexOp(*this); }

// Tries the identity first, since it needs only the right operand to be constant. A zero on the
// left is not looked for, so 0 + x with an unknown x stays.
OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  // x + 0 is x when x has the result's type; only an integer constant of a built-in type
  // counts as the zero.
  if (getLhs().getType() == getType() && matchPattern(getRhs(), m_Zero()))
    return getLhs();
  // Two known integers fold to their sum, 3 and 4 to 7, wrapping at their bit width. Naming the
  // poison attribute lets a poison operand fold as well.
  return constFoldBinaryOp<IntegerAttr, APInt, ub::PoisonAttr>(
      adaptor.getOperands(), [](const APInt &lhs, const APInt &rhs) { return lhs + rhs; });
}

//===-- shape.mul -----------------------------------------------------------------------===//

LogicalResult MulOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::sizeIfAnyIsSize(context, adaptor.getOperands()));
  return success();
}

bool MulOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}
bool MulOp::hasInferredResultTypes(Operation *op) { return sizeops::hasSizeOrIndexResult(op); }

LogicalResult MulOp::verify() { return verifySizeOrIndexOp(*this); }

// The callback may decline by returning no value, which division needs; a product always exists.
// It wraps at the operands' width: in 64 bits, 2^32 * 2^32 gives 0.
OpFoldResult MulOp::fold(FoldAdaptor adaptor) {
  return sizeops::foldIndexIntegers(
      adaptor.getOperands(), IndexType::get(getContext()),
      [](const APInt &lhs, const APInt &rhs) -> std::optional<APInt> { return lhs * rhs; });
}

//===-- shape.div -----------------------------------------------------------------------===//

LogicalResult DivOp::inferReturnTypes(NORQContext *context, std::optional<Location>,
                                      Adaptor adaptor, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(sizeops::sizeIfAnyIsSize(context, adaptor.getOperands()));
  return success();
}

bool DivOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  return sizeops::areSizeOrIndexResults(inferred, declared);
}
bool DivOp::hasInferredResultTypes(Operation *op) { return sizeops::hasSizeOrIndexResult(op); }

LogicalResult DivOp::verify() { return verifySizeOrIndexOp(*this); }

// Division rounds towards negative infinity: -7 / 2 is -4. A zero divisor does not fold.
OpFoldResult DivOp::fold(FoldAdaptor adaptor) {
  return sizeops::foldIndexIntegers(adaptor.getOperands(), IndexType::get(getContext()),
                                    [](const APInt &lhs, const APInt &rhs) -> std::optional<APInt> {
                                      // Tested before dividing, because APInt division requires a
                                      // nonzero divisor.
                                      if (rhs.isZero())
                                        return std::nullopt;
                                      APInt quotient, remainder;
                                      // APInt rounds towards zero: -7 / 2 gives quotient -3 and
                                      // remainder -1.
                                      APInt::sdivrem(lhs, rhs, quotient, remainder);
                                      // Truncation differs from the floor only when the division
                                      // is inexact and the signs differ. So -7 / 2 goes from -3 to
                                      // -4, while -7 / -2 stays 3 and -8 / 2 stays -4. The
                                      // subtracted one is 64 bits wide, and APInt needs equal
                                      // widths, so the operands must be 64-bit too.
                                      if (!remainder.isZero() &&
                                          lhs.isNegative() != rhs.isNegative())
                                        quotient -= APInt(64, 1);
                                      return quotient;
                                    });
}
