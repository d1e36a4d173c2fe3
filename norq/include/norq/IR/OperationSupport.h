// The pieces an operation is made of and described by: operation names with the hook table of
// a registered operation, interface maps, attribute lists, properties, the creation state and
// the ranges over operands, results, types and regions.
#pragma once

#include "norq/IR/BuiltinAttributes.h"
#include "norq/IR/Diagnostics.h"
#include "norq/IR/Value.h"
#include "zeth/IndexIterator.h"

#include <memory>

namespace norq {
class Block;
class Dialect;
class OpAsmParser;
class OpAsmPrinter;
class OpFoldResult;
class Operation;
class OperationName;
class OperationState;
class Region;
class RewritePatternSet;
class NamedAttrList;

/// An untyped reference to an operation's properties record (or a state's).
class PropertyRef {
public:
  PropertyRef(void *properties = nullptr) : properties(properties) {}
  template <typename T> T *as() const { return static_cast<T *>(properties); }
  explicit operator bool() const { return properties != nullptr; }
  void *get() const { return properties; }

private:
  void *properties;
};
using OpaqueProperties = PropertyRef;

/// The record of an operation without inherent attributes.
struct EmptyProperties {
  bool operator==(const EmptyProperties &) const { return true; }
};

/// Maps interface identities to their implementations (static tables of functions) for one
/// operation class. Built once, when the class is registered, from its trait list.
class InterfaceMap {
public:
  void insert(TypeID interfaceID, const void *interfaceConcept);
  const void *lookup(TypeID interfaceID) const;
  bool contains(TypeID interfaceID) const { return lookup(interfaceID) != nullptr; }
  ArrayRef<std::pair<TypeID, const void *>> getEntries() const { return entries; }

private:
  SmallVector<std::pair<TypeID, const void *>, 8> entries; // sorted by identity
};

using EmitErrorFn = function_ref<InFlightDiagnostic()>;

class OperationName {
public:
  using ParseAssemblyFn = ParseResult (*)(OpAsmParser &, OperationState &);

  /// The description and hook table of an operation name. Unregistered names use this base
  /// as it is: their properties are one attribute.
  class Impl {
  public:
    Impl(StringAttr name, Dialect *dialect, TypeID typeID, InterfaceMap interfaceMap);
    virtual ~Impl();

