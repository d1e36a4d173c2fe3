// Dialect: a namespace of operations, types and attributes, and the hooks through which the
// framework asks the dialect about its own syntax, constants and attributes.
//
// A dialect object is created once per context, when the dialect is loaded, and lives as long
// as the context. It owns its dialect interfaces. Registration (operations, types,
// attributes, interfaces) happens in the constructor, on the loading thread; afterwards the
// dialect is read-only and its hooks may be called from several threads.
#pragma once

#include "norq/IR/NORQContext.h"
#include "norq/IR/OperationSupport.h"

#include <set>

namespace norq {
class DialectAsmParser;
class DialectAsmPrinter;
class OpBuilder;

/// The base of dialect interfaces (the inliner interface, say). Owned by its dialect.
class DialectInterface {
public:
  virtual ~DialectInterface();
  Dialect *getDialect() const { return dialect; }
  NORQContext *getContext() const;
  TypeID getID() const { return interfaceID; }

protected:
  DialectInterface(Dialect *dialect, TypeID id) : dialect(dialect), interfaceID(id) {}

private:
  Dialect *dialect;
  TypeID interfaceID;
};

/// The CRTP base that gives a dialect interface its identity.
template <typename ConcreteType> class DialectInterfaceBase : public DialectInterface {
public:
  using Base = DialectInterfaceBase;
  static TypeID getInterfaceID() { return TypeID::get<ConcreteType>(); }

protected:
  explicit DialectInterfaceBase(Dialect *dialect) : DialectInterface(dialect, getInterfaceID()) {}
};

class Dialect {
public:
  using ParseOpHook = function_ref<ParseResult(OpAsmParser &, OperationState &)>;

  virtual ~Dialect();

  StringRef getNamespace() const { return name; }
  NORQContext *getContext() const { return context; }
  TypeID getTypeID() const { return dialectID; }

  bool allowsUnknownOperations() const { return unknownOpsAllowed; }
  bool allowsUnknownTypes() const { return unknownTypesAllowed; }

  // ----- Hooks, with the framework's defaults. ----------------------------------------------

  /// Adds patterns that apply to the whole dialect (none by default).
  virtual void getCanonicalizationPatterns(RewritePatternSet &patterns) const;
  /// Makes a constant operation of `value` with type `type`, or returns null.
  virtual Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                         Location loc);
  /// Parses the body of a `#dialect...` attribute; by default reports that the dialect has
  /// no attributes of its own.
  virtual Attribute parseAttribute(DialectAsmParser &parser, Type type) const;
  virtual void printAttribute(Attribute attr, DialectAsmPrinter &printer) const;
  /// Parses the body of a `!dialect...` type; by default reports that the dialect has no
  /// types of its own.
  virtual Type parseType(DialectAsmParser &parser) const;
  virtual void printType(Type type, DialectAsmPrinter &printer) const;
  /// A parser for an operation that is not registered (none by default).
  virtual std::optional<ParseOpHook> getParseOperationHook(StringRef opName) const;
  using OperationPrinter = std::function<void(Operation *, OpAsmPrinter &)>;
  virtual OperationPrinter getOperationPrinter(Operation *op) const;
  virtual LogicalResult verifyRegionArgAttribute(Operation *op, unsigned regionIndex,
                                                 unsigned argIndex, NamedAttribute attr);
  virtual LogicalResult verifyRegionResultAttribute(Operation *op, unsigned regionIndex,
                                                    unsigned resultIndex, NamedAttribute attr);
  /// Checks a discardable attribute "<namespace>.<name>" on an operation (accepted by
  /// default).
  virtual LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attr);
  virtual void *getRegisteredInterfaceForOp(TypeID interfaceID, OperationName opName);

  // ----- Interfaces. ------------------------------------------------------------------------

  const DialectInterface *getRegisteredInterface(TypeID interfaceID) const;
  template <typename InterfaceT> const InterfaceT *getRegisteredInterface() const {
    return static_cast<const InterfaceT *>(
        getRegisteredInterface(InterfaceT::getInterfaceID()));
  }
  /// Takes ownership of `interface`.
  void addInterface(std::unique_ptr<DialectInterface> interface);
  template <typename InterfaceT, typename... Args> void addInterfaces(Args &&...args) {
    addInterface(std::make_unique<InterfaceT>(this, std::forward<Args>(args)...));
  }

  /// Records that another library will attach `interfaceID` to the operation `opID`.
  void declarePromisedInterface(TypeID opID, TypeID interfaceID);
  template <typename InterfaceT, typename... ConcreteOps> void declarePromisedInterfaces() {
    (declarePromisedInterface(TypeID::get<ConcreteOps>(), TypeID::get<InterfaceT>()), ...);
  }
  bool hasPromisedInterface(TypeID opID, TypeID interfaceID) const;
  /// The promised (operation, interface) pairs in the order they were declared.
  ArrayRef<std::pair<TypeID, TypeID>> getPromisedInterfaces() const { return promised; }

protected:
  Dialect(StringRef name, NORQContext *context, TypeID id);

  template <typename... Ops> void addOperations() {
    (RegisteredOperationName::insert<Ops>(*this), ...);
  }
  template <typename... Types> void addTypes() { (addType<Types>(), ...); }
  template <typename T> void addType() { addType(TypeID::get<T>(), T::name); }
  template <typename... Attrs> void addAttributes() { (addAttribute<Attrs>(), ...); }
  template <typename T> void addAttribute() {
    static_assert(!std::is_base_of_v<TypedAttr, T> ||
                      std::is_base_of_v<TypedAttributeStorage, typename T::ImplType>,
                  "the storage of a typed attribute keeps its type");
    addAttribute(TypeID::get<T>(), T::name, std::is_base_of_v<TypedAttr, T>,
                 std::is_base_of_v<LocationAttr, T>);
  }
  void addType(TypeID typeID, StringRef typeName);
  void addAttribute(TypeID typeID, StringRef attrName, bool isTyped, bool isLocation);

  void allowUnknownOperations(bool allow = true) { unknownOpsAllowed = allow; }
  void allowUnknownTypes(bool allow = true) { unknownTypesAllowed = allow; }

private:
  std::string name;
  NORQContext *context;
  TypeID dialectID;
  bool unknownOpsAllowed = false;
  bool unknownTypesAllowed = false;
  SmallVector<std::unique_ptr<DialectInterface>, 2> interfaces;
  SmallVector<std::pair<TypeID, TypeID>, 2> promised;
};

} // namespace norq
