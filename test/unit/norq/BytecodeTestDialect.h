// A small dialect for the bytecode tests: operations with and without properties (one that
// writes its record itself, one that leaves it to the framework), a terminator with
// successors, a graph-region container, an isolated-from-above container, and one type and
// one attribute of its own, which bytecode keeps as their printed text.
#pragma once

#include "norq/Bytecode/BytecodeOpInterface.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/OpImplementation.h"

namespace bctest {
using namespace norq;

/// A trait that adds nothing, for classes that need no other.
template <typename ConcreteOp>
class Unconstrained : public OpTrait::TraitBase<ConcreteOp, Unconstrained> {};

/// The record of the operations with properties: a required integer and an optional string.
struct CountLabel {
  // May be null while a record is being built or read; `verify` is what insists on it. A null
  // `label` simply means there is no label.
  IntegerAttr count;
  StringAttr label;
  // Compares the same two fields that `computePropertiesHash` hashes. A field added to the record
  // has to go into both, or equal records could hash differently.
  bool operator==(const CountLabel &other) const {
    return count == other.count && label == other.label;
  }
};

/// The property hooks shared by the operations with a `CountLabel` record.
template <typename ConcreteOp, template <typename> class... Traits>
class CountLabelOp : public Op<ConcreteOp, Traits...> {
public:
  using Op<ConcreteOp, Traits...>::Op;
  using Properties = CountLabel;

  // The array is static because an `ArrayRef` doesn't own its elements and the result outlives the
  // call.
  static ArrayRef<StringRef> getAttributeNames() {
    static const StringRef names[] = {"count", "label"};
    return names;
  }
  // Keeps two kinds of absence apart: a name the record knows but has not set gives a null
  // `Attribute`, while an unknown name such as "other" gives `nullopt`.
  static std::optional<Attribute> getInherentAttr(NORQContext *, const CountLabel &record,
                                                  StringRef name) {
    if (name == "count")
      return Attribute(record.count);
    if (name == "label")
      return Attribute(record.label);
    return std::nullopt;
  }
  // A null value or one of the wrong attribute kind clears the field, and a name that is not in
  // the record changes nothing.
  static void setInherentAttr(CountLabel &record, StringRef name, Attribute value) {
    if (name == "count")
      record.count = dyn_cast_or_null<IntegerAttr>(value);
    else if (name == "label")
      record.label = dyn_cast_or_null<StringAttr>(value);
  }
  static void populateInherentAttrs(NORQContext *, const CountLabel &record, NamedAttrList &attrs) {
    // Unset fields are left out instead of being appended as null, so a record with only a count
    // yields one entry.
    if (record.count)
      attrs.append("count", record.count);
    if (record.label)
      attrs.append("label", record.label);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) {
    return success();
  }
  static LogicalResult setPropertiesFromAttr(CountLabel &record, Attribute attr,
                                             EmitErrorFn emitError) {
    auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
    // Both a null attribute and an attribute that is no dictionary end here.
    if (!dict) {
      // The callback is optional, so it is tested before use; without one the failure is reported
      // by the return value alone.
      if (emitError)
        emitError() << "expected DictionaryAttr to set properties";
      return failure();
    }
    // A missing entry, or one of another kind, leaves the field null and still counts as success;
    // a null count is then reported by `verify`.
    record.count = dyn_cast_or_null<IntegerAttr>(dict.get("count"));
    record.label = dyn_cast_or_null<StringAttr>(dict.get("label"));
    return success();
  }
  static Attribute getPropertiesAsAttr(NORQContext *context, const CountLabel &record) {
    NamedAttrList attrs;
    populateInherentAttrs(context, record, attrs);
    // A record with no field set becomes a null attribute, not an empty dictionary.
    if (attrs.empty())
      return {};
    return attrs.getDictionary(context);
  }
  static uint64_t computePropertiesHash(const CountLabel &record) {
    // Hashes the storage pointers, not the contents, so the value is of use only within one
    // process.
    return zeth::hash_combine(record.count.getAsOpaquePointer(), record.label.getAsOpaquePointer());
  }

