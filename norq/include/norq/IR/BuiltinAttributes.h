// The framework's built-in attributes.
//
// All are uniqued by value in their context. `BoolAttr` is an `IntegerAttr` of type i1. A
// dense elements attribute whose elements are all equal is stored in its splat form, so equal
// contents give one handle. Dictionaries keep their entries sorted by name, without
// duplicates.
#pragma once

#include "norq/IR/BuiltinTypes.h"
#include "zeth/IndexIterator.h"

namespace norq {
// Gives typed, read-only handles to constants kept in a context: numbers, strings, arrays,
// dictionaries, types, symbol references and dense element data. A static `get` turns its
// arguments into the `KeyTy` of the matching storage struct in `detail`; `hashKey` and
// `operator==` find an equal entry, and `construct` builds one in the context's allocator when
// there is none. Accessors then read that storage, so copying a handle copies no data. Some
// classes only narrow another one: they add no storage and recognise their members through
// `classof`.
class NamedAttrList;

namespace detail {
struct IntegerAttrStorage;
struct FloatAttrStorage;
struct StringAttrStorage;
struct ArrayAttrStorage;
struct DictionaryAttrStorage;
struct TypeAttrStorage;
struct SymbolRefAttrStorage;
struct DenseElementsAttrStorage;
} // namespace detail

// The type sits in the common `AttributeStorage` part and the number in the derived storage, so
// equal numbers of different types are different attributes.
class IntegerAttr : public Attribute::AttrBase<IntegerAttr, TypedAttr, detail::IntegerAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.integer";
  /// `value` is truncated to the type's width (64 bits for index).
  static IntegerAttr get(Type type, const APInt &value);
  static IntegerAttr get(Type type, int64_t value);
  APInt getValue() const;
  /// The value sign-extended to 64 bits (signless and signed types) or zero-extended
  /// (unsigned types).
  int64_t getInt() const;
  int64_t getSInt() const;
  uint64_t getUInt() const;
  Type getType() const { return TypedAttr::getType(); }
};

// Adds no storage or type ID to `IntegerAttr`, so `classof` has to look at the attribute's type to
// tell a boolean from other integers.
class BoolAttr : public IntegerAttr {
public:
  using IntegerAttr::IntegerAttr;
  // The template constructor below suppresses the implicit default constructor, and inheriting
  // constructors does not bring it in, so it is declared again here.
  BoolAttr() = default;
  template <ForeignHandleOf<BoolAttr, Attribute> T>
  explicit BoolAttr(const T &attr) : IntegerAttr(Attribute(attr)) {}
  static BoolAttr get(NORQContext *context, bool value);
  static bool classof(Attribute attr);
  // Tests for non-zero rather than for 1, because a one-bit 1 sign-extends to -1. This hides
  // `IntegerAttr::getValue` without overriding it: the same attribute held as an `IntegerAttr`
  // returns an `APInt`.
  bool getValue() const { return !IntegerAttr::getValue().isZero(); }
};

// The number is held as a `double` whatever the type is, so the format of the constant must be
// taken from `getType()`, not from the stored value.
class FloatAttr : public Attribute::AttrBase<FloatAttr, TypedAttr, detail::FloatAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.float";
  static FloatAttr get(Type type, double value);
  double getValueAsDouble() const;
  Type getType() const { return TypedAttr::getType(); }
};

class StringAttr : public Attribute::AttrBase<StringAttr, Attribute, detail::StringAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.string";
  static StringAttr get(NORQContext *context, const Twine &text);
  static StringAttr get(NORQContext *context, StringRef text);
  // An exact match for literals, which would otherwise have to choose between conversions to
  // `Twine` and `StringRef`. The length is found from the terminator, so text with embedded zero
  // characters needs the `StringRef` overload.
  static StringAttr get(NORQContext *context, const char *text) {
    return get(context, StringRef(text));
  }
  static StringAttr get(NORQContext *context, const std::string &text) {
    return get(context, StringRef(text));
  }
  // The view refers to characters held by the context's storage, not by this handle, so it stays
  // usable after the handle is gone.
  StringRef getValue() const;
  StringRef strref() const { return getValue(); }
  std::string str() const { return getValue().str(); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  operator StringRef() const { return getValue(); }
  // Orders by text and not by storage address, so a sorted sequence comes out the same in every
  // run.
  bool operator<(StringAttr other) const { return getValue() < other.getValue(); }
};