    virtual LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands,
                                   SmallVectorImpl<OpFoldResult> &results);
    virtual void getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *context);
    virtual bool hasTrait(TypeID traitID);
    virtual ParseAssemblyFn getParseAssemblyFn();
    virtual void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef defaultDialect);
    virtual LogicalResult verifyInvariants(Operation *op);
    virtual LogicalResult verifyRegionInvariants(Operation *op);
    virtual std::optional<Attribute> getInherentAttr(Operation *op, StringRef name);
    virtual void setInherentAttr(Operation *op, StringAttr name, Attribute value);
    virtual void populateInherentAttrs(Operation *op, NamedAttrList &attrs);
    virtual LogicalResult verifyInherentAttrs(OperationName name, NamedAttrList &attrs,
                                              EmitErrorFn emitError);
    virtual size_t getOpPropertyByteSize();
    virtual size_t getOpPropertyAlignment();
    /// Constructs a record in `storage`, a copy of `init` when given.
    virtual void initProperties(OperationName name, PropertyRef storage, PropertyRef init);
    virtual void deleteProperties(PropertyRef properties);
    virtual LogicalResult setPropertiesFromAttr(OperationName name, PropertyRef properties,
                                                Attribute attr, EmitErrorFn emitError);
    /// The conversion of a parsed `<{...}>` dictionary; by default `setPropertiesFromAttr`.
    virtual LogicalResult setPropertiesFromParsedAttr(OperationName name, PropertyRef properties,
                                                      Attribute attr, EmitErrorFn emitError);
    virtual Attribute getPropertiesAsAttr(Operation *op);
    virtual void copyProperties(PropertyRef to, PropertyRef from);
    virtual bool compareProperties(PropertyRef lhs, PropertyRef rhs);
    virtual uint64_t hashProperties(PropertyRef properties);

    StringAttr getName() const { return name; }
    NORQContext *getContext() const { return context; }
    Dialect *getDialect() const { return dialect; }
    TypeID getTypeID() const { return typeID; }
    bool isRegistered() const { return typeID != TypeID(); }
    /// `getOpPropertyByteSize()` and `getOpPropertyAlignment()`, kept when the name is made:
    /// every operation asks for them, and operations do not keep them themselves.
    size_t getPropertyByteSize() const { return propertyByteSize; }
    size_t getPropertyAlignment() const { return propertyAlignment; }
    const InterfaceMap &getInterfaceMap() const { return interfaceMap; }
    ArrayRef<StringAttr> getAttributeNames() const { return attributeNames; }
    /// What the verifier asks of every operation, answered once for the name: whether the
    /// class is isolated from above, and whether it has checks for after its regions.
    bool isIsolatedFromAbove() const { return isolatedFromAbove; }
    bool hasRegionVerifier() const { return regionVerifier; }

  protected:
    friend class OperationName;
    friend class RegisteredOperationName;
    /// Asks the hooks for the record's size and alignment once, when the name is made.
    void keepPropertyLayout();
    StringAttr name;
    NORQContext *context; // the name's, kept here: operations ask for it often
    Dialect *dialect;
    TypeID typeID;
    InterfaceMap interfaceMap;
    SmallVector<StringAttr, 2> attributeNames;
    size_t propertyByteSize = 0;
    size_t propertyAlignment = 1;
    bool isolatedFromAbove = false;
    bool regionVerifier = true; // a hook table of its own may check anything
  };

  /// Looks the name up in the context, creating an unregistered name when needed.
  OperationName(StringRef name, NORQContext *context);
  explicit OperationName(Impl *impl) : impl(impl) {}

  StringRef getStringRef() const { return impl->getName().getValue(); }
  StringAttr getIdentifier() const { return impl->getName(); }
  /// The part before the first '.'.
  StringRef getDialectNamespace() const;
  Dialect *getDialect() const { return impl->getDialect(); }
  NORQContext *getContext() const { return impl->getContext(); }
  bool isRegistered() const { return impl->isRegistered(); }
  TypeID getTypeID() const { return impl->getTypeID(); }
  std::optional<class RegisteredOperationName> getRegisteredInfo() const;

  bool hasTrait(TypeID traitID) const { return impl->hasTrait(traitID); }
  template <template <typename> class Trait> bool hasTrait() const;
  /// False only when the name is registered and lacks the trait.
  template <template <typename> class Trait> bool mightHaveTrait() const {
    return !isRegistered() || hasTrait<Trait>();
  }
  template <typename Interface> bool hasInterface() const {
    return impl->getInterfaceMap().contains(TypeID::get<Interface>());
  }
  const void *getInterfaceConcept(TypeID interfaceID) const {
    return impl->getInterfaceMap().lookup(interfaceID);
  }
  ArrayRef<StringAttr> getAttributeNames() const { return impl->getAttributeNames(); }

  Impl *getImpl() const { return impl; }
  bool operator==(const OperationName &other) const { return impl == other.impl; }
  bool operator!=(const OperationName &other) const { return impl != other.impl; }
  const void *getAsOpaquePointer() const { return impl; }

  void print(raw_ostream &os) const { os << getStringRef(); }

protected:
  Impl *impl;
};

inline raw_ostream &operator<<(raw_ostream &os, OperationName name) {
  name.print(os);
  return os;
}

/// An operation name that is known to be registered.
class RegisteredOperationName : public OperationName {
public:
  template <typename ConcreteOp> class Model;

  /// Registers `ConcreteOp` in `dialect`'s context. Registering a name twice aborts: it is a
  /// bug of the dialect that does it.
  template <typename ConcreteOp> static void insert(Dialect &dialect);
  static void insert(std::unique_ptr<OperationName::Impl> impl, ArrayRef<StringRef> attrNames);

  static std::optional<RegisteredOperationName> lookup(StringRef name, NORQContext *context);
  static std::optional<RegisteredOperationName> lookup(TypeID typeID, NORQContext *context);

  // Forwarders to the hook table.
  LogicalResult foldHook(Operation *op, ArrayRef<Attribute> operands,
                         SmallVectorImpl<OpFoldResult> &results) const {
    return impl->foldHook(op, operands, results);
  }
  void getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *context) const {
    impl->getCanonicalizationPatterns(patterns, context);
  }
  ParseAssemblyFn getParseAssemblyFn() const { return impl->getParseAssemblyFn(); }
  void printAssembly(Operation *op, OpAsmPrinter &printer, StringRef defaultDialect) const {
    impl->printAssembly(op, printer, defaultDialect);
  }
  LogicalResult verifyInvariants(Operation *op) const { return impl->verifyInvariants(op); }
  LogicalResult verifyRegionInvariants(Operation *op) const {
    return impl->verifyRegionInvariants(op);
  }
  LogicalResult verifyInherentAttrs(NamedAttrList &attrs, EmitErrorFn emitError) const {
    return impl->verifyInherentAttrs(*this, attrs, emitError);
  }

