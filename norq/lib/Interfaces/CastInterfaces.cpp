// The check and the fold shared by cast operations.
#include "norq/Interfaces/CastInterfaces.h"

using namespace norq;

// Supplies the verifier and the fold that cast operations share: the verifier leaves the verdict
// on the types to a predicate passed in by the caller and words the mismatch, while the fold drops
// a one-to-one cast that changes no type.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::CastOpInterface)

LogicalResult impl::verifyCastInterfaceOp(Operation *op,
                                          bool (*areCastCompatible)(TypeRange, TypeRange)) {
  if (op->getNumResults() == 0)
    return op->emitOpError("expected at least one result for a cast operation");
  TypeRange operandTypes = op->getOperandTypes();
  TypeRange resultTypes = op->getResultTypes();
  if (areCastCompatible(operandTypes, resultTypes))
    return success();
  InFlightDiagnostic diag = op->emitOpError("operand type");
  // The wording follows the count: no operands give "operand types []", one gives "operand type"
  // and that type, more give "operand types" and the list.
  if (operandTypes.empty())
    diag << "s []";
  else if (operandTypes.size() == 1)
    diag << " " << operandTypes.front();
  else
    diag << "s " << operandTypes;
  diag << " and result type";
  if (resultTypes.size() == 1)
    diag << " " << resultTypes.front();
  else
    diag << "s " << resultTypes;
  diag << " are cast incompatible";
  return failure();
}

LogicalResult impl::foldCastInterfaceOp(Operation *op, ArrayRef<Attribute>,
                                        SmallVectorImpl<OpFoldResult> &foldResults) {
  if (op->getNumOperands() != 1 || op->getNumResults() != 1)
    return failure();
  Value source = op->getOperand(0);
  // The null test must come first, since the type is read through the value.
  if (!source || source.getType() != op->getResult(0).getType())
    return failure();
  foldResults.push_back(source);
  return success();
}
