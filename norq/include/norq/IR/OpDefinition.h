// Operation classes: `Op<ConcreteOp, Traits...>` wraps an `Operation*` and gives it a typed
// face; the trait list fixes what the class is (its counts, parents, terminators, interfaces)
// and the order in which it is verified.
//
// Verification of one operation, as the framework drives it through the registration:
//   1. each trait's `verifyTrait`, in the order of the trait list (`OpInvariants` runs the
//      class's `verifyInvariantsImpl`); the first failure ends it;
//   2. the class's own `verify`, where it has one;
//   3. the operations nested in the regions (by the verifier driver);
//   4. the region phase: each trait's `verifyRegionTrait` in trait-list order, then the
//      class's own `verifyRegions`, where it has one.
//
// Hand-written hooks are found by name on the concrete class (`verify`, `verifyRegions`,
// `fold`, `parse`, `print`, `getCanonicalizationPatterns` and the property hooks); a class
// without one gets the framework's default.
#pragma once

#include "norq/IR/Builders.h"
#include "norq/IR/Dialect.h"

namespace norq {
class OpAsmParser;
class OpAsmPrinter;
class RewritePatternSet;

/// A tag whose identity stands for a trait template.
template <template <typename> class Trait> struct TraitTag {};

template <template <typename> class Trait> bool OperationName::hasTrait() const {
  return hasTrait(TypeID::get<TraitTag<Trait>>());
}

class OpState {
public:
  explicit operator bool() const { return state != nullptr; }
  operator Operation *() const { return state; }
  Operation *operator->() const { return state; }
  Operation *getOperation() const { return state; }
  NORQContext *getContext() const { return state->getContext(); }
  Location getLoc() const { return state->getLoc(); }
  InFlightDiagnostic emitError(const Twine &message = {}) { return state->emitError(message); }
  InFlightDiagnostic emitOpError(const Twine &message = {}) { return state->emitOpError(message); }
  InFlightDiagnostic emitWarning(const Twine &message = {}) { return state->emitWarning(message); }
  InFlightDiagnostic emitRemark(const Twine &message = {}) { return state->emitRemark(message); }
  void dump() { state->dump(); }
  bool operator==(const OpState &other) const { return state == other.state; }
  bool operator!=(const OpState &other) const { return state != other.state; }

protected:
  explicit OpState(Operation *state) : state(state) {}

private:
  Operation *state;
};

/// The fold adaptor of classes that declare none: the operands' constants.
class GenericFoldAdaptor {
public:
  GenericFoldAdaptor(ArrayRef<Attribute> operands, Operation *op) : operands(operands), op(op) {}
  ArrayRef<Attribute> getOperands() const { return operands; }
  Attribute getOperand(unsigned i) const { return operands[i]; }
  Operation *getOperation() const { return op; }

private:
  ArrayRef<Attribute> operands;
  Operation *op;
};

namespace OpTrait {
/// The base of every trait: CRTP over the concrete operation class.
template <typename ConcreteType, template <typename> class TraitType> class TraitBase {};
template <typename ConcreteType> class IsIsolatedFromAbove;
} // namespace OpTrait

namespace detail {
template <typename Trait> LogicalResult verifyTraitOf(Operation *op) {
  if constexpr (requires { Trait::verifyTrait(op); })
    return Trait::verifyTrait(op);
  else
    return success();
}
template <typename Trait> constexpr bool hasRegionTrait = requires(Operation *op) {
  Trait::verifyRegionTrait(op);
};
template <typename Trait> LogicalResult verifyRegionTraitOf(Operation *op) {
  if constexpr (hasRegionTrait<Trait>)
    return Trait::verifyRegionTrait(op);
  else
    return success();
}
template <typename Trait>
LogicalResult foldTraitOf(Operation *op, ArrayRef<Attribute> operands,
                          SmallVectorImpl<OpFoldResult> &results) {
  if constexpr (requires { Trait::foldTraits(op, operands, results); })
    return Trait::foldTraits(op, operands, results);
  else
    return failure();
}
template <typename Trait> void addInterfaceOf(InterfaceMap &map) {
  if constexpr (requires {
                  Trait::getInterfaceID();
                  Trait::getInterfaceConcept();
                })
    map.insert(Trait::getInterfaceID(), Trait::getInterfaceConcept());
}
} // namespace detail

template <typename ConcreteType, template <typename> class... Traits>
class Op : public OpState, public Traits<ConcreteType>... {
public:
  using ConcreteOpType = ConcreteType;
  using Properties = EmptyProperties;
  using FoldAdaptor = GenericFoldAdaptor;

