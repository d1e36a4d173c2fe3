// Pieces shared by the hand-written operation classes of the neighbouring dialects.
//
// `AttributeProperties<ConcreteOp, N>` gives a class whose inherent attributes are N plain
// attributes the framework's property hooks: the record holds one attribute per name of
// `ConcreteOp::getAttributeNames()`, in that order, null when unset. Its dictionary form holds
// the set entries only; in bytecode the record is written as it is, one optional attribute per
// slot (the class lists `BytecodeOpInterface::Trait` among its traits), so that no dictionary
// is made for each operation written or read. The class declares
// `using Properties = AttributeRecord<N>`.
//
// `OpCreators<ConcreteOp>` gives a class the two `create` functions of each of its builds:
// `create(OpBuilder &, Location, args...)` and `create(ImplicitLocOpBuilder &, args...)`,
// both inserting at the builder's insertion point.
#pragma once

#include "norq/Bytecode/BytecodeOpInterface.h"
#include "norq/IR/OpDefinition.h"

#include <array>

namespace norq::dialect_support {

template <size_t N> struct AttributeRecord {
  std::array<Attribute, N> values{};
  bool operator==(const AttributeRecord &other) const { return values == other.values; }
};

template <typename ConcreteOp, size_t N> class AttributeProperties {
public:
  using Record = AttributeRecord<N>;

  /// The slot of an inherent name, or -1.
  static int slotOf(StringRef name) {
    ArrayRef<StringRef> names = ConcreteOp::getAttributeNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name)
        return int(i);
    return -1;
  }

  static std::optional<Attribute> getInherentAttr(NORQContext *, const Record &record,
                                                  StringRef name) {
    int slot = slotOf(name);
    if (slot < 0)
      return std::nullopt;
    return record.values[slot];
  }
  static void setInherentAttr(Record &record, StringRef name, Attribute value) {
    if (int slot = slotOf(name); slot >= 0)
      record.values[slot] = value;
  }
  static void populateInherentAttrs(NORQContext *, const Record &record, NamedAttrList &attrs) {
    ArrayRef<StringRef> names = ConcreteOp::getAttributeNames();
    for (size_t i = 0; i < N; ++i)
      if (record.values[i])
        attrs.append(names[i], record.values[i]);
  }
  /// Kinds are checked by the class's verifier, so any value is accepted here.
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) {
    return success();
  }
  static LogicalResult setPropertiesFromAttr(Record &record, Attribute attr,
                                             EmitErrorFn emitError) {
    auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
    if (!dict) {
      if (emitError)
        emitError() << "expected DictionaryAttr to set properties";
      return failure();
    }
    ArrayRef<StringRef> names = ConcreteOp::getAttributeNames();
    for (size_t i = 0; i < N; ++i)
      record.values[i] = dict.get(names[i]);
    return success();
  }
  static Attribute getPropertiesAsAttr(NORQContext *context, const Record &record) {
    NamedAttrList attrs;
    populateInherentAttrs(context, record, attrs);
    if (attrs.empty())
      return {};
    return attrs.getDictionary(context);
  }
  static uint64_t computePropertiesHash(const Record &record) {
    return zeth::hash_combine_range(record.values.begin(), record.values.end());
  }

  /// The bytecode record: each slot in order, null or not.
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    for (Attribute &value : state.getOrAddProperties<Record>().values)
      if (failed(reader.readOptionalAttribute(value)))
        return failure();
    return success();
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    Operation *op = static_cast<ConcreteOp *>(this)->getOperation();
    for (Attribute value : op->getProperties<Record>().values)
      writer.writeOptionalAttribute(value);
  }

protected:
  Attribute getPropertyAttr(size_t slot) const {
    Operation *op = static_cast<const ConcreteOp *>(this)->getOperation();
    return op->getProperties<Record>().values[slot];
  }
  void setPropertyAttr(size_t slot, Attribute value) {
    Operation *op = static_cast<ConcreteOp *>(this)->getOperation();
    op->getProperties<Record>().values[slot] = value;
  }
};

template <typename ConcreteOp> class OpCreators {
public:
  template <typename... Args>
  static ConcreteOp create(OpBuilder &builder, Location location, Args &&...args) {
    return builder.create<ConcreteOp>(location, std::forward<Args>(args)...);
  }
  template <typename... Args>
  static ConcreteOp create(ImplicitLocOpBuilder &builder, Args &&...args) {
    return builder.create<ConcreteOp>(std::forward<Args>(args)...);
  }
};

} // namespace norq::dialect_support