class ArrayAttr : public Attribute::AttrBase<ArrayAttr, Attribute, detail::ArrayAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.array";
  static ArrayAttr get(NORQContext *context, ArrayRef<Attribute> elements);
  ArrayRef<Attribute> getValue() const;
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  // Does no bounds check of its own; `index` must be below `size()`.
  Attribute operator[](size_t index) const { return getValue()[index]; }
  const Attribute *begin() const { return getValue().begin(); }
  const Attribute *end() const { return getValue().end(); }
};

class DictionaryAttr
    : public Attribute::AttrBase<DictionaryAttr, Attribute, detail::DictionaryAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.dictionary";
  /// Sorts the entries by name; a later entry replaces an earlier one of the same name.
  static DictionaryAttr get(NORQContext *context, ArrayRef<NamedAttribute> entries = {});
  /// For entries already sorted and free of duplicates.
  static DictionaryAttr getWithSorted(NORQContext *context, ArrayRef<NamedAttribute> entries);
  ArrayRef<NamedAttribute> getValue() const;
  // A null result means that the name is absent; `contains` relies on this, so an entry holding a
  // null value would look absent too.
  Attribute get(StringRef name) const;
  Attribute get(StringAttr name) const;
  std::optional<NamedAttribute> getNamed(StringRef name) const;
  bool contains(StringRef name) const { return bool(get(name)); }
  size_t size() const { return getValue().size(); }
  bool empty() const { return getValue().empty(); }
  const NamedAttribute *begin() const { return getValue().begin(); }
  const NamedAttribute *end() const { return getValue().end(); }
};

class TypeAttr : public Attribute::AttrBase<TypeAttr, Attribute, detail::TypeAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.type";
  static TypeAttr get(Type type);
  Type getValue() const;
};

// Uses the plain `AttributeStorage` and has no key, since there is no payload: the only
// information is that the attribute is present.
class UnitAttr : public Attribute::AttrBase<UnitAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.unit";
};

// Declared ahead because the two classes refer to each other: `SymbolRefAttr` takes lists of flat
// references, while `FlatSymbolRefAttr` derives from it.
class FlatSymbolRefAttr;
/// @root or @root::@nested::@more.
class SymbolRefAttr
    : public Attribute::AttrBase<SymbolRefAttr, Attribute, detail::SymbolRefAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.symbol_ref";
  // For `@a::@b::@c` the root is `a` and `nested` holds `@b` and `@c`; with the default empty list
  // the result is a flat reference.
  static SymbolRefAttr get(StringAttr root, ArrayRef<FlatSymbolRefAttr> nested = {});
  static SymbolRefAttr get(NORQContext *context, StringRef root,
                           ArrayRef<FlatSymbolRefAttr> nested = {});
  StringAttr getRootReference() const;
  StringAttr getLeafReference() const;
  ArrayRef<FlatSymbolRefAttr> getNestedReferences() const;
};

/// A symbol reference without nested references.
class FlatSymbolRefAttr : public SymbolRefAttr {
public:
  using SymbolRefAttr::SymbolRefAttr;
  FlatSymbolRefAttr() = default;
  template <ForeignHandleOf<FlatSymbolRefAttr, Attribute> T>
  explicit FlatSymbolRefAttr(const T &attr) : SymbolRefAttr(Attribute(attr)) {}
  static FlatSymbolRefAttr get(StringAttr value);
  static FlatSymbolRefAttr get(NORQContext *context, StringRef value);
  // Flat and nested references share one storage struct and one type ID, so the kind alone is not
  // enough: the nested list must be empty as well.
  static bool classof(Attribute attr);
  // With no nested part, the root is the whole reference.
  StringAttr getAttr() const { return getRootReference(); }
  StringRef getValue() const;
};

