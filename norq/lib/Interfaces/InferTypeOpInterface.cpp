// Checks of declared against inferred result types.
#include "norq/Interfaces/InferTypeOpInterface.h"

using namespace norq;

// Compares the result types an operation declares with those its inference hook computes from
// operands, attributes, properties and regions. The verifier entry point unpacks an existing
// operation and hands the pieces to the comparison; the fatal report serves the case where only an
// OperationState is at hand.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::InferTypeOpInterface)

LogicalResult InferTypeOpInterface::refine(const void *table, StringRef opName,
                                           NORQContext *context, std::optional<Location> location,
                                           ValueRange operands, DictionaryAttr attributes,
                                           PropertyRef properties, RegionRange regions,
                                           TypeRange returnTypes) {
  // `table` arrives untyped and the cast is unchecked, so it must point to this interface's
  // Concept.
  auto *concept_ = static_cast<const Concept *>(table);
  SmallVector<Type, 4> inferred;
  // A failed inference is passed on without a message from here.
  if (failed(concept_->inferReturnTypes(context, location, operands, attributes, properties,
                                        regions, inferred)))
    return failure();
  if (concept_->isCompatibleReturnTypes(inferred, returnTypes))
    return success();
  // Without a location a mismatch still fails, but silently.
  if (location)
    norq::emitError(*location) << "'" << opName << "' op inferred type(s) " << TypeRange(inferred)
                               << " are incompatible with return type(s) of operation "
                               << TypeRange(returnTypes);
  return failure();
}

LogicalResult detail::verifyInferredResultTypes(Operation *op, const void *table) {
  return InferTypeOpInterface::refine(
      table, op->getName().getStringRef(), op->getContext(), op->getLoc(), op->getOperands(),
      // The inherent attributes are in the record.
      op->getDiscardableAttrDictionary(), op->getPropertiesStorage(), RegionRange(op->getRegions()),
      op->getResultTypes());
}

void detail::reportFatalInferReturnTypesError(OperationState &state) {
  std::string message;
  raw_string_ostream os(message);
  os << "Failed to infer result type(s):\n\"" << state.name.getStringRef() << "\"(...) "
     << state.attributes.getDictionary(state.getContext()) << " : ("
     << TypeRange(ValueRange(state.operands).getTypes()) << ") -> ( ??? )";
  zeth::report_fatal_error(message);
}
