// The non-template parts of the generated operation classes' shared pieces.
#include "OpSupport.h"

namespace norq::shape::opsupport {

// The rank is tested first, so an unranked type answers false.
bool hasStaticShape(Type type) {
  auto shaped = zeth::dyn_cast<ShapedType>(type);
  return shaped && shaped.hasRank() && shaped.hasStaticShape();
}

/// Whether `count` more extents keep `extents` within `kMaxExpandedElements`.
static bool fitsExpansion(const SmallVectorImpl<int64_t> &extents, int64_t count) {
  return count <= kMaxExpandedElements - int64_t(extents.size());
}

LogicalResult appendKnownExtents(ArrayRef<int64_t> known, SmallVectorImpl<int64_t> &extents) {
  if (!fitsExpansion(extents, int64_t(known.size())))
    return failure();
  extents.append(known.begin(), known.end());
  return success();
}

LogicalResult appendExtents(Attribute constant, SmallVectorImpl<int64_t> &extents) {
  auto elements = zeth::dyn_cast_or_null<DenseIntElementsAttr>(constant);
  if (!elements)
    return failure();
  // Extents are index values; constants of narrower or wider integers hold no extent list.
  Type elementType = elements.getElementType();
  if (!elementType.isIndex() && !elementType.isInteger(64))
    return failure();
  int64_t count = elements.getNumElements();
  if (!fitsExpansion(extents, count))
    return failure();
  extents.reserve(extents.size() + size_t(count));
  for (int64_t i = 0; i < count; ++i)
    extents.push_back(elements.getElementAsInt(elements.isSplat() ? 0 : i));
  return success();
}

LogicalResult ExtentBudget::appendExtents(Attribute constant, SmallVectorImpl<int64_t> &extents) {
  size_t before = extents.size();
  if (failed(opsupport::appendExtents(constant, extents)))
    return failure();
  if (!consume(extents.size() - before)) {
    extents.resize(before);
    return failure();
  }
  return success();
}

bool ExtentBudget::consume(size_t count) {
  if (int64_t(count) > remaining)
    return false;
  remaining -= int64_t(count);
  return true;
}

// Comparing neighbours is enough because equality is transitive; lists of zero or one value count
// as same.
bool allSameValue(ValueRange values) {
  for (size_t i = 1, e = values.size(); i < e; ++i)
    if (values[i] != values[i - 1])
      return false;
  return true;
}

PropertyDictionary::PropertyDictionary(Attribute attr, EmitErrorFn emitError)
    : dictionary(zeth::dyn_cast_or_null<DictionaryAttr>(attr)), emitError(emitError) {
  if (!dictionary && emitError)
    emitError() << "expected DictionaryAttr to set properties";
}

bool PropertyDictionary::reportInvalid(StringRef name, Attribute value) {
  if (emitError)
    emitError() << "Invalid attribute `" << name << "` in property conversion: " << value;
  return false;
}

bool ParsedPropertyDictionary::reportMissing(StringRef name) {
  if (emitError)
    emitError() << "expected key entry for " << name << " in DictionaryAttr to set Properties.";
  return false;
}

// Stops at the first key that is not in `known`, reporting it if there is an emitter.
bool ParsedPropertyDictionary::rejectUnknownKeys() {
  for (NamedAttribute entry : dictionary) {
    StringRef name = entry.getName().getValue();
    bool isKnown = false;
    for (StringRef knownName : known)
      isKnown = isKnown || knownName == name;
    if (!isKnown) {
      if (emitError)
        emitError() << "unknown key '" << name << "' when parsing properties dictionary";
      return false;
    }
  }
  return true;
}

// Any dictionary passes, whatever its entries; only the parsed variant below looks at the keys.
LogicalResult checkEmptyPropertyDictionary(Attribute attr, EmitErrorFn emitError) {
  return success(bool(PropertyDictionary(attr, emitError)));
}

LogicalResult checkEmptyParsedPropertyDictionary(Attribute attr, EmitErrorFn emitError) {
  ParsedPropertyDictionary dictionary(attr, emitError);
  // The dictionary is tested first because the key check iterates over it.
  return success(dictionary && dictionary.rejectUnknownKeys());
}

// An empty list becomes a null attribute, not an empty dictionary.
Attribute dictionaryOrNull(NORQContext *context, const NamedAttrList &attrs) {
  if (attrs.empty())
    return {};
  return Builder(context).getDictionaryAttr(attrs.getAttrs());
}

InFlightDiagnostic OpErrorAt::operator()() const {
  // Without a parser, `location` must be set, since it is dereferenced.
  InFlightDiagnostic diag = parser ? parser->emitError(position) : emitError(*location);
  diag << "'" << opName << "' op ";
  return diag;
}

std::optional<OperationName> adaptorOperationName(DictionaryAttr attrs, StringRef opName) {
  // The context comes from the dictionary, so without one no name can be built.
  if (!attrs)
    return std::nullopt;
  return OperationName(opName, attrs.getContext());
}

} // namespace norq::shape::opsupport
