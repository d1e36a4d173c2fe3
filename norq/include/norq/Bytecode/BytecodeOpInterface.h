// What an operation class needs to keep its properties record in bytecode in a form of its
// own: the `BytecodeOpInterface` (a static `readProperties` and a member `writeProperties`
// on the class), and the `DialectBytecodeWriter` / `DialectBytecodeReader` through which
// those hooks write and read attributes, types, integers and strings.
//
// The writer and reader objects belong to the bytecode library; a hook only uses the one it
// is given, for the duration of the call. Attributes and types are written as references into
// the file's shared tables, so writing the same attribute twice costs a few bytes.
//
// A read that fails has reported exactly one diagnostic (a class mismatch reports "expected "
// + the class's qualified name + ", but got: " + the attribute through `emitError`).
#pragma once

#include "norq/IR/Location.h"
#include "norq/IR/OpDefinition.h"

namespace norq {

// ----- Qualified class names -------------------------------------------------------------------

/// The qualified C++ name of an attribute class, as read failures name it. Dialects specialise
/// this for their own attribute classes, next to the class, before any read of it; without a
/// specialisation a class is named by its registered name (`T::name`).
template <typename T> StringRef getQualifiedAttrClassName() {
  if constexpr (requires { T::name; })
    return T::name;
  else
    return "attribute";
}
template <> inline StringRef getQualifiedAttrClassName<Attribute>() { return "norq::Attribute"; }
template <> inline StringRef getQualifiedAttrClassName<TypedAttr>() { return "norq::TypedAttr"; }
template <> inline StringRef getQualifiedAttrClassName<IntegerAttr>() {
  return "norq::IntegerAttr";
}
template <> inline StringRef getQualifiedAttrClassName<BoolAttr>() { return "norq::BoolAttr"; }
template <> inline StringRef getQualifiedAttrClassName<FloatAttr>() { return "norq::FloatAttr"; }
template <> inline StringRef getQualifiedAttrClassName<StringAttr>() { return "norq::StringAttr"; }
template <> inline StringRef getQualifiedAttrClassName<ArrayAttr>() { return "norq::ArrayAttr"; }
template <> inline StringRef getQualifiedAttrClassName<DictionaryAttr>() {
  return "norq::DictionaryAttr";
}
template <> inline StringRef getQualifiedAttrClassName<TypeAttr>() { return "norq::TypeAttr"; }
template <> inline StringRef getQualifiedAttrClassName<UnitAttr>() { return "norq::UnitAttr"; }
template <> inline StringRef getQualifiedAttrClassName<SymbolRefAttr>() {
  return "norq::SymbolRefAttr";
}
template <> inline StringRef getQualifiedAttrClassName<FlatSymbolRefAttr>() {
  return "norq::FlatSymbolRefAttr";
}
template <> inline StringRef getQualifiedAttrClassName<DenseElementsAttr>() {
  return "norq::DenseElementsAttr";
}
template <> inline StringRef getQualifiedAttrClassName<DenseIntElementsAttr>() {
  return "norq::DenseIntElementsAttr";
}
template <> inline StringRef getQualifiedAttrClassName<LocationAttr>() {
  return "norq::LocationAttr";
}

// ----- Writer and reader -----------------------------------------------------------------------

/// Writes the parts of a properties record into the current operation's properties entry.
class DialectBytecodeWriter {
public:
  virtual ~DialectBytecodeWriter();

  /// An attribute that the reader reads with `readAttribute`.
  virtual void writeAttribute(Attribute attr) = 0;
  /// An attribute that may be null; read with `readOptionalAttribute`.
  virtual void writeOptionalAttribute(Attribute attr) = 0;
  virtual void writeType(Type type) = 0;
  virtual void writeVarInt(uint64_t value) = 0;
  virtual void writeSignedVarInt(int64_t value) = 0;
  /// A string; the writer keeps its own copy, so `text` need only live for the call.
  virtual void writeOwnedString(StringRef text) = 0;
};

/// Reads back what a `DialectBytecodeWriter` wrote, in the same order. Every method reports
/// its own failure (one diagnostic) and returns failure; the hook then just returns failure.
class DialectBytecodeReader {
public:
  virtual ~DialectBytecodeReader();

  /// An error at the place being read; the message may be streamed into the result.
  virtual InFlightDiagnostic emitError(const Twine &message = {}) = 0;
  virtual NORQContext *getContext() const = 0;

  /// A non-null attribute of any class.
  virtual LogicalResult readAttribute(Attribute &result) = 0;
  /// An attribute or null.
  virtual LogicalResult readOptionalAttribute(Attribute &result) = 0;
  virtual LogicalResult readType(Type &result) = 0;
  virtual LogicalResult readVarInt(uint64_t &result) = 0;
  virtual LogicalResult readSignedVarInt(int64_t &result) = 0;
  /// The string lives as long as the buffer being read.
  virtual LogicalResult readString(StringRef &result) = 0;

  /// A non-null attribute of class T.
  template <typename T> LogicalResult readAttribute(T &result) {
    Attribute attr;
    if (failed(readOptionalAttribute(attr)))
      return failure();
    return castAttribute(attr, result);
  }
  /// An attribute of class T or null; a present attribute of another class fails.
  template <typename T> LogicalResult readOptionalAttribute(T &result) {
    Attribute attr;
    if (failed(readOptionalAttribute(attr)))
      return failure();
    if (!attr) {
      result = T();
      return success();
    }
    return castAttribute(attr, result);
  }
  template <typename T> LogicalResult readType(T &result) {
    Type type;
    if (failed(readType(type)))
      return failure();
    if (!zeth::isa<T>(type))
      return emitError() << "expected a type of class " << T::name << ", but got: " << type;
    result = zeth::cast<T>(type);
    return success();
  }

private:
  template <typename T> LogicalResult castAttribute(Attribute attr, T &result) {
    if (attr && zeth::isa<T>(attr)) {
      result = zeth::cast<T>(attr);
      return success();
    }
    InFlightDiagnostic diag = emitError();
    diag << "expected " << getQualifiedAttrClassName<T>() << ", but got: ";
    if (attr)
      diag << attr;
    else
      diag << "null";
    return diag;
  }
};

// ----- The interface ---------------------------------------------------------------------------

namespace detail {
struct BytecodeOpInterfaceConcept {
  LogicalResult (*readProperties)(DialectBytecodeReader &, OperationState &);
  void (*writeProperties)(Operation *, DialectBytecodeWriter &);
};
} // namespace detail

/// An operation whose class writes its properties record itself. The class provides
/// `static LogicalResult readProperties(DialectBytecodeReader &, OperationState &)`, which
/// fills the state's record (`OperationState::getOrAddProperties`), and
/// `void writeProperties(DialectBytecodeWriter &)`, which writes the record in the same order.
class BytecodeOpInterface
    : public OpInterface<BytecodeOpInterface, detail::BytecodeOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<BytecodeOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&ConcreteOp::readProperties, &writePropertiesOf};
      return &table;
    }
    static void writePropertiesOf(Operation *op, DialectBytecodeWriter &writer) {
      ConcreteOp(op).writeProperties(writer);
    }
  };

  void writeProperties(DialectBytecodeWriter &writer) {
    getImpl()->writeProperties(getOperation(), writer);
  }
  /// The interface's table for operations of `name`, or null when their class lacks it.
  static const Concept *getConceptFor(OperationName name) {
    return static_cast<const Concept *>(name.getInterfaceConcept(getInterfaceID()));
  }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::BytecodeOpInterface)