/// The most elements that a fold or a rewrite pattern builds or walks when it expands a
/// constant (a splat read element by element, repeated concatenation): past it the fold or
/// pattern does not apply and the IR stays as it was. No real shape comes near it; the bound
/// keeps an input of a few bytes from costing gigabytes or hours.
inline constexpr int64_t kMaxExpandedElements = int64_t(1) << 16;

/// A shaped constant of integer or index elements, kept as 64-bit words. Its type is a static
/// shape whose number of elements fits in int64_t.
class DenseElementsAttr
    : public Attribute::AttrBase<DenseElementsAttr, TypedAttr, detail::DenseElementsAttrStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "builtin.dense_elements";
  /// `values` holds one value per element, or one value for a splat. Values are truncated
  /// to the element type's width. Null for a type without a countable static shape.
  static DenseElementsAttr get(ShapedType type, ArrayRef<int64_t> values);
  static DenseElementsAttr get(ShapedType type, ArrayRef<APInt> values);
  static DenseElementsAttr get(ShapedType type, ArrayRef<bool> values);

  // Narrows the type without a test here; this holds because the `get` overloads accept only a
  // `ShapedType`.
  ShapedType getType() const { return ShapedType(TypedAttr::getType()); }
  Type getElementType() const { return getType().getElementType(); }
  // Counts logical elements, not stored words: a splat of type tensor<4xi32> has four elements but
  // one word.
  int64_t getNumElements() const;
  size_t size() const { return size_t(getNumElements()); }
  bool empty() const { return getNumElements() == 0; }
  bool isSplat() const;

  /// Element `index` as a signed 64-bit value (sign-extended from the element width).
  int64_t getElementAsInt(int64_t index) const;
  APInt getElementAsAPInt(int64_t index) const;

  /// The elements read as T (int64_t, uint64_t, APInt or bool); a splat repeats its value.
  template <typename T> class ElementView {
  public:
    ElementView() = default;
    explicit ElementView(Attribute attr) : attr(attr) {}
    // Returns by value, so elements cannot be changed or referred to in place. The supported `T`
    // are the four specialized after the classes.
    T operator[](size_t index) const;

  private:
    // Held as the base handle because `DenseElementsAttr` is still incomplete inside its own body.
    Attribute attr; // the DenseElementsAttr viewed
  };
  template <typename T> using ElementIterator = zeth::IndexIterator<ElementView<T>, T>;
  // Walks logical indices from 0 to `getNumElements()`, so a splat of 7 over three elements yields
  // 7, 7, 7 from a single word.
  template <typename T> zeth::iterator_range<ElementIterator<T>> getValues() const {
    ElementView<T> view(*this);
    return {ElementIterator<T>(view, 0), ElementIterator<T>(view, getNumElements())};
  }
  // Reads element 0 and does not test `isSplat()`, so callers check that first: for the elements
  // 1, 2, 3 it would return 1. There must be at least one element.
  template <typename T> T getSplatValue() const { return ElementView<T>(*this)[0]; }
  /// The same elements under another shaped type with the same number of elements (null for
  /// a type of another count).
  DenseElementsAttr reshape(ShapedType newType) const;
};

