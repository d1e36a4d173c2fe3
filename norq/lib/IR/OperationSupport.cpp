// Operation names and their default hooks, attribute lists, ranges and creation states.
#include "norq/IR/OperationSupport.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/OpDefinition.h"
#include "norq/IR/Region.h"

#include <algorithm>

using namespace norq;

// ----- InterfaceMap --------------------------------------------------------------------------

void InterfaceMap::insert(TypeID interfaceID, const void *interfaceConcept) {
  // Entries stay sorted by ID: the search finds the first entry not below interfaceID, and
  // inserting there keeps the order that the binary search in lookup depends on.
  auto it = std::lower_bound(entries.begin(), entries.end(), interfaceID,
                             [](const auto &entry, TypeID id) { return entry.first < id; });
  // An ID that is already present has its concept replaced, so each interface has one entry and
  // the last insertion wins.
  if (it != entries.end() && it->first == interfaceID)
    it->second = interfaceConcept;
  else
    entries.insert(it, {interfaceID, interfaceConcept});
}
const void *InterfaceMap::lookup(TypeID interfaceID) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), interfaceID,
                             [](const auto &entry, TypeID id) { return entry.first < id; });
  // The search stops at the next larger ID when the wanted one is absent, or at the end, so both
  // are checked before the concept is read.
  return it != entries.end() && it->first == interfaceID ? it->second : nullptr;
}

// ----- OperationName::Impl: the hooks of unregistered operations -------------------------------

OperationName::Impl::Impl(StringAttr name, Dialect *dialect, TypeID typeID,
                          InterfaceMap interfaceMap)
    : name(name), context(name.getContext()), dialect(dialect), typeID(typeID),
      interfaceMap(std::move(interfaceMap)) {}
OperationName::Impl::~Impl() = default;

// With no dialect to ask, the namespace is the text before the first dot: "a.b.c" gives "a".
StringRef OperationName::getDialectNamespace() const {
  if (Dialect *dialect = getDialect())
    return dialect->getNamespace();
  return getStringRef().split('.').first;
}

