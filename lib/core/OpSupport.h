// The pieces that every generated operation class shares, written once: property conversion
// to and from attribute dictionaries, the bodies of the generic and inferring builders, the
// create functions, operand-group arithmetic, value checks, and the error emitters of
// adaptor verification and declarative parsers. The code that opgen writes calls these; a
// hand-written hook may too. Internal to the library.
//
// Nothing here keeps state; every function works on what it is given.
#pragma once

#include "norq/IR/OpImplementation.h"
#include "norq/Interfaces/InferTypeOpInterface.h"
#include "shape/Export.h"

#include <utility>

namespace norq::shape::opsupport {

// ----- Operations and states ------------------------------------------------------------------

/// Creates an operation of class OpT through `OpT::build` at the builder's insertion point.
/// Returns it as OpT when its name is registered as OpT, else a null OpT; the operation stays
/// inserted either way.
template <typename OpT, typename... Args>
OpT createOp(OpBuilder &builder, Location location, Args &&...args) {
  OperationState state(location, OpT::getOperationName());
  OpT::build(builder, state, std::forward<Args>(args)...);
  Operation *op = builder.create(state);
  std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
  if (!info || info->getTypeID() != TypeID::get<OpT>())
    return OpT();
  return OpT(op);
}

inline void addRegions(OperationState &state, unsigned count) {
  for (unsigned i = 0; i < count; ++i)
    state.addRegion();
}

template <typename OpT> constexpr bool hasProperties() {
  return !std::is_same_v<typename OpT::Properties, EmptyProperties>;
}

/// Converts the state's attribute list into its record when `attributes` is not empty. A
/// conversion failure is a fatal "Property conversion failed.".
template <typename OpT>
void convertAttributesToProperties(OperationState &state, ArrayRef<NamedAttribute> attributes) {
  if constexpr (hasProperties<OpT>()) {
    if (attributes.empty())
      return;
    auto &properties = state.getOrAddProperties<typename OpT::Properties>();
    if (failed(OpT::setPropertiesFromAttr(
            properties, state.attributes.getDictionary(state.getContext()), nullptr)))
      zeth::report_fatal_error("Property conversion failed.");
  }
}

/// The generic build: operands, attributes (also converted into the record), regions and
/// result types as given.
template <typename OpT>
void buildGeneric(OperationState &state, TypeRange resultTypes, ValueRange operands,
                  ArrayRef<NamedAttribute> attributes, unsigned numRegions) {
  state.addOperands(operands);
  state.addAttributes(attributes);
  addRegions(state, numRegions);
  state.addTypes(resultTypes);
  convertAttributesToProperties<OpT>(state, attributes);
}

/// The generic build with a record: the state refers to `properties`, which is copied when
/// the operation is created; the attributes are appended without conversion.
template <typename Properties>
void buildGenericWithProperties(OperationState &state, TypeRange resultTypes, ValueRange operands,
                                const Properties &properties, ArrayRef<NamedAttribute> attributes,
                                unsigned numRegions) {
  state.addOperands(operands);
  if constexpr (!std::is_same_v<Properties, EmptyProperties>)
    state.useProperties(const_cast<Properties &>(properties)); // only read
  state.addAttributes(attributes);
  addRegions(state, numRegions);
  state.addTypes(resultTypes);
}

/// Runs OpT's result-type inference on what the state holds so far.
template <typename OpT>
LogicalResult inferResultTypes(OperationState &state, SmallVectorImpl<Type> &types) {
  NORQContext *context = state.getContext();
  return OpT::inferReturnTypes(context, state.location, state.operands,
                               state.attributes.getDictionary(context), state.getRawProperties(),
                               RegionRange(ArrayRef<std::unique_ptr<Region>>(state.regions)),
                               types);
}

/// Appends the inferred result types; a failed inference stops the process through the
/// framework's fatal inference error.
template <typename OpT> void appendInferredResultTypes(OperationState &state) {
  SmallVector<Type, 2> types;
  if (failed(inferResultTypes<OpT>(state, types)))
    norq::detail::reportFatalInferReturnTypesError(state);
  state.addTypes(types);
}

/// The inferring generic builds: as the generic ones without result types, then inference,
/// whose failure is a fatal "Failed to infer result type(s).".
template <typename OpT> void inferResultTypesOrStop(OperationState &state) {
  SmallVector<Type, 2> types;
  if (failed(inferResultTypes<OpT>(state, types)))
    zeth::report_fatal_error("Failed to infer result type(s).");
  state.addTypes(types);
}
template <typename OpT>
void buildGenericInferring(OperationState &state, ValueRange operands,
                           ArrayRef<NamedAttribute> attributes, unsigned numRegions) {
  state.addOperands(operands);
  state.addAttributes(attributes);
  addRegions(state, numRegions);
  convertAttributesToProperties<OpT>(state, attributes);
  inferResultTypesOrStop<OpT>(state);
}
template <typename OpT>
void buildGenericInferring(OperationState &state, ValueRange operands,
                           const typename OpT::Properties &properties,
                           ArrayRef<NamedAttribute> attributes, unsigned numRegions) {
  buildGenericWithProperties(state, TypeRange(), operands, properties, attributes, numRegions);
  inferResultTypesOrStop<OpT>(state);
}

// ----- Operand and result groups ----------------------------------------------------------------

/// The start and length of group `index` among `count` values, when the groups flagged in
/// `isVariadic` share what the single groups leave equally. Inline: the flags are each
/// class's constants, and verification asks for every operation.
inline std::pair<unsigned, unsigned> getGroupIndexAndLength(ArrayRef<bool> isVariadic,
                                                            unsigned index, unsigned count) {
  unsigned numVariadic = 0;
  for (bool variadic : isVariadic)
    numVariadic += variadic;
  if (numVariadic == 0)
    return {index, 1};
  unsigned numSingle = unsigned(isVariadic.size()) - numVariadic;
  unsigned variadicLength = count >= numSingle ? (count - numSingle) / numVariadic : 0;
  unsigned variadicBefore = 0;
  for (unsigned i = 0; i < index; ++i)
    variadicBefore += isVariadic[i];
  unsigned start = index + (variadicLength - 1) * variadicBefore;
  return {start, isVariadic[index] ? variadicLength : 1};
}

using TypeCheckFn = LogicalResult (*)(Operation *, Type, StringRef, unsigned);

/// Tests each value's type with `check`, numbering the values from `firstIndex`; stops at the
/// first failure.
template <typename Range>
LogicalResult checkValueTypes(Operation *op, Range values, StringRef valueKind, unsigned firstIndex,
                              TypeCheckFn check) {
  unsigned index = firstIndex;
  for (Value value : values)
    if (failed(check(op, value.getType(), valueKind, index++)))
      return failure();
  return success();
}

/// Whether `type` is a shaped type with a rank and no dynamic extent.
NORQ_SHAPE_HIDDEN bool hasStaticShape(Type type);

/// Appends the elements of a constant extent list (a `DenseIntElementsAttr` of `index` or
/// 64-bit integer elements; a splat gives its value once per element) and succeeds; any other
/// attribute, null included, fails and appends nothing, and so does a list that would take
/// `extents` past `kMaxExpandedElements`. For folders and shape readers.
NORQ_SHAPE_HIDDEN LogicalResult appendExtents(Attribute constant,
                                              SmallVectorImpl<int64_t> &extents);

/// Appends `known` (extents read from a type, say) and succeeds; fails, appending nothing,
/// when that would take `extents` past `kMaxExpandedElements`, as `appendExtents` does.
NORQ_SHAPE_HIDDEN LogicalResult appendKnownExtents(ArrayRef<int64_t> known,
                                                   SmallVectorImpl<int64_t> &extents);

/// One budget of `kMaxExpandedElements` extents for all the constants that one fold or pattern
/// reads, so that many operands cost no more than one long list.
class NORQ_SHAPE_HIDDEN ExtentBudget {
public:
  /// As `opsupport::appendExtents`, and fails (appending nothing) as well when the constant
  /// holds more extents than the budget has left.
  LogicalResult appendExtents(Attribute constant, SmallVectorImpl<int64_t> &extents);
  /// Takes `count` extents read in another way from the budget; false when they exceed it.
  bool consume(size_t count);

private:
  int64_t remaining = kMaxExpandedElements;
};

/// Whether all of `values` are one and the same value (so also for none or one). For rules
/// that match operations whose operands all repeat one value.
NORQ_SHAPE_HIDDEN bool allSameValue(ValueRange values);

// ----- Properties as attribute dictionaries ------------------------------------------------------

/// Reads the fields of a record from a dictionary, as `setPropertiesFromAttr` does: absent
/// entries leave their field alone, an entry of another class fails with "Invalid attribute
/// `NAME` in property conversion: ATTR".
class NORQ_SHAPE_HIDDEN PropertyDictionary {
public:
  /// Reports "expected DictionaryAttr to set properties" when `attr` is not a dictionary.
  PropertyDictionary(Attribute attr, EmitErrorFn emitError);
  explicit operator bool() const { return bool(dictionary); }

