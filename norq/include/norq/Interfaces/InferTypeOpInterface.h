// Result-type inference: an operation that implements `InferTypeOpInterface` can compute its
// result types from its operands, attributes, properties and regions. Its builders use the
// inference, and verification checks (in the region phase) that the declared result types
// are compatible with the inferred ones.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

namespace detail {
struct InferTypeOpInterfaceConcept {
  LogicalResult (*inferReturnTypes)(NORQContext *, std::optional<Location>, ValueRange,
                                    DictionaryAttr, PropertyRef, RegionRange,
                                    SmallVectorImpl<Type> &);
  bool (*isCompatibleReturnTypes)(TypeRange, TypeRange);
};

/// Checks `op`'s result types against the ones `table` (its class's) infers, reporting on `op`.
LogicalResult verifyInferredResultTypes(Operation *op, const void *table);
/// Stops the process: a builder could not infer the result types of the operation that
/// `state` describes. The inference's own diagnostics have been reported at the state's
/// location.
[[noreturn]] void reportFatalInferReturnTypesError(OperationState &state);
} // namespace detail

class InferTypeOpInterface
    : public OpInterface<InferTypeOpInterface, detail::InferTypeOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<InferTypeOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&ConcreteOp::inferReturnTypes, &isCompatible};
      return &table;
    }
    /// A class may tell, without inferring, that its declared result types are ones that
    /// inference accepts (`static bool hasInferredResultTypes(Operation *)`, false when it
    /// cannot tell); otherwise, as on every failure, the types are inferred and compared.
    static LogicalResult verifyRegionTrait(Operation *op) {
      if constexpr (requires { ConcreteOp::hasInferredResultTypes(op); })
        if (ConcreteOp::hasInferredResultTypes(op))
          return success();
      return detail::verifyInferredResultTypes(op, getInterfaceConcept());
    }
    /// Identical types in order, unless the class says otherwise.
    static bool isCompatible(TypeRange inferred, TypeRange declared) {
      if constexpr (requires { ConcreteOp::isCompatibleReturnTypes(inferred, declared); })
        return ConcreteOp::isCompatibleReturnTypes(inferred, declared);
      else
        return inferred == declared;
    }
    /// Infers and compares; reports "'op' op inferred type(s) ... are incompatible with
    /// return type(s) of operation ..." at `location` when given.
    static LogicalResult refineReturnTypes(NORQContext *context, std::optional<Location> location,
                                           ValueRange operands, DictionaryAttr attributes,
                                           PropertyRef properties, RegionRange regions,
                                           SmallVectorImpl<Type> &returnTypes) {
      return InferTypeOpInterface::refine(getInterfaceConcept(), ConcreteOp::getOperationName(),
                                          context, location, operands, attributes, properties,
                                          regions, returnTypes);
    }
  };

  LogicalResult inferReturnTypes(NORQContext *context, std::optional<Location> location,
                                 ValueRange operands, DictionaryAttr attributes,
                                 PropertyRef properties, RegionRange regions,
                                 SmallVectorImpl<Type> &inferred) {
    return getImpl()->inferReturnTypes(context, location, operands, attributes, properties, regions,
                                       inferred);
  }
  bool isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
    return getImpl()->isCompatibleReturnTypes(inferred, declared);
  }

  /// The shared body of `refineReturnTypes` and of the verifier's check.
  static LogicalResult refine(const void *table, StringRef opName, NORQContext *context,
                              std::optional<Location> location, ValueRange operands,
                              DictionaryAttr attributes, PropertyRef properties,
                              RegionRange regions, TypeRange returnTypes);
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::InferTypeOpInterface)