  Op() : OpState(nullptr) {}
  Op(std::nullptr_t) : OpState(nullptr) {}
  explicit Op(Operation *state) : OpState(state) {}

  static bool classof(const Operation *op) {
    if (auto info = op->getRegisteredInfo())
      return info->getTypeID() == TypeID::get<ConcreteType>();
    return op->getName().getStringRef() == ConcreteType::getOperationName();
  }

  template <template <typename> class Trait> static constexpr bool hasTrait() {
    return (std::is_same_v<Trait<ConcreteType>, Traits<ConcreteType>> || ...);
  }
  static bool hasTrait([[maybe_unused]] TypeID traitID) {
    return ((traitID == TypeID::get<TraitTag<Traits>>()) || ...);
  }
  static InterfaceMap getInterfaceMap() {
    InterfaceMap map;
    (detail::addInterfaceOf<Traits<ConcreteType>>(map), ...);
    return map;
  }

  /// Steps 1 and 2 of verification.
  static LogicalResult verifyInvariants([[maybe_unused]] Operation *op) {
    if (!(succeeded(detail::verifyTraitOf<Traits<ConcreteType>>(op)) && ...))
      return failure();
    if constexpr (requires(ConcreteType concrete) { concrete.verify(); })
      return ConcreteType(op).verify();
    else
      return success();
  }
  /// Whether the class has step-4 checks of its own.
  static constexpr bool hasOwnRegionVerifier() {
    return requires(ConcreteType concrete) { concrete.verifyRegions(); };
  }
  /// Whether step 4 checks anything.
  static constexpr bool hasRegionVerifier() {
    return hasOwnRegionVerifier() || (detail::hasRegionTrait<Traits<ConcreteType>> || ...);
  }
  /// Step 4 of verification.
  static LogicalResult verifyRegionInvariants([[maybe_unused]] Operation *op) {
    if (!(succeeded(detail::verifyRegionTraitOf<Traits<ConcreteType>>(op)) && ...))
      return failure();
    if constexpr (hasOwnRegionVerifier())
      return ConcreteType(op).verifyRegions();
    else
      return success();
  }

  static void getCanonicalizationPatterns(RewritePatternSet &, NORQContext *) {}

  /// The folds of the traits (commutative operands, casts), in trait order; the first that
  /// succeeds wins.
  static LogicalResult foldAllTraits([[maybe_unused]] Operation *op,
                                     [[maybe_unused]] ArrayRef<Attribute> operands,
                                     [[maybe_unused]] SmallVectorImpl<OpFoldResult> &results) {
    bool folded =
        (succeeded(detail::foldTraitOf<Traits<ConcreteType>>(op, operands, results)) || ...);
    return success(folded);
  }
};

/// An operation interface: a typed view of any operation whose class implements it.
/// `Concept` is a table of functions; each class's `Trait` provides its table.
template <typename ConcreteInterface, typename ConceptT> class OpInterface : public OpState {
public:
  using Concept = ConceptT;
  OpInterface() : OpState(nullptr) {}
  OpInterface(std::nullptr_t) : OpState(nullptr) {}
  explicit OpInterface(Operation *op)
      : OpState(op), impl(op ? lookup(op) : nullptr) {}
  template <typename ConcreteOp>
    requires std::is_base_of_v<OpState, ConcreteOp>
  OpInterface(ConcreteOp op) : OpInterface(op.getOperation()) {}

  static TypeID getInterfaceID() { return TypeID::get<ConcreteInterface>(); }
  static bool classof(const Operation *op) { return lookup(op) != nullptr; }
  const Concept *getImpl() const { return impl; }

protected:
  static const Concept *lookup(const Operation *op) {
    return static_cast<const Concept *>(op->getName().getInterfaceConcept(getInterfaceID()));
  }
  const Concept *impl = nullptr;
};

/// The base of an interface's `Trait<ConcreteOp>`: registers `ConceptT` built by `makeConcept`.
template <typename Interface, typename ConcreteOp> struct InterfaceTraitBase {
  static TypeID getInterfaceID() { return Interface::getInterfaceID(); }
};

} // namespace norq