  template <typename AttrT> bool read(StringRef name, AttrT &field) {
    Attribute value = dictionary.get(name);
    if (!value)
      return true;
    if (auto typed = zeth::dyn_cast<AttrT>(value)) {
      field = typed;
      return true;
    }
    return reportInvalid(name, value);
  }

protected:
  bool reportInvalid(StringRef name, Attribute value);
  DictionaryAttr dictionary;
  EmitErrorFn emitError;
};

/// The stricter reading of a parsed `<{...}>` dictionary (`setPropertiesFromParsedAttr`):
/// required entries must be there, and every entry must name a property.
class NORQ_SHAPE_HIDDEN ParsedPropertyDictionary : public PropertyDictionary {
public:
  using PropertyDictionary::PropertyDictionary;

  template <typename AttrT> bool readRequired(StringRef name, AttrT &field) {
    known.push_back(name);
    if (!dictionary.get(name))
      return reportMissing(name);
    return read(name, field);
  }
  template <typename AttrT> bool readOptional(StringRef name, AttrT &field) {
    known.push_back(name);
    return read(name, field);
  }
  /// Fails on the first entry (in the dictionary's order) that names no property read so far.
  bool rejectUnknownKeys();

private:
  bool reportMissing(StringRef name);
  SmallVector<StringRef, 6> known;
};

/// The check of an operation without properties: any dictionary, nothing else.
NORQ_SHAPE_HIDDEN LogicalResult checkEmptyPropertyDictionary(Attribute attr, EmitErrorFn emitError);
/// The same for a parsed dictionary, which must moreover be empty.
NORQ_SHAPE_HIDDEN LogicalResult checkEmptyParsedPropertyDictionary(Attribute attr,
                                                                   EmitErrorFn emitError);

/// A dictionary of `attrs` (the set fields, in record order), or null when there is none.
NORQ_SHAPE_HIDDEN Attribute dictionaryOrNull(NORQContext *context, const NamedAttrList &attrs);

// ----- Errors at a location ----------------------------------------------------------------------

/// Starts an error whose message begins as an operation error does: "'NAME' op ". For the
/// adaptors' verification (at a location) and the declarative parsers (at a parser position).
class NORQ_SHAPE_HIDDEN OpErrorAt {
public:
  OpErrorAt(Location location, StringRef opName) : location(location), opName(opName) {}
  OpErrorAt(AsmParser &parser, SMLoc position, StringRef opName)
      : parser(&parser), position(position), opName(opName) {}
  InFlightDiagnostic operator()() const;

private:
  std::optional<Location> location;
  AsmParser *parser = nullptr;
  SMLoc position;
  StringRef opName;
};

// ----- Adaptors ----------------------------------------------------------------------------------

/// The operation name an adaptor made from parts knows: present only with a dictionary.
NORQ_SHAPE_HIDDEN std::optional<OperationName> adaptorOperationName(DictionaryAttr attrs,
                                                                    StringRef opName);

/// A copy of the record behind `properties`, or an empty record when there is none.
template <typename Properties> Properties copyProperties(PropertyRef properties) {
  if (!properties)
    return Properties();
  return *properties.as<Properties>();
}

} // namespace norq::shape::opsupport
