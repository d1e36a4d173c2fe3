// Construction and queries of the built-in attributes.
#include "norq/IR/BuiltinAttributes.h"
#include "FloatFormats.h"
#include "IR/BuiltinCache.h"
#include "norq/IR/Location.h"

#include <algorithm>
#include <cstring>

using namespace norq;

// Builds and queries the built-in attributes, which are uniqued per context so that equal values
// share one handle. The uniquer compares keys as it receives them, so the `get` functions first
// bring their input to one form: integers to the type's width, floats to its precision,
// dictionaries to sorted unique names, dense elements to truncated words with splats collapsed.
// The queries read the stored form back and rely on it, for example when a dictionary is searched
// by name. A change to one of these forms must therefore be made in both the construction and the
// queries.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::IntegerAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FloatAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::StringAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ArrayAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::DictionaryAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::TypeAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::UnitAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::SymbolRefAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::DenseElementsAttr)

/// The bit width with which values of `type` are kept.
static unsigned getStorageWidth(Type type) {
  // Types other than integers, such as index and the floats, use 64 bits.
  if (auto integer = zeth::dyn_cast<IntegerType>(type))
    return integer.getWidth();
  return 64;
}

// ----- NamedAttribute ------------------------------------------------------------------------

NamedAttribute::NamedAttribute(StringAttr name, Attribute value) : name(name), value(value) {}
StringAttr NamedAttribute::getName() const { return StringAttr(name); }
StringRef NamedAttribute::getNameStr() const { return StringAttr(name).getValue(); }
// Orders by text and not by address, so a dictionary's order does not depend on where names were
// allocated.
bool NamedAttribute::operator<(const NamedAttribute &other) const {
  return getNameStr() < other.getNameStr();
}
// Lets a binary search compare an entry with a bare name.
bool NamedAttribute::operator<(StringRef otherName) const { return getNameStr() < otherName; }

// ----- Integers and floats ---------------------------------------------------------------

IntegerAttr IntegerAttr::get(Type type, const APInt &value) {
  unsigned width = getStorageWidth(type);
  // Without this, one value given in two widths would make two attributes. A 32-bit 300 stored as
  // i8 becomes 300 - 256 = 44.
  APInt stored = value.getBitWidth() == width ? value : value.sextOrTrunc(width);
  return Base::get(type.getContext(), type, stored);
}
IntegerAttr IntegerAttr::get(Type type, int64_t value) {
  // Marked as signed so that a negative value keeps its sign in the type's width.
  return get(type, APInt(getStorageWidth(type), uint64_t(value), true));
}
APInt IntegerAttr::getValue() const { return getImpl()->value; }
// The type picks the extension: the bits 0xFF read as 255 for ui8 but as -1 for i8 and si8. A
// signless i1 that is true therefore reads as -1.
int64_t IntegerAttr::getInt() const {
  auto integer = zeth::dyn_cast<IntegerType>(getType());
  if (integer && integer.isUnsigned())
    return int64_t(getImpl()->value.getZExtValue());
  return getImpl()->value.getSExtValue();
}
// Unlike getInt, this and getUInt ignore the type: eight bits of 0xFF give -1 here and 255 there.
int64_t IntegerAttr::getSInt() const { return getImpl()->value.getSExtValue(); }
uint64_t IntegerAttr::getUInt() const { return getImpl()->value.getZExtValue(); }

BoolAttr BoolAttr::get(NORQContext *context, bool value) {
  // A bool is an ordinary i1 IntegerAttr, so it shares its handle with the integer attribute of
  // the same value.
  return BoolAttr(IntegerAttr::get(IntegerType::get(context, 1), APInt(1, value ? 1 : 0)));
}
bool BoolAttr::classof(Attribute attr) {
  auto integer = zeth::dyn_cast_or_null<IntegerAttr>(attr);
  // Signed and unsigned one-bit integers do not count as bools; a null attribute is accepted and
  // gives false.
  return integer && integer.getType().isSignlessInteger(1);
}