// Failure means that nothing was folded; the results vector is left untouched.
LogicalResult OperationName::Impl::foldHook(Operation *, ArrayRef<Attribute>,
                                            SmallVectorImpl<OpFoldResult> &) {
  return failure();
}
void OperationName::Impl::getCanonicalizationPatterns(RewritePatternSet &, NORQContext *) {}
bool OperationName::Impl::hasTrait(TypeID) { return false; }
OperationName::ParseAssemblyFn OperationName::Impl::getParseAssemblyFn() { return nullptr; }
void OperationName::Impl::printAssembly(Operation *op, OpAsmPrinter &printer, StringRef) {
  detail::printGenericOpForm(printer, op);
}
LogicalResult OperationName::Impl::verifyInvariants(Operation *) { return success(); }
LogicalResult OperationName::Impl::verifyRegionInvariants(Operation *) { return success(); }
// Answers nullopt for every name, which differs from a present but null attribute. The setter and
// populate hooks below are no-ops to match, so a value passed to setInherentAttr is dropped
// silently.
std::optional<Attribute> OperationName::Impl::getInherentAttr(Operation *, StringRef) {
  return std::nullopt;
}
void OperationName::Impl::setInherentAttr(Operation *, StringAttr, Attribute) {}
void OperationName::Impl::populateInherentAttrs(Operation *, NamedAttrList &) {}
LogicalResult OperationName::Impl::verifyInherentAttrs(OperationName, NamedAttrList &,
                                                       EmitErrorFn) {
  return success();
}
// An unregistered operation keeps whatever properties attribute it was given.
size_t OperationName::Impl::getOpPropertyByteSize() { return sizeof(Attribute); }
size_t OperationName::Impl::getOpPropertyAlignment() { return alignof(Attribute); }
// Stores the answers of the two hooks above in fields. The assertion uses the fact that a power of
// two shares no bit with its predecessor: 8 & 7 is 0, while 12 & 11 is 8.
void OperationName::Impl::keepPropertyLayout() {
  propertyByteSize = getOpPropertyByteSize();
  propertyAlignment = getOpPropertyAlignment();
  assert((propertyAlignment & (propertyAlignment - 1)) == 0 && "alignment not a power of two");
}
// The storage is raw memory, so the Attribute is built with placement new. Without an init it
// starts as a null Attribute, which gives the later assignments and reads a live object to work
// on.
void OperationName::Impl::initProperties(OperationName, PropertyRef storage, PropertyRef init) {
  new (storage.get()) Attribute(init ? *init.as<Attribute>() : Attribute());
}
void OperationName::Impl::deleteProperties(PropertyRef) {}
// Takes whatever attribute it is given, null included, and never calls emitError. The properties
// must have been through initProperties, because this assigns to an existing Attribute.
LogicalResult OperationName::Impl::setPropertiesFromAttr(OperationName, PropertyRef properties,
                                                         Attribute attr, EmitErrorFn) {
  *properties.as<Attribute>() = attr;
  return success();
}
LogicalResult OperationName::Impl::setPropertiesFromParsedAttr(OperationName name,
                                                               PropertyRef properties,
                                                               Attribute attr,
                                                               EmitErrorFn emitError) {
  return setPropertiesFromAttr(name, properties, attr, emitError);
}
// The inverse of setPropertiesFromAttr: the stored attribute is itself the attribute form, so no
// conversion takes place.
Attribute OperationName::Impl::getPropertiesAsAttr(Operation *op) {
  return *op->getPropertiesStorage().as<Attribute>();
}
void OperationName::Impl::copyProperties(PropertyRef to, PropertyRef from) {
  *to.as<Attribute>() = *from.as<Attribute>();
}
bool OperationName::Impl::compareProperties(PropertyRef lhs, PropertyRef rhs) {
  return *lhs.as<Attribute>() == *rhs.as<Attribute>();
}
// Hashes the same Attribute that compareProperties compares; the two must keep agreeing so that
// equal properties hash equally.
uint64_t OperationName::Impl::hashProperties(PropertyRef properties) {
  return hash_value(*properties.as<Attribute>());
}

// The result is failure whether or not there is a callback; a null emitError only suppresses the
// message.
LogicalResult norq::detail::reportEmptyProperties(EmitErrorFn emitError) {
  if (emitError)
    emitError() << "this operation has empty properties";
  return failure();
}

// ----- NamedAttrList -------------------------------------------------------------------------