/// A dense elements attribute of integer or index elements.
class DenseIntElementsAttr : public DenseElementsAttr {
public:
  using DenseElementsAttr::DenseElementsAttr;
  DenseIntElementsAttr() = default;
  template <ForeignHandleOf<DenseIntElementsAttr, Attribute> T>
  explicit DenseIntElementsAttr(const T &attr) : DenseElementsAttr(Attribute(attr)) {}
  static bool classof(Attribute attr);
  // Declaring `get` here hides the base overloads, so the `ArrayRef<bool>` form has to be called
  // as `DenseElementsAttr::get`.
  static DenseIntElementsAttr get(ShapedType type, ArrayRef<int64_t> values) {
    return DenseIntElementsAttr(DenseElementsAttr::get(type, values));
  }
  static DenseIntElementsAttr get(ShapedType type, ArrayRef<APInt> values) {
    return DenseIntElementsAttr(DenseElementsAttr::get(type, values));
  }
  using iterator = ElementIterator<APInt>;
  // Plain iteration yields an `APInt` per element; use `getValues<int64_t>()` for machine
  // integers.
  iterator begin() const { return iterator(ElementView<APInt>(*this), 0); }
  iterator end() const { return iterator(ElementView<APInt>(*this), getNumElements()); }
};

// These must be declared before any code uses them: an explicit specialization first seen after an
// implicit instantiation makes the program ill-formed.
template <> int64_t DenseElementsAttr::ElementView<int64_t>::operator[](size_t) const;
template <> uint64_t DenseElementsAttr::ElementView<uint64_t>::operator[](size_t) const;
template <> APInt DenseElementsAttr::ElementView<APInt>::operator[](size_t) const;
template <> bool DenseElementsAttr::ElementView<bool>::operator[](size_t) const;

namespace detail {
struct IntegerAttrStorage : public TypedAttributeStorage {
  using KeyTy = std::pair<Type, APInt>;
  IntegerAttrStorage(Type type, APInt value) : value(value) { setType(type); }
  // The width test comes before the value test on purpose: `&&` stops there, so two `APInt` values
  // are compared only when their widths match, which `APInt` comparison requires.
  bool operator==(const KeyTy &key) const {
    return key.first == getType() && key.second.getBitWidth() == value.getBitWidth() &&
           key.second == value;
  }
  static uint64_t hashKey(const KeyTy &key) { return zeth::hash_combine(key.first, key.second); }
  static IntegerAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<IntegerAttrStorage>()) IntegerAttrStorage(key.first, key.second);
  }
  APInt value;
};

struct FloatAttrStorage : public TypedAttributeStorage {
  using KeyTy = std::pair<Type, double>;
  FloatAttrStorage(Type type, double value) : value(value) { setType(type); }
  // This and `hashKey` must agree on which doubles are the same. Built-in `==` takes 0.0 and -0.0
  // as equal although their bits differ, and NaN as unequal to itself, so a NaN compared that way
  // would not be found again.
  bool operator==(const KeyTy &key) const;
  static uint64_t hashKey(const KeyTy &key);
  static FloatAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<FloatAttrStorage>()) FloatAttrStorage(key.first, key.second);
  }
  double value;
};

struct StringAttrStorage : public AttributeStorage {
  using KeyTy = StringRef;
  explicit StringAttrStorage(StringRef value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static uint64_t hashKey(const KeyTy &key) { return zeth::hash_value(key); }
  // The key may view a caller's temporary text, so the characters are copied into the allocator
  // before the storage keeps a view of them. Lookups that find an existing entry need no copy.
  static StringAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<StringAttrStorage>()) StringAttrStorage(allocator.copyInto(key));
  }
  StringRef value;
};

struct ArrayAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<Attribute>;
  explicit ArrayAttrStorage(ArrayRef<Attribute> value) : value(value) {}
  // Compares element by element, in order. The elements are uniqued themselves, so comparing their
  // handles is enough to compare nested contents.
  bool operator==(const KeyTy &key) const { return key == value; }
  static uint64_t hashKey(const KeyTy &key) {
    return zeth::hash_combine_range(key.begin(), key.end());
  }
  static ArrayAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<ArrayAttrStorage>()) ArrayAttrStorage(allocator.copyInto(key));
  }
  ArrayRef<Attribute> value;
};