bool detail::FloatAttrStorage::operator==(const KeyTy &key) const {
  // Bitwise, so that -0.0 and 0.0 (and NaNs) stay distinct and equal bits unique.
  return key.first == getType() && std::memcmp(&key.second, &value, sizeof(double)) == 0;
}
// Hashes the same bits that operator== compares, since equal keys must have equal hashes.
uint64_t detail::FloatAttrStorage::hashKey(const KeyTy &key) {
  uint64_t bits;
  std::memcpy(&bits, &key.second, sizeof(bits));
  return zeth::hash_combine(key.first, bits);
}
// For f32, 0.1 is rounded to the nearest float, about 0.100000001, so passing 0.1 or that float
// yields the same attribute. With a type that is not a FloatType the value is kept as given.
FloatAttr FloatAttr::get(Type type, double value) {
  // The value is kept in its type's precision, so equal values of one type are one handle.
  if (auto floatType = zeth::dyn_cast<FloatType>(type))
    value = detail::roundToFloatKind(value, floatType.getKind());
  return Base::get(type.getContext(), type, value);
}
double FloatAttr::getValueAsDouble() const { return getImpl()->value; }

// ----- Strings, arrays, dictionaries, types ------------------------------------------------

StringAttr StringAttr::get(NORQContext *context, StringRef text) {
  return Base::get(context, text);
}
StringAttr StringAttr::get(NORQContext *context, const Twine &text) {
  // This string dies on return, so the storage must not keep a reference to it.
  std::string value = text.str();
  return Base::get(context, StringRef(value));
}
StringRef StringAttr::getValue() const { return getImpl()->value; }

ArrayAttr ArrayAttr::get(NORQContext *context, ArrayRef<Attribute> elements) {
  return Base::get(context, elements);
}
ArrayRef<Attribute> ArrayAttr::getValue() const { return getImpl()->value; }

// Combines entries in sequence, by handle, so the same entries in another order hash differently;
// `get` has to sort them first.
uint64_t detail::DictionaryAttrStorage::hashKey(const KeyTy &key) {
  uint64_t hash = 0;
  for (const NamedAttribute &entry : key)
    hash = zeth::hash_combine(hash, entry.getName(), entry.getValue());
  return hash;
}

// Requires entries in strictly ascending name order and does not check it. Any other order would
// be a different key for the same content, and the binary search in `get` could miss names.
DictionaryAttr DictionaryAttr::getWithSorted(NORQContext *context,
                                             ArrayRef<NamedAttribute> entries) {
  return Base::get(context, entries);
}
// Takes entries in any order, with repeats: [b=1, a=2, b=3] becomes [a=2, b=3].
DictionaryAttr DictionaryAttr::get(NORQContext *context, ArrayRef<NamedAttribute> entries) {
  // The cached handle is null until the context has filled it; an empty list then counts as sorted
  // and goes to the uniquer.
  if (entries.empty())
    if (const void *cached = detail::getBuiltinCache(context).emptyDictionary)
      return DictionaryAttr(static_cast<const detail::DictionaryAttrStorage *>(cached));
  bool sorted = true;
  // Strictly less, so two equal neighbours also count as unsorted and reach the code that removes
  // duplicates.
  for (size_t i = 1; i < entries.size() && sorted; ++i)
    sorted = entries[i - 1].getNameStr() < entries[i].getNameStr();
  if (sorted)
    return getWithSorted(context, entries);
  SmallVector<NamedAttribute, 8> copy(entries.begin(), entries.end());
  // Must be stable: the loop below keeps the last entry of a name, which is the latest one given
  // only if the input order survives.
  std::stable_sort(copy.begin(), copy.end());
  // Later duplicates replace earlier ones.
  SmallVector<NamedAttribute, 8> unique;
  // Sorting has put equal names side by side, so comparing with the last kept entry is enough, and
  // uniqued names can be compared by handle.
  for (const NamedAttribute &entry : copy) {
    if (!unique.empty() && unique.back().getName() == entry.getName())
      unique.back() = entry;
    else
      unique.push_back(entry);
  }
  return getWithSorted(context, unique);
}
// A null dictionary behaves like an empty one, and an absent name gives a null attribute.
Attribute DictionaryAttr::get(StringRef attrName) const {
  if (!*this)
    return {};
  ArrayRef<NamedAttribute> entries = getValue();
  // Small dictionaries are scanned; larger ones are searched.
  if (entries.size() <= 8) {
    for (const NamedAttribute &entry : entries)
      if (entry.getNameStr() == attrName)
        return entry.getValue();
    return {};
  }
  // Finds the first entry not less than the name, which may be a different, later name, hence the
  // equality test afterwards.
  auto it = std::lower_bound(entries.begin(), entries.end(), attrName,
                             [](const NamedAttribute &e, StringRef n) { return e < n; });
  return it != entries.end() && it->getNameStr() == attrName ? it->getValue() : Attribute();
}
// Compares handles and reads no text, so the name must come from the dictionary's own context.
// Entries are ordered by text, which is of no help for handles, so it scans at any size.
Attribute DictionaryAttr::get(StringAttr attrName) const {
  if (!*this)
    return {};
  for (const NamedAttribute &entry : getValue())
    if (entry.getName() == attrName)
      return entry.getValue();
  return {};
}
std::optional<NamedAttribute> DictionaryAttr::getNamed(StringRef attrName) const {
  if (!*this)
    return std::nullopt;
  for (const NamedAttribute &entry : getValue())
    if (entry.getNameStr() == attrName)
      return entry;
  return std::nullopt;
}

