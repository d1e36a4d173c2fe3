// The framework's built-in types: index, integers, floats, none, token, tensors, memrefs,
// vectors and functions, and the `ShapedType` view over the shaped ones.
//
// All are uniqued by value in their context (see Types.h). Shapes use `ShapedType::kDynamic`,
// the minimum int64 value, for a dynamic extent, so every other value, negative ones
// included, is a static extent.
#pragma once

#include "norq/IR/Attributes.h"

#include <limits>
#include <optional>
#include <string>

namespace norq {
// Describes the types of values as small handles onto storage that the context uniques, so two
// equal types share one handle. A `get` call forms a key, which the storage structs in `detail`
// hash, compare and, for a new type, copy into the context's allocator. Tensors, memrefs and
// vectors all use `ShapedTypeStorage`, which lets `ShapedType` read any of them without knowing
// the concrete class. Types without parameters use the bare `TypeStorage`.
class TypeRange;

namespace detail {
struct IntegerTypeStorage;
struct FloatTypeStorage;
struct ShapedTypeStorage;
struct FunctionTypeStorage;
} // namespace detail

class IndexType : public Type::TypeBase<IndexType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.index";
  static IndexType get(NORQContext *context);
};

class NoneType : public Type::TypeBase<NoneType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.none";
};

class TokenType : public Type::TypeBase<TokenType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.token";
};

class IntegerType : public Type::TypeBase<IntegerType, Type, detail::IntegerTypeStorage> {
public:
  using Base::Base;
  // Signedness is part of the type's key, so signless, signed and unsigned integers of width 32
  // are three different types.
  enum SignednessSemantics : uint8_t { Signless, Signed, Unsigned };
  static constexpr StringRef name = "builtin.integer";
  /// Widths above this are rejected by the parser and asserted by `get`.
  static constexpr unsigned kMaxWidth = 64;

  static IntegerType get(NORQContext *context, unsigned width,
                         SignednessSemantics signedness = Signless);
  unsigned getWidth() const;
  SignednessSemantics getSignedness() const;
  bool isSignless() const { return getSignedness() == Signless; }
  bool isSigned() const { return getSignedness() == Signed; }
  bool isUnsigned() const { return getSignedness() == Unsigned; }
};

class FloatType : public Type::TypeBase<FloatType, Type, detail::FloatTypeStorage> {
public:
  using Base::Base;
  // F16 and BF16 are both 16 bits wide, so the width does not identify a format; compare kinds
  // instead.
  enum Kind : uint8_t { F16, BF16, F32, F64 };
  static constexpr StringRef name = "builtin.float";
  static FloatType get(NORQContext *context, Kind kind);
  Kind getKind() const;
  unsigned getWidth() const;
};

/// The view shared by tensors, memrefs and vectors.
class ShapedType : public Type {
public:
  using Type::Type;
  ShapedType() = default;
  // Takes over the storage pointer without testing here that the type is shaped. The accessors
  // read it as `ShapedTypeStorage`, so establish the kind first.
  template <ForeignHandleOf<ShapedType, Type> T>
  explicit ShapedType(const T &type) : Type(type.getImpl()) {}
  static constexpr int64_t kDynamic = std::numeric_limits<int64_t>::min();
  static bool classof(Type type);
  // Compares with the one sentinel value. A test such as `extent < 0` would be wrong, since -1
  // counts as a static extent.
  static bool isDynamic(int64_t extent) { return extent == kDynamic; }