private:
  friend class OperationName;
  explicit RegisteredOperationName(Impl *impl) : OperationName(impl) {}
};

inline std::optional<RegisteredOperationName> OperationName::getRegisteredInfo() const {
  if (!isRegistered())
    return std::nullopt;
  return RegisteredOperationName(impl);
}

/// An attribute list that keeps insertion order until a sorted view is asked for.
class NamedAttrList {
public:
  NamedAttrList() = default;
  NamedAttrList(ArrayRef<NamedAttribute> attrs) { assign(attrs); }
  NamedAttrList(DictionaryAttr dict);

  void append(StringRef name, Attribute value);
  void append(StringAttr name, Attribute value);
  void append(NamedAttribute attr) { push_back(attr); }
  template <typename It> void append(It begin, It end) {
    for (; begin != end; ++begin)
      push_back(*begin);
  }
  void push_back(NamedAttribute attr);
  void assign(ArrayRef<NamedAttribute> attrs);
  void clear() {
    attrs.clear();
    dictionary = {};
  }

  /// Replaces the entry of that name, or adds one; returns the previous value.
  Attribute set(StringAttr name, Attribute value);
  Attribute set(StringRef name, Attribute value);
  Attribute get(StringRef name) const;
  Attribute get(StringAttr name) const;
  std::optional<NamedAttribute> getNamed(StringRef name) const;
  /// Removes the entry of that name; returns its value or null.
  Attribute erase(StringRef name);
  Attribute erase(StringAttr name);

  /// The entries as a dictionary (sorted by name, later duplicates win).
  DictionaryAttr getDictionary(NORQContext *context) const;
  ArrayRef<NamedAttribute> getAttrs() const { return attrs; }
  operator ArrayRef<NamedAttribute>() const { return attrs; }

  const NamedAttribute *begin() const { return attrs.begin(); }
  const NamedAttribute *end() const { return attrs.end(); }
  NamedAttribute *begin() { return attrs.begin(); }
  NamedAttribute *end() { return attrs.end(); }
  size_t size() const { return attrs.size(); }
  bool empty() const { return attrs.empty(); }

private:
  SmallVector<NamedAttribute, 4> attrs;
  mutable DictionaryAttr dictionary; // cache, cleared on change
};

// ----- Ranges -------------------------------------------------------------------------------

/// A random-access range over `count` elements reached through an owner-specific accessor.
template <typename Derived, typename Base, typename T> class IndexedRange {
public:
  using iterator = zeth::IndexIterator<Derived, T>;

  IndexedRange() = default;
  IndexedRange(Base base, size_t count) : base(base), count(count) {}
  iterator begin() const { return iterator(derived(), 0); }
  iterator end() const { return iterator(derived(), ptrdiff_t(count)); }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  T operator[](size_t index) const { return Derived::dereference(base, ptrdiff_t(index)); }
  T front() const { return (*this)[0]; }
  T back() const { return (*this)[count - 1]; }
  Derived slice(size_t start, size_t n) const {
    return Derived(Derived::offset(base, ptrdiff_t(start)), n);
  }
  Derived drop_front(size_t n = 1) const { return slice(n, count - n); }
  Derived drop_back(size_t n = 1) const { return slice(0, count - n); }
  Derived take_front(size_t n = 1) const { return slice(0, n); }
  Base getBase() const { return base; }

protected:
  const Derived &derived() const { return static_cast<const Derived &>(*this); }
  Base base{};
  size_t count = 0;
};

class TypeRange;
class ValueRange;

/// The operand values of an operation (or a slice of them).
class OperandRange : public IndexedRange<OperandRange, OpOperand *, Value> {
public:
  using IndexedRange::IndexedRange;
  static Value dereference(OpOperand *base, ptrdiff_t i) { return base[i].get(); }
  static OpOperand *offset(OpOperand *base, ptrdiff_t i) { return base + i; }
  TypeRange getTypes() const;
  TypeRange getType() const;
  /// The index of the first operand within the owner's operand list.
  unsigned getBeginOperandIndex() const;
};

