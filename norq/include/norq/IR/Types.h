// Type: a handle to a uniqued, immutable type storage owned by the context.
//
// Two types are equal exactly when their handles are. A handle is one pointer and is passed
// by value. Concrete type classes derive from `TypeBase`, which ties the class to its storage,
// its identity and its uniquing; `isa`, `cast` and `dyn_cast` tell them apart by identity.
#pragma once

#include "norq/IR/StorageUniquer.h"

namespace norq {
class Dialect;
class NORQContext;
class Type;

/// What the context knows about one registered kind of type.
class AbstractType {
public:
  AbstractType(Dialect &dialect, TypeID typeID, StringRef name)
      : dialect(dialect), typeID(typeID), name(name) {}
  Dialect &getDialect() const { return dialect; }
  TypeID getTypeID() const { return typeID; }
  /// The full name, "dialect.mnemonic".
  StringRef getName() const { return name; }

private:
  Dialect &dialect;
  TypeID typeID;
  StringRef name;
};

/// The base of every type storage. A parameterless type uses it as it is.
class TypeStorage : public BaseStorage {
public:
  const AbstractType &getAbstractType() const { return *abstractType; }
  void initialize(const AbstractType &type) { abstractType = &type; }

private:
  const AbstractType *abstractType = nullptr;
};

class Type {
public:
  using ImplType = TypeStorage;
  template <typename ConcreteT, typename BaseT, typename StorageT> class TypeBase;

  Type() = default;
  Type(const ImplType *impl) : impl(const_cast<ImplType *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  bool operator==(Type other) const { return impl == other.impl; }
  bool operator!=(Type other) const { return impl != other.impl; }

  TypeID getTypeID() const { return impl->getAbstractType().getTypeID(); }
  const AbstractType &getAbstractType() const { return impl->getAbstractType(); }
  Dialect &getDialect() const { return impl->getAbstractType().getDialect(); }
  NORQContext *getContext() const;
  ImplType *getImpl() const { return impl; }

  template <typename U> bool isa() const { return zeth::isa<U>(*this); }
  template <typename U> U dyn_cast() const { return zeth::dyn_cast<U>(*this); }
  template <typename U> U cast() const { return zeth::cast<U>(*this); }

  // Shorthands for the built-in scalar types.
  inline bool isIndex() const; // in BuiltinTypes.h
  bool isInteger() const;
  bool isInteger(unsigned width) const;
  bool isSignlessInteger() const;
  bool isSignlessInteger(unsigned width) const;
  bool isIntOrIndex() const;
  bool isF16() const;
  bool isBF16() const;
  bool isF32() const;
  bool isF64() const;

  void print(raw_ostream &os) const;
  void dump() const;

  const void *getAsOpaquePointer() const { return impl; }
  static Type getFromOpaquePointer(const void *pointer) {
    return Type(static_cast<const ImplType *>(pointer));
  }
  static bool classof(Type) { return true; }

protected:
  ImplType *impl = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Type type) {
  type.print(os);
  return os;
}
inline uint64_t hash_value(Type type) { return zeth::hash_value(type.getAsOpaquePointer()); }

/// A handle of another class in the same hierarchy: the explicit conversions that `cast`
/// uses accept these, while handles of the class itself and its subclasses copy.
template <typename T, typename Self, typename Root>
concept ForeignHandleOf = std::is_base_of_v<Root, T> && !std::is_base_of_v<Self, T>;

namespace detail {
/// Finds the registration of a type kind in a context; aborts for an unregistered kind, which
/// is a bug of the library that uses it.
const AbstractType &lookupAbstractType(NORQContext *context, TypeID typeID);
StorageUniquer &getTypeUniquer(NORQContext *context);
} // namespace detail

/// Ties a concrete type class to its base class and storage. `get` uniques the parameters;
/// a parameterless type's `get(context)` returns its one instance.
template <typename ConcreteT, typename BaseT, typename StorageT>
class Type::TypeBase : public BaseT {
public:
  using Base = TypeBase;
  using ImplType = StorageT;
  using BaseT::BaseT;
  TypeBase() = default;
  TypeBase(const StorageT *impl) : BaseT(impl) {}
  /// Unchecked conversion from any type; `cast` calls it after `classof`.
  template <ForeignHandleOf<ConcreteT, Type> T>
  explicit TypeBase(const T &type) : BaseT(static_cast<const StorageT *>(type.getImpl())) {}

  static TypeID getTypeID() { return TypeID::get<ConcreteT>(); }
  static bool classof(Type type) { return type && type.getTypeID() == TypeID::get<ConcreteT>(); }

  StorageT *getImpl() const { return static_cast<StorageT *>(this->impl); }

  template <typename... Args> static ConcreteT get(NORQContext *context, Args &&...args) {
    TypeID id = TypeID::get<ConcreteT>();
    StorageUniquer &uniquer = detail::getTypeUniquer(context);
    auto init = [&](StorageT *storage) {
      storage->initialize(detail::lookupAbstractType(context, id));
    };
    if constexpr (sizeof...(Args) == 0 && std::is_same_v<StorageT, TypeStorage>)
      return ConcreteT(uniquer.getSingleton<StorageT>(id, init));
    else
      return ConcreteT(uniquer.get<StorageT>(
          id, typename StorageT::KeyTy(std::forward<Args>(args)...), init));
  }
};

} // namespace norq

template <> struct zeth::DenseMapInfo<norq::Type> {
  static norq::Type getEmptyKey() {
    return norq::Type::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-1) << 4));
  }
  static norq::Type getTombstoneKey() {
    return norq::Type::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-2) << 4));
  }
  static unsigned getHashValue(norq::Type t) {
    return unsigned(zeth::hashMix(uintptr_t(t.getAsOpaquePointer())));
  }
  static bool isEqual(norq::Type a, norq::Type b) { return a == b; }
};