NamedAttrList::NamedAttrList(DictionaryAttr dict) {
  // A null dictionary leaves the list empty.
  if (dict)
    assign(dict.getValue());
}
// The value must not be null, since the context for the name comes from it. Neither append looks
// for an existing entry of that name; set does.
void NamedAttrList::append(StringRef attrName, Attribute value) {
  push_back(NamedAttribute(StringAttr::get(value.getContext(), attrName), value));
}
void NamedAttrList::append(StringAttr attrName, Attribute value) {
  push_back(NamedAttribute(attrName, value));
}
void NamedAttrList::push_back(NamedAttribute attr) {
  attrs.push_back(attr);
  // The cached dictionary no longer matches the list. Every change to attrs has to reset it, or
  // getDictionary would return the old contents.
  dictionary = {};
}
void NamedAttrList::assign(ArrayRef<NamedAttribute> newAttrs) {
  attrs.assign(newAttrs.begin(), newAttrs.end());
  dictionary = {};
}
// Replaces the value in place, keeping the entry's position, and returns the previous value. A new
// name goes to the end and the result is null.
Attribute NamedAttrList::set(StringAttr attrName, Attribute value) {
  for (NamedAttribute &attr : attrs)
    if (attr.getName() == attrName) {
      Attribute old = attr.getValue();
      attr.setValue(value);
      dictionary = {};
      return old;
    }
  push_back(NamedAttribute(attrName, value));
  return {};
}
Attribute NamedAttrList::set(StringRef attrName, Attribute value) {
  return set(StringAttr::get(value.getContext(), attrName), value);
}
// Compares characters, so a lookup by plain string needs no context and creates no StringAttr.
// When a name occurs twice, the first entry is found.
Attribute NamedAttrList::get(StringRef attrName) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getNameStr() == attrName)
      return attr.getValue();
  return {};
}
Attribute NamedAttrList::get(StringAttr attrName) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getName() == attrName)
      return attr.getValue();
  return {};
}
std::optional<NamedAttribute> NamedAttrList::getNamed(StringRef attrName) const {
  for (const NamedAttribute &attr : attrs)
    if (attr.getNameStr() == attrName)
      return attr;
  return std::nullopt;
}
Attribute NamedAttrList::erase(StringRef attrName) {
  for (auto it = attrs.begin(); it != attrs.end(); ++it)
    if (it->getNameStr() == attrName) {
      Attribute old = it->getValue();
      // Erasing invalidates the iterator, which is why the value is saved first and the loop is
      // left at once. Only the first match goes, and the others keep their order.
      attrs.erase(it);
      dictionary = {};
      return old;
    }
  return {};
}
Attribute NamedAttrList::erase(StringAttr attrName) { return erase(attrName.getValue()); }
// Built on first request and kept until the list changes, which is why a const method writes the
// field. The context matters only when the dictionary has to be built.
DictionaryAttr NamedAttrList::getDictionary(NORQContext *context) const {
  if (!dictionary)
    dictionary = DictionaryAttr::get(context, attrs);
  return dictionary;
}

// ----- Ranges --------------------------------------------------------------------------------

TypeRange OperandRange::getTypes() const { return TypeRange(ValueRange(*this)); }
TypeRange OperandRange::getType() const { return getTypes(); }
// An empty range has no first operand to ask, so 0 here says nothing about its position.
unsigned OperandRange::getBeginOperandIndex() const {
  return empty() ? 0 : base->getOperandNumber();
}
TypeRange ResultRange::getTypes() const { return TypeRange(ValueRange(*this)); }
TypeRange ResultRange::getType() const { return getTypes(); }
// An empty range counts as unused.
bool ResultRange::use_empty() const {
  for (OpResult result : *this)
    if (!result.use_empty())
      return false;
  return true;
}
void ResultRange::replaceAllUsesWith(ValueRange values) const {
  // Results and values are paired by index, so the loop would read past the end of a shorter
  // range.
  assert(values.size() == size() && "replacing results with a range of another size");
  for (size_t i = 0; i < size(); ++i)
    (*this)[i].replaceAllUsesWith(values[i]);
}

// The base pointer is untyped and kind tells what it points to. The cast has to come before the
// indexing, because the element sizes differ. The index is not checked against count.
Value ValueRange::operator[](size_t i) const {
  switch (kind) {
  case Kind::Values:
    return static_cast<const Value *>(base)[i];
  case Kind::Operands:
    return static_cast<const OpOperand *>(base)[i].get();
  case Kind::Results:
    // The results lie one after another in memory, so result i is found by stepping i elements
    // from the first.
    return Value(static_cast<const detail::OpResultImpl *>(base) + i);
  }
  return {};
}
// Only base and count change; the kind carries over. The caller keeps start + n within the range,
// as nothing checks it. After slice(2, 3), element 0 is the old element 2.
ValueRange ValueRange::slice(size_t start, size_t n) const {
  ValueRange result = *this;
  switch (kind) {
  case Kind::Values:
    result.base = static_cast<const Value *>(base) + start;
    break;
  case Kind::Operands:
    result.base = static_cast<const OpOperand *>(base) + start;
    break;
  case Kind::Results:
    result.base = static_cast<const detail::OpResultImpl *>(base) + start;
    break;
  }
  result.count = n;
  return result;
}
TypeRange ValueRange::getTypes() const { return TypeRange(*this); }
TypeRange ValueRange::getType() const { return getTypes(); }