TypeAttr TypeAttr::get(Type type) { return Base::get(type.getContext(), type); }
Type TypeAttr::getValue() const { return getImpl()->value; }

// ----- Symbol references ---------------------------------------------------------------------

bool detail::SymbolRefAttrStorage::operator==(const KeyTy &key) const {
  return key.first == root && key.second == nested;
}
// Covers both parts that operator== compares, the nested ones in order.
uint64_t detail::SymbolRefAttrStorage::hashKey(const KeyTy &key) {
  return zeth::hash_combine(key.first,
                            zeth::hash_combine_range(key.second.begin(), key.second.end()));
}
// The nested array in the key belongs to the caller, so it is copied into the allocator that also
// holds the storage.
detail::SymbolRefAttrStorage *detail::SymbolRefAttrStorage::construct(StorageAllocator &allocator,
                                                                      const KeyTy &key) {
  return new (allocator.allocate<SymbolRefAttrStorage>())
      SymbolRefAttrStorage(key.first, allocator.copyInto(key.second));
}
// The context is taken from the root, which must therefore not be null.
SymbolRefAttr SymbolRefAttr::get(StringAttr root, ArrayRef<FlatSymbolRefAttr> nested) {
  return Base::get(root.getContext(), Attribute(root), nested);
}
SymbolRefAttr SymbolRefAttr::get(NORQContext *context, StringRef root,
                                 ArrayRef<FlatSymbolRefAttr> nested) {
  return get(StringAttr::get(context, root), nested);
}
StringAttr SymbolRefAttr::getRootReference() const { return StringAttr(getImpl()->root); }
// For @a::@b::@c this is c; a flat reference has no nested part, so its root is also its leaf.
StringAttr SymbolRefAttr::getLeafReference() const {
  ArrayRef<FlatSymbolRefAttr> nested = getNestedReferences();
  return nested.empty() ? getRootReference() : nested.back().getAttr();
}
ArrayRef<FlatSymbolRefAttr> SymbolRefAttr::getNestedReferences() const { return getImpl()->nested; }
FlatSymbolRefAttr FlatSymbolRefAttr::get(StringAttr value) {
  return FlatSymbolRefAttr(SymbolRefAttr::get(value));
}
FlatSymbolRefAttr FlatSymbolRefAttr::get(NORQContext *context, StringRef value) {
  return get(StringAttr::get(context, value));
}
// Flatness is a property of the value and not a separate storage kind: any symbol reference
// without nested parts qualifies.
bool FlatSymbolRefAttr::classof(Attribute attr) {
  auto ref = zeth::dyn_cast_or_null<SymbolRefAttr>(attr);
  return ref && ref.getNestedReferences().empty();
}
StringRef FlatSymbolRefAttr::getValue() const { return getAttr().getValue(); }

// ----- Dense elements ------------------------------------------------------------------------

static uint64_t truncateWord(uint64_t word, unsigned width) {
  // Shifting a 64-bit value by 64 is undefined, so full-width words bypass the mask. For width 8
  // the mask is 255, which turns the word of -1 into 255.
  return width >= 64 ? word : word & ((uint64_t(1) << width) - 1);
}