  Type getElementType() const;
  bool hasRank() const;
  int64_t getRank() const;
  ArrayRef<int64_t> getShape() const;
  int64_t getDimSize(unsigned index) const { return getShape()[index]; }
  bool isDynamicDim(unsigned index) const { return isDynamic(getDimSize(index)); }
  int64_t getNumDynamicDims() const;
  bool hasStaticShape() const;
  /// The number of elements: the product of the extents, or nullopt when the shape has no
  /// rank, a dynamic or negative extent, or a product that does not fit in int64_t.
  std::optional<int64_t> getNumElements() const;
  /// The same count for a list of extents.
  static std::optional<int64_t> getNumElements(ArrayRef<int64_t> shape);
  /// Whether the product of the static extents of `shape` (dynamic ones left out) fits in
  /// int64_t. The readers of text and bytecode reject shaped types for which it does not, so
  /// that every element count of a type they produce can be computed.
  static bool hasCountableExtents(ArrayRef<int64_t> shape);
  /// What readers and verifiers report for a shaped type whose elements cannot be counted:
  /// "the number of elements of TYPE does not fit in int64_t".
  static std::string getUncountableMessage(Type type);
  /// The same kind of shaped type with another shape and element type.
  ShapedType cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const;

  // One accessor serves every shaped class because they share the storage struct; a shaped type
  // with another storage would break it.
  detail::ShapedTypeStorage *getShapedImpl() const;
};

/// A ranked or unranked tensor.
class TensorType : public ShapedType {
public:
  using ShapedType::ShapedType;
  TensorType() = default;
  template <ForeignHandleOf<TensorType, Type> T>
  explicit TensorType(const T &type) : ShapedType(Type(type)) {}
  // `TensorType` has no storage or ID of its own, so membership means being one of the two
  // concrete tensor classes.
  static bool classof(Type type);
};

class RankedTensorType
    : public Type::TypeBase<RankedTensorType, TensorType, detail::ShapedTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.tensor";
  static RankedTensorType get(ArrayRef<int64_t> shape, Type elementType, Attribute encoding = {});
  Attribute getEncoding() const;
};

// Not the same as a rank-0 tensor. Both have an empty shape, but only the rank-0 one has `ranked`
// set in its storage.
class UnrankedTensorType
    : public Type::TypeBase<UnrankedTensorType, TensorType, detail::ShapedTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unranked_tensor";
  static UnrankedTensorType get(Type elementType);
};

class MemRefType : public Type::TypeBase<MemRefType, ShapedType, detail::ShapedTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.memref";
  static MemRefType get(ArrayRef<int64_t> shape, Type elementType);
};

class VectorType : public Type::TypeBase<VectorType, ShapedType, detail::ShapedTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.vector";
  static VectorType get(ArrayRef<int64_t> shape, Type elementType);
};

class FunctionType : public Type::TypeBase<FunctionType, Type, detail::FunctionTypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.function";
  // The context is passed in because inputs and results may both be empty, as in `() -> ()`, which
  // leaves no type to take it from.
  static FunctionType get(NORQContext *context, TypeRange inputs, TypeRange results);
  unsigned getNumInputs() const;
  unsigned getNumResults() const;
  // Does no bounds check of its own; `i` must be below `getNumInputs()`.
  Type getInput(unsigned i) const { return getInputs()[i]; }
  Type getResult(unsigned i) const { return getResults()[i]; }
  ArrayRef<Type> getInputs() const;
  ArrayRef<Type> getResults() const;
  FunctionType clone(TypeRange inputs, TypeRange results) const;
};

namespace detail {
struct IntegerTypeStorage : public TypeStorage {
  using KeyTy = std::pair<unsigned, IntegerType::SignednessSemantics>;
  explicit IntegerTypeStorage(KeyTy key) : width(key.first), signedness(key.second) {}
  bool operator==(const KeyTy &key) const { return key == KeyTy(width, signedness); }
  static uint64_t hashKey(const KeyTy &key) { return zeth::hash_combine(key.first, key.second); }
  static IntegerTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<IntegerTypeStorage>()) IntegerTypeStorage(key);
  }
  unsigned width;
  IntegerType::SignednessSemantics signedness;
};