class ResultRange : public IndexedRange<ResultRange, detail::OpResultImpl *, OpResult> {
public:
  using IndexedRange::IndexedRange;
  static OpResult dereference(detail::OpResultImpl *base, ptrdiff_t i) { return base + i; }
  static detail::OpResultImpl *offset(detail::OpResultImpl *base, ptrdiff_t i) { return base + i; }
  TypeRange getTypes() const;
  TypeRange getType() const;
  bool use_empty() const;
  void replaceAllUsesWith(ValueRange values) const;
};

/// Any contiguous list of values: an array of values, operands or results.
class ValueRange {
public:
  enum class Kind : uint8_t { Values, Operands, Results };

  ValueRange() = default;
  ValueRange(const Value &value) : kind(Kind::Values), base(&value), count(1) {}
  ValueRange(ArrayRef<Value> values)
      : kind(Kind::Values), base(values.data()), count(values.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  /// For call arguments only: the list lives until the end of the full expression.
  ValueRange(std::initializer_list<Value> values)
      : kind(Kind::Values), base(values.begin()), count(values.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  ValueRange(const SmallVectorImpl<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  ValueRange(const std::vector<Value> &values) : ValueRange(ArrayRef<Value>(values)) {}
  ValueRange(OperandRange operands)
      : kind(Kind::Operands), base(operands.getBase()), count(operands.size()) {}
  ValueRange(ResultRange results)
      : kind(Kind::Results), base(results.getBase()), count(results.size()) {}
  template <typename Ty>
  ValueRange(ArrayRef<TypedValue<Ty>> values)
      : kind(Kind::Values), base(static_cast<const Value *>(values.data())), count(values.size()) {}

  Value operator[](size_t i) const;
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Value front() const { return (*this)[0]; }
  Value back() const { return (*this)[count - 1]; }
  ValueRange slice(size_t start, size_t n) const;
  ValueRange drop_front(size_t n = 1) const { return slice(n, count - n); }
  ValueRange drop_back(size_t n = 1) const { return slice(0, count - n); }
  ValueRange take_front(size_t n = 1) const { return slice(0, n); }
  TypeRange getTypes() const;
  TypeRange getType() const;

  using const_iterator = zeth::IndexIterator<ValueRange, Value>;
  using iterator = const_iterator;
  const_iterator begin() const { return const_iterator(*this, 0); }
  const_iterator end() const { return const_iterator(*this, ptrdiff_t(count)); }

private:
  Kind kind = Kind::Values;
  const void *base = nullptr;
  size_t count = 0;
};

/// Any contiguous list of types: an array of types, or the types of a value range.
class TypeRange {
public:
  TypeRange() = default;
  TypeRange(const Type &type) : types(&type), count(1) {}
  TypeRange(ArrayRef<Type> types) : types(types.data()), count(types.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
  /// For call arguments only: the list lives until the end of the full expression.
  TypeRange(std::initializer_list<Type> types) : types(types.begin()), count(types.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  TypeRange(const SmallVectorImpl<Type> &types) : TypeRange(ArrayRef<Type>(types)) {}
  TypeRange(const std::vector<Type> &types) : TypeRange(ArrayRef<Type>(types)) {}
  TypeRange(ValueRange values) : values(values), count(values.size()), ofValues(true) {}
  TypeRange(OperandRange values) : TypeRange(ValueRange(values)) {}
  TypeRange(ResultRange values) : TypeRange(ValueRange(values)) {}
  template <typename T>
  requires std::is_base_of_v<Type, T> &&(!std::is_same_v<T, Type>)TypeRange(ArrayRef<T> derived)
      : types(static_cast<const Type *>(derived.data())), count(derived.size()) {}

  Type operator[](size_t i) const { return ofValues ? values[i].getType() : types[i]; }
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  Type front() const { return (*this)[0]; }
  Type back() const { return (*this)[count - 1]; }
  TypeRange slice(size_t start, size_t n) const;
  TypeRange drop_front(size_t n = 1) const { return slice(n, count - n); }
  TypeRange take_front(size_t n = 1) const { return slice(0, n); }

  using iterator = zeth::IndexIterator<TypeRange, Type>;
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, ptrdiff_t(count)); }

  bool operator==(const TypeRange &other) const;
  bool operator!=(const TypeRange &other) const { return !(*this == other); }
  SmallVector<Type, 4> vec() const { return SmallVector<Type, 4>(begin(), end()); }

private:
  const Type *types = nullptr;
  ValueRange values;
  size_t count = 0;
  bool ofValues = false;
};

raw_ostream &operator<<(raw_ostream &os, const TypeRange &types);

/// The regions of an operation, or of a creation state.
class RegionRange {
public:
  RegionRange() = default;
  RegionRange(MutableArrayRef<Region> regions)
      : base(regions.data()), count(regions.size()), kind(Kind::Inline) {}
  RegionRange(ArrayRef<std::unique_ptr<Region>> regions)
      : base(regions.data()), count(regions.size()), kind(Kind::Owned) {}
  RegionRange(ArrayRef<Region *> regions)
      : base(regions.data()), count(regions.size()), kind(Kind::Pointers) {}
  Region *operator[](size_t i) const;
  size_t size() const { return count; }
  bool empty() const { return count == 0; }
  using iterator = zeth::IndexIterator<RegionRange, Region *>;
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, ptrdiff_t(count)); }

private:
  enum class Kind : uint8_t { Inline, Owned, Pointers };
  const void *base = nullptr;
  size_t count = 0;
  Kind kind = Kind::Inline;
};

/// A mutable view of a slice of an operation's operands, as variadic groups need it.
class MutableOperandRange {
public:
  MutableOperandRange(Operation *owner, unsigned start, unsigned length)
      : owner(owner), start(start), length(length) {}
  explicit MutableOperandRange(Operation *owner);
  /// Replaces the slice with `values`, growing or shrinking the operand list.
  void assign(ValueRange values);
  void assign(Value value) { assign(ValueRange(value)); }
  void append(ValueRange values);
  void erase(unsigned subStart, unsigned subLength = 1);
  void clear() { erase(0, length); }
  unsigned size() const { return length; }
  bool empty() const { return length == 0; }
  OpOperand &operator[](unsigned index) const;
  OperandRange getAsOperandRange() const;
  operator OperandRange() const { return getAsOperandRange(); }
  operator ValueRange() const { return getAsOperandRange(); }
  Operation *getOwner() const { return owner; }
  OpOperand *begin() const;
  OpOperand *end() const;

private:
  Operation *owner;
  unsigned start, length;
};

// ----- Creation state -----------------------------------------------------------------------

/// Everything needed to create an operation. The state owns its regions until the operation
/// takes them, and owns its properties record when it made one itself.
class OperationState {
public:
  OperationState(Location location, OperationName name);
  OperationState(Location location, StringRef name);
  ~OperationState();
  OperationState(const OperationState &) = delete;
  OperationState &operator=(const OperationState &) = delete;