/// Uniques `words` (one per element) in splat form when all are equal.
static DenseElementsAttr getDense(ShapedType type, SmallVectorImpl<uint64_t> &words) {
  // Tests whether the count is known, not whether it is nonzero: a shape with a zero extent
  // passes, an unranked or dynamic one gives a null attribute.
  if (!type.getNumElements())
    return {};
  unsigned width = getStorageWidth(type.getElementType());
  // Must precede the splat test: for i8, -1 and 255 are the same element and differ only in bits
  // above the width.
  for (uint64_t &word : words)
    word = truncateWord(word, width);
  // A single word is a splat for any shape, so callers can pass one value for all elements. An
  // empty list is not a splat.
  bool splat = words.size() == 1 ||
               (!words.empty() && std::all_of(words.begin(), words.end(),
                                              [&](uint64_t w) { return w == words.front(); }));
  ArrayRef<uint64_t> stored = splat ? ArrayRef<uint64_t>(words).take_front(1) : words;
  return DenseElementsAttr::Base::get(type.getContext(), Type(type), stored, splat);
}

DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<int64_t> values) {
  SmallVector<uint64_t, 8> words(values.begin(), values.end());
  return getDense(type, words);
}
DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<APInt> values) {
  SmallVector<uint64_t, 8> words;
  // Zero-extended here and sign-extended in the int64_t overload; truncation in getDense makes
  // both give the same words.
  for (const APInt &value : values)
    words.push_back(value.getZExtValue());
  return getDense(type, words);
}
DenseElementsAttr DenseElementsAttr::get(ShapedType type, ArrayRef<bool> values) {
  SmallVector<uint64_t, 8> words;
  for (bool value : values)
    words.push_back(value ? 1 : 0);
  return getDense(type, words);
}
// The count is present because getDense refuses types without one and reshape demands an equal
// count.
int64_t DenseElementsAttr::getNumElements() const { return *getType().getNumElements(); }
bool DenseElementsAttr::isSplat() const { return getImpl()->splat; }
APInt DenseElementsAttr::getElementAsAPInt(int64_t index) const {
  // A splat holds one word, so every index maps to word 0.
  uint64_t word = getImpl()->words[isSplat() ? 0 : size_t(index)];
  return APInt(getStorageWidth(getElementType()), word);
}
// Sign-extends regardless of the element type's signedness: a ui8 element of 255 and an i1 element
// that is true both read as -1.
int64_t DenseElementsAttr::getElementAsInt(int64_t index) const {
  return getElementAsAPInt(index).getSExtValue();
}
// The words are reused without the truncation in getDense, so the new type is expected to keep the
// element type. A 2x2 value can become one of 4 elements; a different or unknown count gives null.
DenseElementsAttr DenseElementsAttr::reshape(ShapedType newType) const {
  if (newType.getNumElements() != getType().getNumElements())
    return {};
  return Base::get(getContext(), Type(newType), getImpl()->words, isSplat());
}

template <> int64_t DenseElementsAttr::ElementView<int64_t>::operator[](size_t index) const {
  return DenseElementsAttr(attr).getElementAsInt(int64_t(index));
}
// Zero-extends where the int64_t view sign-extends, so an i8 element of 255 reads as 255 here and
// as -1 there.
template <> uint64_t DenseElementsAttr::ElementView<uint64_t>::operator[](size_t index) const {
  return DenseElementsAttr(attr).getElementAsAPInt(int64_t(index)).getZExtValue();
}
template <> APInt DenseElementsAttr::ElementView<APInt>::operator[](size_t index) const {
  return DenseElementsAttr(attr).getElementAsAPInt(int64_t(index));
}
// Any nonzero element is true, so this also works for elements wider than one bit.
template <> bool DenseElementsAttr::ElementView<bool>::operator[](size_t index) const {
  return !DenseElementsAttr(attr).getElementAsAPInt(int64_t(index)).isZero();
}

bool DenseIntElementsAttr::classof(Attribute attr) {
  auto dense = zeth::dyn_cast_or_null<DenseElementsAttr>(attr);
  return dense && dense.getElementType().isIntOrIndex();
}
