// Attribute: a handle to a uniqued, immutable attribute storage owned by the context; and
// NamedAttribute, a (name, value) pair as dictionaries and attribute lists hold them.
//
// Handle equality is identity. Attributes that carry a type keep it in the base storage, so
// `TypedAttr` can read it whatever the concrete class.
#pragma once

#include "norq/IR/Types.h"

namespace norq {
// Defines attributes as pointer-sized handles to storage that the context's uniquer owns, so
// copying is cheap and comparing two handles is a pointer comparison. A concrete class derives
// from AttrBase, whose get asks the uniquer for the storage and links it to its registered
// AbstractAttribute. That link gives the TypeID on which classof, and so isa and cast, rely. Null
// handles are valid values, but the kind, dialect and type cannot be read from them.
class StringAttr;

/// What the context knows about one registered kind of attribute.
class AbstractAttribute {
public:
  // The dialect is held by reference and the name as a StringRef, so both the dialect and the
  // name's text must outlive this object.
  AbstractAttribute(Dialect &dialect, TypeID typeID, StringRef name, bool isTyped = false,
                    bool isLocation = false)
      : dialect(dialect), typeID(typeID), name(name), typed(isTyped), location(isLocation) {}
  Dialect &getDialect() const { return dialect; }
  TypeID getTypeID() const { return typeID; }
  StringRef getName() const { return name; }
  /// Whether attributes of this kind carry a type (`TypedAttr`).
  bool isTyped() const { return typed; }
  bool isLocation() const { return location; }

private:
  Dialect &dialect;
  TypeID typeID;
  StringRef name;
  bool typed;
  bool location;
};

class AttributeStorage : public BaseStorage {
public:
  const AbstractAttribute &getAbstractAttribute() const { return *abstractAttribute; }
  void initialize(const AbstractAttribute &attr) { abstractAttribute = &attr; }

private:
  const AbstractAttribute *abstractAttribute = nullptr;
};

/// The storage of an attribute that carries a type (the storage of every `TypedAttr` class).
/// Other attributes have no type to keep: a module has a location for every operation.
class TypedAttributeStorage : public AttributeStorage {
public:
  Type getType() const { return type; }

protected:
  // For storage classes of typed attributes to call; otherwise the type stays null.
  // TypedAttr::getType reads it from here without knowing the concrete storage class.
  void setType(Type newType) { type = newType; }

private:
  Type type;
};

class Attribute {
public:
  using ImplType = AttributeStorage;
  template <typename ConcreteT, typename BaseT, typename StorageT> class AttrBase;

  Attribute() = default;
  // Drops const so that a single pointer member serves both const and mutable access.
  Attribute(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  bool operator==(Attribute other) const { return impl == other.impl; }
  bool operator!=(Attribute other) const { return impl != other.impl; }

  // Dereferences the storage, so the handle must not be null. The same holds for the next two
  // accessors.
  TypeID getTypeID() const { return impl->getAbstractAttribute().getTypeID(); }
  const AbstractAttribute &getAbstractAttribute() const { return impl->getAbstractAttribute(); }
  Dialect &getDialect() const { return impl->getAbstractAttribute().getDialect(); }
  NORQContext *getContext() const;
  ImplType *getImpl() const { return impl; }

  template <typename U> bool isa() const { return zeth::isa<U>(*this); }
  template <typename U> U dyn_cast() const { return zeth::dyn_cast<U>(*this); }
  template <typename U> U cast() const { return zeth::cast<U>(*this); }

  void print(raw_ostream &os, bool elideType = false) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return impl; }
  static Attribute getFromOpaquePointer(const void *pointer) {
    return Attribute(static_cast<const ImplType *>(pointer));
  }
  // Accepts every handle, null included, unlike the classof of AttrBase and TypedAttr, which test
  // for null first.
  static bool classof(Attribute) { return true; }

protected:
  ImplType *impl = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Attribute attr) {
  attr.print(os);
  return os;
}
inline uint64_t hash_value(Attribute attr) { return zeth::hash_value(attr.getAsOpaquePointer()); }

namespace detail {
const AbstractAttribute &lookupAbstractAttribute(NORQContext *context, TypeID typeID);
StorageUniquer &getAttributeUniquer(NORQContext *context);
} // namespace detail

template <typename ConcreteT, typename BaseT, typename StorageT>
class Attribute::AttrBase : public BaseT {
public:
  using Base = AttrBase;
  using ImplType = StorageT;
  using BaseT::BaseT;
  AttrBase() = default;
  AttrBase(const StorageT *impl) : BaseT(impl) {}
  // Converts from another handle class with an unchecked static_cast. The caller must already know
  // the kind, for instance from isa; a wrong kind would make getImpl return storage of the wrong
  // class.
  template <ForeignHandleOf<ConcreteT, Attribute> T>
  explicit AttrBase(const T &attr) : BaseT(static_cast<const StorageT *>(attr.getImpl())) {}

  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }
  static bool classof(Attribute attr) {
    return attr && attr.getTypeID() == TypeID::get<ConcreteT>();
  }
  StorageT *getImpl() const { return static_cast<StorageT *>(this->impl); }