  NORQContext *getContext() const { return location.getContext(); }

  void addOperands(ValueRange newOperands) {
    operands.append(newOperands.begin(), newOperands.end());
  }
  void addTypes(TypeRange newTypes) { types.append(newTypes.begin(), newTypes.end()); }
  void addAttribute(StringRef attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttribute(StringAttr attrName, Attribute value) { attributes.append(attrName, value); }
  void addAttributes(ArrayRef<NamedAttribute> newAttributes) {
    attributes.append(newAttributes.begin(), newAttributes.end());
  }
  void addSuccessors(Block *successor) { successors.push_back(successor); }
  void addSuccessors(ArrayRef<Block *> newSuccessors) {
    successors.append(newSuccessors.begin(), newSuccessors.end());
  }
  /// Adds an empty region and returns it.
  Region *addRegion();
  void addRegion(std::unique_ptr<Region> &&region);
  void addRegions(MutableArrayRef<std::unique_ptr<Region>> newRegions);

  /// The state's own record, created (value-initialized) on first use.
  template <typename T> T &getOrAddProperties() {
    if (!properties) {
      properties = new T();
      propertiesDeleter = [](void *p) { delete static_cast<T *>(p); };
    }
    return *static_cast<T *>(properties);
  }
  /// Makes the state refer to a record it does not own; it is copied at creation.
  template <typename T> void useProperties(T &record) {
    releaseProperties();
    properties = &record;
  }
  PropertyRef getRawProperties() const { return PropertyRef(properties); }
  /// For unregistered operations and conversions: an attribute standing for the record.
  Attribute propertiesAttr;

  Location location;
  OperationName name;
  SmallVector<Value, 4> operands;
  SmallVector<Type, 4> types;
  NamedAttrList attributes;
  SmallVector<Block *, 1> successors;
  SmallVector<std::unique_ptr<Region>, 1> regions;

private:
  void releaseProperties();
  void *properties = nullptr;
  void (*propertiesDeleter)(void *) = nullptr;
};

} // namespace norq