  CountLabel &getRecord() { return this->getOperation()->template getProperties<CountLabel>(); }
  LogicalResult verify() {
    if (!getRecord().count)
      return this->emitOpError("requires attribute 'count'");
    return success();
  }
};

/// Writes its record itself: the count, then the optional label.
class PropsOp : public CountLabelOp<PropsOp, BytecodeOpInterface::Trait> {
public:
  using CountLabelOp::CountLabelOp;
  static StringRef getOperationName() { return "bctest.props"; }
  // Static because the operation does not exist yet: the record is filled inside the
  // `OperationState` it will be created from. The order must mirror `writeProperties`, count
  // first.
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    CountLabel &record = state.getOrAddProperties<CountLabel>();
    // Stops at the first failure, so the label is not read once the count could not be.
    if (failed(reader.readAttribute(record.count)) ||
        failed(reader.readOptionalAttribute(record.label)))
      return failure();
    return success();
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    // The count has no optional form here, so the record must already satisfy `verify`. The label
    // may be null and therefore uses the optional call.
    writer.writeAttribute(getRecord().count);
    writer.writeOptionalAttribute(getRecord().label);
  }
};

/// The same record, kept in bytecode as its dictionary by the framework.
class DictPropsOp : public CountLabelOp<DictPropsOp, Unconstrained> {
public:
  using CountLabelOp::CountLabelOp;
  static StringRef getOperationName() { return "bctest.dict_props"; }
};

/// Anything goes: operands, results, attributes, regions.
class PlainOp : public Op<PlainOp, Unconstrained> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "bctest.plain"; }
};

// Its traits set no number of operands, results or successors, so a test can give it whatever
// shape it needs.
class TermOp : public Op<TermOp, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "bctest.term"; }
};

// `NoTerminator` lets its blocks end in an ordinary operation.
class GraphOp : public Op<GraphOp, OpTrait::NoTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "bctest.graph"; }
};

// Operations inside its regions may not use values defined outside it, and its blocks need no
// terminator.
class IsolatedOp : public Op<IsolatedOp, OpTrait::NoTerminator, OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "bctest.isolated"; }
};

/// `!bctest.box<T>`.
struct BoxTypeStorage : public TypeStorage {
  using KeyTy = Type;
  explicit BoxTypeStorage(Type element) : element(element) {}
  // The element type is the whole key: `operator==`, `hashKey` and `construct` all have to work
  // from the same `KeyTy`, so a second parameter would have to enter each of them.
  bool operator==(const KeyTy &key) const { return key == element; }
  static uint64_t hashKey(const KeyTy &key) { return hash_value(key); }
  static BoxTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    // Placement new into the allocator's memory, so the storage is not deleted individually.
    return new (allocator.allocate<BoxTypeStorage>()) BoxTypeStorage(key);
  }
  Type element;
};
class BoxType : public Type::TypeBase<BoxType, Type, BoxTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "bctest.box";
  // Takes the context from the element, which therefore must not be null.
  static BoxType get(Type element) { return Base::get(element.getContext(), element); }
  Type getElement() const { return getImpl()->element; }
};

/// `#bctest.marker`.
class MarkerAttr : public Attribute::AttrBase<MarkerAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "bctest.marker";
};

class TestDialect : public Dialect {
public:
  static StringRef getDialectNamespace() { return "bctest"; }
  explicit TestDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
    addOperations<PropsOp, DictPropsOp, PlainOp, TermOp, GraphOp, IsolatedOp>();
    addTypes<BoxType>();
    addAttributes<MarkerAttr>();
  }

  Type parseType(DialectAsmParser &parser) const override {
    Type element;
    // Each parse call converts to true on failure, so the chain stops at the first part that
    // doesn't fit and a null type is returned. For `box<index>` it takes the keyword, `<`, the
    // element `index` and `>` in turn.
    if (parser.parseKeyword("box") || parser.parseLess() || parser.parseType(element) ||
        parser.parseGreater())
      return {};
    return BoxType::get(element);
  }
  void printType(Type type, DialectAsmPrinter &printer) const override {
    // Must produce exactly what `parseType` accepts. The cast holds because `BoxType` is the only
    // type this dialect registers.
    printer << "box<";
    printer.printType(cast<BoxType>(type).getElement());
    printer << ">";
  }
  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    if (parser.parseKeyword("marker"))
      return {};
    return MarkerAttr::get(getContext());
  }
  // Can ignore its argument, since `MarkerAttr` is the dialect's only attribute and carries no
  // parameters. The keyword has to match the one in `parseAttribute`.
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override { printer << "marker"; }
};

} // namespace bctest