// ----- Registration of an operation class ----------------------------------------------------

namespace norq {
namespace detail {
/// Prints `op` in the generic form; for classes without syntax of their own.
void printGenericOpForm(OpAsmPrinter &printer, Operation *op);
LogicalResult reportEmptyProperties(EmitErrorFn emitError);
/// The fold step shared by every class: interprets a single-result fold's answer, then runs
/// the trait folds when nothing else was produced.
LogicalResult finishSingleResultFold(Operation *op, OpFoldResult result,
                                     SmallVectorImpl<OpFoldResult> &results,
                                     function_ref<LogicalResult()> traitFold);
} // namespace detail

/// Forwards the framework's generic hooks to the members of `ConcreteOp`.
template <typename ConcreteOp> class RegisteredOperationName::Model : public OperationName::Impl {
  using Props = typename ConcreteOp::Properties;
  static constexpr bool kHasProperties = !std::is_same_v<Props, EmptyProperties>;

public:
  explicit Model(Dialect *dialect)
      : Impl(StringAttr::get(dialect->getContext(), ConcreteOp::getOperationName()), dialect,
             TypeID::get<ConcreteOp>(), ConcreteOp::getInterfaceMap()) {
    isolatedFromAbove = ConcreteOp::template hasTrait<OpTrait::IsIsolatedFromAbove>();
    regionVerifier = ConcreteOp::hasRegionVerifier();
  }

  LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands,
                         SmallVectorImpl<OpFoldResult> &results) override {
    using Adaptor = typename ConcreteOp::FoldAdaptor;
    auto traitFold = [&]() -> LogicalResult {
      return ConcreteOp::foldAllTraits(op, operands, results);
    };
    if constexpr (requires(ConcreteOp c, Adaptor a) {
                    { c.fold(a) } -> std::convertible_to<OpFoldResult>;
                  }) {
      ConcreteOp concrete(op);
      OpFoldResult result = concrete.fold(Adaptor(operands, concrete));
      return detail::finishSingleResultFold(op, result, results, traitFold);
    } else if constexpr (requires(ConcreteOp c, Adaptor a, SmallVectorImpl<OpFoldResult> &r) {
                           c.fold(a, r);
                         }) {
      ConcreteOp concrete(op);
      return concrete.fold(Adaptor(operands, concrete), results);
    } else {
      if (!results.empty())
        return failure();
      return traitFold();
    }
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *context) override {
    ConcreteOp::getCanonicalizationPatterns(patterns, context);
  }
  bool hasTrait(TypeID traitID) override { return ConcreteOp::hasTrait(traitID); }
  ParseAssemblyFn getParseAssemblyFn() override {
    if constexpr (requires(OpAsmParser &p, OperationState &s) { ConcreteOp::parse(p, s); })
      return &ConcreteOp::parse;
    else
      return nullptr;
  }
  void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef) override {
    if constexpr (requires(ConcreteOp c, OpAsmPrinter &p) { c.print(p); })
      ConcreteOp(op).print(printer);
    else
      detail::printGenericOpForm(printer, op);
  }
  LogicalResult verifyInvariants(Operation *op) override {
    return ConcreteOp::verifyInvariants(op);
  }
  LogicalResult verifyRegionInvariants(Operation *op) override {
    return ConcreteOp::verifyRegionInvariants(op);
  }

  // Properties.
  std::optional<Attribute> getInherentAttr(Operation *op, StringRef attrName) override {
    if constexpr (kHasProperties)
      return ConcreteOp::getInherentAttr(op->getContext(), op->getProperties<Props>(), attrName);
    else
      return std::nullopt;
  }
  void setInherentAttr(Operation *op, StringAttr attrName, Attribute value) override {
    if constexpr (kHasProperties)
      ConcreteOp::setInherentAttr(op->getProperties<Props>(), attrName.getValue(), value);
  }
  void populateInherentAttrs(Operation *op, NamedAttrList &attrs) override {
    if constexpr (kHasProperties)
      ConcreteOp::populateInherentAttrs(op->getContext(), op->getProperties<Props>(), attrs);
  }
  LogicalResult verifyInherentAttrs(OperationName opName, NamedAttrList &attrs,
                                    EmitErrorFn emitError) override {
    if constexpr (kHasProperties)
      return ConcreteOp::verifyInherentAttrs(opName, attrs, emitError);
    else
      return success();
  }
  size_t getOpPropertyByteSize() override { return kHasProperties ? sizeof(Props) : 0; }
  size_t getOpPropertyAlignment() override { return alignof(Props); }
  void initProperties(OperationName, PropertyRef storage, PropertyRef init) override {
    if constexpr (kHasProperties) {
      if (init)
        new (storage.get()) Props(*init.as<Props>());
      else
        new (storage.get()) Props();
    }
  }
  void deleteProperties(PropertyRef properties) override {
    if constexpr (kHasProperties)
      properties.as<Props>()->~Props();
  }
  LogicalResult setPropertiesFromAttr(OperationName, PropertyRef properties, Attribute attr,
                                      EmitErrorFn emitError) override {
    if constexpr (kHasProperties)
      return ConcreteOp::setPropertiesFromAttr(*properties.as<Props>(), attr, emitError);
    else
      return detail::reportEmptyProperties(emitError);
  }
  LogicalResult setPropertiesFromParsedAttr(OperationName name, PropertyRef properties,
                                            Attribute attr, EmitErrorFn emitError) override {
    if constexpr (requires(Props &p) {
                    ConcreteOp::setPropertiesFromParsedAttr(p, attr, emitError);
                  })
      return ConcreteOp::setPropertiesFromParsedAttr(*properties.as<Props>(), attr, emitError);
    else
      return setPropertiesFromAttr(name, properties, attr, emitError);
  }
  Attribute getPropertiesAsAttr(Operation *op) override {
    if constexpr (kHasProperties)
      return ConcreteOp::getPropertiesAsAttr(op->getContext(), op->getProperties<Props>());
    else
      return {};
  }
  void copyProperties(PropertyRef to, PropertyRef from) override {
    if constexpr (kHasProperties)
      *to.as<Props>() = *from.as<Props>();
  }
  bool compareProperties(PropertyRef lhs, PropertyRef rhs) override {
    if constexpr (kHasProperties)
      return *lhs.as<Props>() == *rhs.as<Props>();
    else
      return true;
  }
  uint64_t hashProperties(PropertyRef properties) override {
    if constexpr (kHasProperties)
      return ConcreteOp::computePropertiesHash(*properties.as<Props>());
    else
      return 0;
  }
};

template <typename ConcreteOp> void RegisteredOperationName::insert(Dialect &dialect) {
  SmallVector<StringRef, 4> attrNames;
  if constexpr (requires { ConcreteOp::getAttributeNames(); })
    for (StringRef attrName : ConcreteOp::getAttributeNames())
      attrNames.push_back(attrName);
  insert(std::make_unique<Model<ConcreteOp>>(&dialect), attrNames);
}

} // namespace norq