struct DictionaryAttrStorage : public AttributeStorage {
  using KeyTy = ArrayRef<NamedAttribute>;
  explicit DictionaryAttrStorage(ArrayRef<NamedAttribute> value) : value(value) {}
  // Compares position by position, so it depends on entries being sorted and free of duplicates.
  // If `getWithSorted` were given b, a instead of a, b, the same contents would get a second,
  // unequal handle.
  bool operator==(const KeyTy &key) const { return key == value; }
  static uint64_t hashKey(const KeyTy &key);
  static DictionaryAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<DictionaryAttrStorage>())
        DictionaryAttrStorage(allocator.copyInto(key));
  }
  ArrayRef<NamedAttribute> value;
};

struct TypeAttrStorage : public AttributeStorage {
  using KeyTy = Type;
  explicit TypeAttrStorage(Type value) : value(value) {}
  bool operator==(const KeyTy &key) const { return key == value; }
  static uint64_t hashKey(const KeyTy &key) { return hash_value(key); }
  // Needs no `copyInto`: the key is a single type handle, which the storage can hold directly.
  static TypeAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<TypeAttrStorage>()) TypeAttrStorage(key);
  }
  Type value;
};

struct SymbolRefAttrStorage : public AttributeStorage {
  using KeyTy = std::pair<Attribute, ArrayRef<FlatSymbolRefAttr>>;
  SymbolRefAttrStorage(Attribute root, ArrayRef<FlatSymbolRefAttr> nested)
      : root(root), nested(nested) {}
  bool operator==(const KeyTy &key) const;
  static uint64_t hashKey(const KeyTy &key);
  static SymbolRefAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key);
  // Kept as a plain `Attribute`, although the getters hand the root out as a `StringAttr`.
  Attribute root;
  ArrayRef<FlatSymbolRefAttr> nested;
};

struct DenseElementsAttrStorage : public TypedAttributeStorage {
  /// (type, words, splat): one word per element, or a single word for a splat.
  using KeyTy = std::tuple<Type, ArrayRef<uint64_t>, bool>;
  DenseElementsAttrStorage(Type type, ArrayRef<uint64_t> words, bool splat)
      : words(words), splat(splat) {
    setType(type);
  }
  // The splat flag is part of the identity. A one-element constant has one word either way, so it
  // must be given the same flag each time or equal contents would have two handles.
  bool operator==(const KeyTy &key) const {
    return std::get<0>(key) == getType() && std::get<1>(key) == words && std::get<2>(key) == splat;
  }
  // Hashes the words themselves and not their address, so a key over temporary memory hashes like
  // the stored copy.
  static uint64_t hashKey(const KeyTy &key) {
    return zeth::hash_combine(
        std::get<0>(key),
        zeth::hash_combine_range(std::get<1>(key).begin(), std::get<1>(key).end()),
        std::get<2>(key));
  }
  static DenseElementsAttrStorage *construct(StorageAllocator &allocator, const KeyTy &key) {
    return new (allocator.allocate<DenseElementsAttrStorage>()) DenseElementsAttrStorage(
        std::get<0>(key), allocator.copyInto(std::get<1>(key)), std::get<2>(key));
  }
  // Six different elements take six words, six equal ones take one, so an element index may be
  // used on `words` only when `splat` is false. Values are truncated before they are compared: for
  // i8, 255 and -1 have the same eight bits and give the same attribute, and 300 becomes 44.
  ArrayRef<uint64_t> words;
  bool splat;
};
} // namespace detail

// Asked of every operation's discardable attributes.
inline ArrayRef<NamedAttribute> DictionaryAttr::getValue() const { return getImpl()->value; }

} // namespace norq

// Lists the classes that derive directly from `AttrBase`. `BoolAttr`, `FlatSymbolRefAttr` and
// `DenseIntElementsAttr` are absent because they share the ID of their base class. Names are fully
// qualified since the macros stand outside the namespace.
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::IntegerAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FloatAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::StringAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ArrayAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::DictionaryAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::TypeAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::UnitAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::SymbolRefAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::DenseElementsAttr)