TypeRange TypeRange::slice(size_t start, size_t n) const {
  TypeRange result = *this;
  // A type range either views a type array or reads the types of a value range. In the second form
  // the inner value range is sliced and types is not used.
  if (ofValues)
    result.values = values.slice(start, n);
  else
    result.types = types + start;
  result.count = n;
  return result;
}
// Compares element by element, so a range over values can equal one over a type array.
bool TypeRange::operator==(const TypeRange &other) const {
  if (size() != other.size())
    return false;
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i] != other[i])
      return false;
  return true;
}
raw_ostream &norq::operator<<(raw_ostream &os, const TypeRange &types) {
  bool first = true;
  for (Type type : types) {
    if (!first)
      os << ", ";
    first = false;
    os << type;
  }
  return os;
}

// Regions are stored inline, behind unique_ptrs or behind plain pointers, and each case steps by
// its own element size. Ownership stays with the storage.
Region *RegionRange::operator[](size_t i) const {
  switch (kind) {
  case Kind::Inline:
    return const_cast<Region *>(static_cast<const Region *>(base)) + i;
  case Kind::Owned:
    return static_cast<const std::unique_ptr<Region> *>(base)[i].get();
  case Kind::Pointers:
    return static_cast<Region *const *>(base)[i];
  }
  return nullptr;
}

MutableOperandRange::MutableOperandRange(Operation *owner)
    : owner(owner), start(0), length(owner->getNumOperands()) {}
// The old length tells the owner how many operands to replace, so it is updated afterwards. With
// start 2 and length 3, assigning one value replaces operands 2 to 4 and leaves length 1.
void MutableOperandRange::assign(ValueRange values) {
  owner->setOperands(start, length, values);
  length = unsigned(values.size());
}
void MutableOperandRange::append(ValueRange values) {
  // Inserts right after this window, which need not be the end of the owner's operand list.
  owner->insertOperands(start + length, values);
  length += unsigned(values.size());
}
// The start is relative to the window: with start 2, erase(1, 2) removes the owner's operands 3
// and 4. The erased part must lie inside the window, since length is unsigned.
void MutableOperandRange::erase(unsigned subStart, unsigned subLength) {
  owner->eraseOperands(start + subStart, subLength);
  length -= subLength;
}
OpOperand &MutableOperandRange::operator[](unsigned index) const {
  return owner->getOpOperand(start + index);
}
OperandRange MutableOperandRange::getAsOperandRange() const {
  return owner->getOperands().slice(start, length);
}
OpOperand *MutableOperandRange::begin() const { return owner->getOpOperands().data() + start; }
OpOperand *MutableOperandRange::end() const { return begin() + length; }

// ----- OperationState ------------------------------------------------------------------------

OperationState::OperationState(Location location, OperationName name)
    : location(location), name(name) {}
OperationState::OperationState(Location location, StringRef name)
    : location(location), name(name, location.getContext()) {}
OperationState::~OperationState() { releaseProperties(); }
// Storage without a deleter is left alone. Clearing both fields makes a second call harmless, such
// as the one from the destructor.
void OperationState::releaseProperties() {
  if (properties && propertiesDeleter)
    propertiesDeleter(properties);
  properties = nullptr;
  propertiesDeleter = nullptr;
}
// The state owns the region. The returned pointer survives growth of the list, which moves only
// the unique_ptrs.
Region *OperationState::addRegion() {
  regions.push_back(std::make_unique<Region>());
  return regions.back().get();
}
void OperationState::addRegion(std::unique_ptr<Region> &&region) {
  regions.push_back(std::move(region));
}
// Takes ownership of each region, leaving null pointers in the caller's array.
void OperationState::addRegions(MutableArrayRef<std::unique_ptr<Region>> newRegions) {
  for (auto &region : newRegions)
    regions.push_back(std::move(region));
}