  // Returns the handle for the given parameters, which build the storage's KeyTy. The class must
  // be registered with the context, because the callback looks up its AbstractAttribute.
  template <typename... Args> static ConcreteT get(NORQContext *context, Args &&...args) {
    TypeID id = TypeID::get<ConcreteT>();
    StorageUniquer &uniquer = detail::getAttributeUniquer(context);
    auto init = [&](StorageT *storage) {
      storage->initialize(detail::lookupAbstractAttribute(context, id));
    };
    // With no parameters and plain AttributeStorage there is nothing to key on, so one instance
    // per context and TypeID is enough. PoisonAttr::get(context) takes this path; a class with its
    // own storage takes the keyed one even without arguments.
    if constexpr (sizeof...(Args) == 0 && std::is_same_v<StorageT, AttributeStorage>)
      return ConcreteT(uniquer.getSingleton<StorageT>(id, init));
    else
      return ConcreteT(uniquer.get<StorageT>(
          id, typename StorageT::KeyTy(std::forward<Args>(args)...), init));
  }
};

/// An attribute that carries a type (integers, floats, dense elements, ...).
class TypedAttr : public Attribute {
public:
  using Attribute::Attribute;
  template <ForeignHandleOf<TypedAttr, Attribute> T>
  explicit TypedAttr(const T &attr) : Attribute(attr.getImpl()) {}
  static bool classof(Attribute attr) { return attr && attr.getAbstractAttribute().isTyped(); }
  Type getType() const { return static_cast<const TypedAttributeStorage *>(impl)->getType(); }
};

/// A (name, value) pair. The name is a uniqued string attribute, so names compare by handle.
class NamedAttribute {
public:
  NamedAttribute() = default;
  NamedAttribute(StringAttr name, Attribute value);
  StringAttr getName() const;
  StringRef getNameStr() const;
  Attribute getValue() const { return value; }
  void setValue(Attribute newValue) { value = newValue; }
  // Compares handles, while operator< compares text. Sorting by text keeps the order independent
  // of where storage was allocated.
  bool operator==(const NamedAttribute &other) const {
    return name == other.name && value == other.value;
  }
  bool operator!=(const NamedAttribute &other) const { return !(*this == other); }
  /// Orders by the name's text.
  bool operator<(const NamedAttribute &other) const;
  bool operator<(StringRef otherName) const;

private:
  // Held as a plain Attribute because StringAttr is only forward-declared here and an incomplete
  // type cannot be a member.
  Attribute name;
  Attribute value;
};

} // namespace norq

template <> struct zeth::DenseMapInfo<norq::Attribute> {
  // The two reserved keys are made-up addresses that must never be dereferenced. With 64-bit
  // pointers they end in F0 and E0; both differ from null, so a null attribute can still be a key.
  static norq::Attribute getEmptyKey() {
    return norq::Attribute::getFromOpaquePointer(
        reinterpret_cast<const void *>(uintptr_t(-1) << 4));
  }
  static norq::Attribute getTombstoneKey() {
    return norq::Attribute::getFromOpaquePointer(
        reinterpret_cast<const void *>(uintptr_t(-2) << 4));
  }
  // Hashes the address, so the iteration order of a map keyed by attributes can change between
  // runs and should not decide output.
  static unsigned getHashValue(norq::Attribute a) {
    return unsigned(zeth::hashMix(uintptr_t(a.getAsOpaquePointer())));
  }
  static bool isEqual(norq::Attribute a, norq::Attribute b) { return a == b; }
};