struct FloatTypeStorage : public TypeStorage {
  using KeyTy = unsigned;
  // Inside the parentheses `kind` is the parameter, which hides the member of the same name; the
  // cast turns the integer key back into the enum.
  explicit FloatTypeStorage(unsigned kind) : kind(FloatType::Kind(kind)) {}
  bool operator==(const KeyTy &key) const { return key == kind; }
  static uint64_t hashKey(const KeyTy &key) { return zeth::hash_value(key); }
  static FloatTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FloatTypeStorage>()) FloatTypeStorage(key);
  }
  FloatType::Kind kind;
};

/// Shared by every shaped type. Unranked tensors have `ranked` false and no extents.
struct ShapedTypeStorage : public TypeStorage {
  using KeyTy = std::tuple<ArrayRef<int64_t>, Type, Attribute, bool>;
  ShapedTypeStorage(ArrayRef<int64_t> shape, Type elementType, Attribute encoding, bool ranked)
      : shape(shape), elementType(elementType), encoding(encoding), ranked(ranked) {}
  bool operator==(const KeyTy &key) const {
    return key == KeyTy(shape, elementType, encoding, ranked);
  }
  static uint64_t hashKey(const KeyTy &key) {
    return zeth::hash_combine(
        zeth::hash_combine_range(std::get<0>(key).begin(), std::get<0>(key).end()),
        std::get<1>(key), std::get<2>(key), std::get<3>(key));
  }
  static ShapedTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ShapedTypeStorage>()) ShapedTypeStorage(
        allocator.copyInto(std::get<0>(key)), std::get<1>(key), std::get<2>(key), std::get<3>(key));
  }
  ArrayRef<int64_t> shape;
  Type elementType;
  Attribute encoding;
  bool ranked;
};

struct FunctionTypeStorage : public TypeStorage {
  using KeyTy = std::pair<ArrayRef<Type>, ArrayRef<Type>>;
  FunctionTypeStorage(ArrayRef<Type> inputs, ArrayRef<Type> results)
      : inputs(inputs), results(results) {}
  // The two lists are compared separately, so `(i32, i32) -> ()` and `(i32) -> (i32)` stay
  // different although they name the same types in the same order.
  bool operator==(const KeyTy &key) const { return key.first == inputs && key.second == results; }
  static uint64_t hashKey(const KeyTy &key) {
    return zeth::hash_combine(zeth::hash_combine_range(key.first.begin(), key.first.end()),
                              zeth::hash_combine_range(key.second.begin(), key.second.end()));
  }
  // Both lists are copied, since the caller's ranges may be gone by the time the type is next
  // read.
  static FunctionTypeStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FunctionTypeStorage>())
        FunctionTypeStorage(allocator.copyInto(key.first), allocator.copyInto(key.second));
  }
  ArrayRef<Type> inputs;
  ArrayRef<Type> results;
};
} // namespace detail

} // namespace norq

// Lists the classes that derive directly from `TypeBase`. `ShapedType` and `TensorType` are
// absent: they are views over several of these classes, so their `classof` does the recognising.
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::IndexType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::NoneType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::TokenType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::IntegerType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FloatType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::RankedTensorType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::UnrankedTensorType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::MemRefType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::VectorType)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FunctionType)

// The queries asked of every shaped operand, read straight from the storage (after the type
// identifiers above, which `isa` needs).
namespace norq {
inline detail::ShapedTypeStorage *ShapedType::getShapedImpl() const {
  return static_cast<detail::ShapedTypeStorage *>(impl);
}
inline Type ShapedType::getElementType() const { return getShapedImpl()->elementType; }
inline bool ShapedType::hasRank() const { return getShapedImpl()->ranked; }
inline int64_t ShapedType::getRank() const { return int64_t(getShapedImpl()->shape.size()); }
inline ArrayRef<int64_t> ShapedType::getShape() const { return getShapedImpl()->shape; }
inline bool TensorType::classof(Type type) {
  return zeth::isa<RankedTensorType, UnrankedTensorType>(type);
}
inline bool Type::isIndex() const { return zeth::isa<IndexType>(*this); }
} // namespace norq
