// TypeID: a process-wide identity for a C++ class, compared by address, without RTTI.
//
// Classes that the framework or a dialect library defines carry an explicit identity: the
// library declares it in a header (NORQ_DECLARE_EXPLICIT_TYPE_ID) and defines the storage in
// exactly one source file (NORQ_DEFINE_EXPLICIT_TYPE_ID), so the identity is fixed by the
// library that owns the class, whatever shared object asks for it. Any other class (a trait
// template instantiation, say) obtains an identity lazily, once per process, from a registry
// keyed by the class's name; the registry is thread-safe, and each class caches its identity
// under the language's one-time static initialization.
#pragma once

#include "norq/Support/ZETH.h"

#include <cstdint>

namespace norq {

class TypeID {
public:
  TypeID() = default;
  template <typename T> static TypeID get();
  static TypeID getFromOpaquePointer(const void *pointer) { return TypeID(pointer); }
  const void *getAsOpaquePointer() const { return storage; }
  explicit operator bool() const { return storage != nullptr; }
  bool operator==(const TypeID &other) const { return storage == other.storage; }
  bool operator!=(const TypeID &other) const { return storage != other.storage; }
  bool operator<(const TypeID &other) const { return storage < other.storage; }

private:
  explicit TypeID(const void *storage) : storage(storage) {}
  const void *storage = nullptr;
};

inline uint64_t hash_value(TypeID id) {
  return zeth::hash_value(id.getAsOpaquePointer());
}

namespace detail {
/// The storage whose address is an explicit identity.
struct alignas(8) SelfOwningTypeID {
  TypeID get() const { return TypeID::getFromOpaquePointer(this); }
};

/// Returns the identity registered for a class name, registering it on first use.
TypeID registerImplicitTypeID(StringRef name);

/// The class name as the compiler spells it in this function's signature.
template <typename T> StringRef getTypeName() {
  StringRef name = __PRETTY_FUNCTION__;
  size_t start = name.find("T = ");
  if (start == StringRef::npos)
    return name;
  name = name.drop_front(start + 4);
  size_t end = name.find_first_of(';');
  if (end == StringRef::npos)
    end = name.rfind(']');
  return name.substr(0, end);
}

template <typename T> struct TypeIDResolver {
  static TypeID resolveTypeID() {
    static const TypeID id = registerImplicitTypeID(getTypeName<T>());
    return id;
  }
};
} // namespace detail

template <typename T> TypeID TypeID::get() {
  return detail::TypeIDResolver<T>::resolveTypeID();
}

} // namespace norq

template <> struct zeth::DenseMapInfo<norq::TypeID> {
  static norq::TypeID getEmptyKey() {
    return norq::TypeID::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-1)));
  }
  static norq::TypeID getTombstoneKey() {
    return norq::TypeID::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-2)));
  }
  static unsigned getHashValue(norq::TypeID id) {
    return unsigned(zeth::hashMix(uintptr_t(id.getAsOpaquePointer())));
  }
  static bool isEqual(norq::TypeID a, norq::TypeID b) { return a == b; }
};

/// Declares, in a header at global scope, that CLASS has an explicit identity.
#define NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(CLASS, VISIBILITY)                       \
  namespace norq::detail {                                                                     \
  template <> struct TypeIDResolver<CLASS> {                                                   \
    VISIBILITY static SelfOwningTypeID id;                                                     \
    static TypeID resolveTypeID() { return id.get(); }                                         \
  };                                                                                           \
  }
#define NORQ_DECLARE_EXPLICIT_TYPE_ID(CLASS) NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(CLASS, )
/// Defines, in one source file at global scope, the storage of CLASS's identity.
#define NORQ_DEFINE_EXPLICIT_TYPE_ID(CLASS)                                                    \
  norq::detail::SelfOwningTypeID norq::detail::TypeIDResolver<CLASS>::id = {};
