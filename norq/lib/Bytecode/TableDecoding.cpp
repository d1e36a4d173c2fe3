// Decoding one type, attribute or location entry. Every field is checked before it reaches a
// constructor, since the constructors assert what they expect (an integer width in range, a
// dense elements attribute with one value per element) instead of reporting it.
#include "Reader.h"

#include "norq/Parser/Parser.h"

#include <cstring>

using namespace norq;
using namespace norq::bytecode;

// Turns the bytes of one table entry into a type, attribute or location. `decodeType`,
// `decodeAttribute` and `decodeLocation` switch on the entry's kind, build the simple kinds in
// place and hand the rest to a helper. A field that names another entry goes through `readType`,
// `readAttribute` or `readLocation`, which is where nesting comes in. Each helper takes its fields
// from the cursor in a fixed order and stops at the first failure, so `result` means something
// only on success. The dense elements code also keeps the last accepted type and its element count
// in members, from one call to the next. Kinds stored in printed form go through `parseText`,
// which hands the text to the regular parser.
template <typename T>
LogicalResult Tables::parseText(Cursor &cursor, const char *what,
                                T (*parse)(StringRef, NORQContext *), T &result) {
  StringRef text;
  if (failed(readString(cursor, "printed form", text)))
    return failure();
  // Holds the first error only. Later errors, and diagnostics of lower severity, are dropped by
  // the handler below.
  std::string firstError;
  {
    // The inner braces end the capture as soon as the parse returns, so a diagnostic emitted later
    // does not pass through this handler.
    ScopedDiagnosticHandler capture(context, [&](Diagnostic &diag) {
      if (diag.getSeverity() == DiagnosticSeverity::Error && firstError.empty())
        firstError = diag.str();
      return success();
    });
    result = parse(text, context);
  }
  // A null result is the one sign of failure: text that yields a value is accepted even if an
  // error was captured on the way.
  if (result)
    return success();
  return cursor.invalid(what, "'" + text + "' does not parse" +
                                  (firstError.empty() ? std::string() : ": " + firstError));
}

// ----- Types -----------------------------------------------------------------------------------

LogicalResult Tables::readShape(Cursor &cursor, SmallVectorImpl<int64_t> &shape) {
  // The layout is the rank followed by that many encoded extents. Rank 0 reads no extents and
  // gives an empty shape.
  uint64_t rank = 0;
  if (failed(cursor.readCount(rank, 1, "rank")))
    return failure();
  shape.resize(rank);
  for (int64_t &extent : shape) {
    uint64_t encoded = 0;
    if (failed(cursor.readVarInt(encoded, "extent")))
      return failure();
    // The decoded extent is signed, and a negative one stands for a size that is not static, which
    // `decodeDenseValues` refuses.
    extent = decodeExtent(encoded);
  }
  return success();
}

// The kinds that hold other entries, and those whose checks report, each decode in a function
// of their own: decoding recurses once per level of nesting through `decodeType` and
// `decodeAttribute`, whose frames then stay small.

LogicalResult Tables::decodeNumberType(Cursor &cursor, TypeKind kind, Type &result) {
  if (kind == TypeKind::Integer) {
    uint64_t width = 0, signedness = 0;
    if (failed(cursor.readVarInt(width, "integer width")) ||
        failed(cursor.readVarInt(signedness, "integer signedness")))
      return failure();
    // The comparison is made on the full 64-bit number, before the cast to `unsigned` below. Cast
    // first, a width of 2^32 + 8 would turn into 8 and pass.
    if (width < 1 || width > IntegerType::kMaxWidth)
      return cursor.invalid("integer width", Twine(width));
    // This limit and the one on `F64` below take the named enumerator as the highest. One added
    // after it would be refused here until the limit moves.
    if (signedness > IntegerType::Unsigned)
      return cursor.invalid("integer signedness", Twine(signedness));
    result =
        IntegerType::get(context, unsigned(width), IntegerType::SignednessSemantics(signedness));
    return success();
  }
  // Any kind but `Integer` lands here; `decodeType` calls this function for `Integer` and `Float`
  // alone.
  uint64_t floatKind = 0;
  if (failed(cursor.readVarInt(floatKind, "float kind")))
    return failure();
  if (floatKind > FloatType::F64)
    return cursor.invalid("float kind", Twine(floatKind));
  result = FloatType::get(context, FloatType::Kind(floatKind));
  return success();
}

// Shape and element type come first for all three kinds, and only a ranked tensor has a further
// field, its optional encoding. Reading that field for a memref or a vector would put the cursor
// out of step with the entry.
LogicalResult Tables::decodeShapedType(Cursor &cursor, TypeKind kind, Type &result) {
  SmallVector<int64_t, 8> shape;
  Type element;
  if (failed(readShape(cursor, shape)) || failed(readType(cursor, "element type", element)))
    return failure();
  if (kind == TypeKind::MemRef) {
    result = MemRefType::get(shape, element);
  } else if (kind == TypeKind::Vector) {
    result = VectorType::get(shape, element);
  } else {
    Attribute encoding;
    if (failed(readOptionalAttribute(cursor, "tensor encoding", encoding)))
      return failure();
    result = RankedTensorType::get(shape, element, encoding);
  }
  // This check runs after the type is built because its message is made from the type. On failure
  // `result` therefore already holds the refused type, and the caller must go by the returned
  // status.
  if (!ShapedType::hasCountableExtents(shape))
    return cursor.invalid("shaped type", ShapedType::getUncountableMessage(result));
  return success();
}

LogicalResult Tables::decodeFunctionType(Cursor &cursor, Type &result) {
  SmallVector<Type, 4> inputs, results;
  // Inputs and results have the same form, a count and then that many types, and the inputs come
  // first. A function without results still has a count of 0 for them.
  for (SmallVectorImpl<Type> *list : {&inputs, &results}) {
    uint64_t count = 0;
    if (failed(cursor.readCount(count, 1, "function type count")))
      return failure();
    list->resize(count);
    for (Type &type : *list)
      if (failed(readType(cursor, "function type element", type)))
        return failure();
  }
  result = FunctionType::get(context, inputs, results);
  return success();
}

LogicalResult Tables::decodeType(Cursor &cursor, TypeKind kind, Type &result) {
  switch (kind) {
  case TypeKind::DialectText:
    return parseText<Type>(cursor, "dialect type", &norq::parseType, result);
  case TypeKind::Index:
    result = IndexType::get(context);
    return success();
  case TypeKind::None:
    result = NoneType::get(context);
    return success();
  case TypeKind::Token:
    result = TokenType::get(context);
    return success();
  case TypeKind::Integer:
  case TypeKind::Float:
    return decodeNumberType(cursor, kind, result);
  case TypeKind::RankedTensor:
  case TypeKind::MemRef:
  case TypeKind::Vector:
    return decodeShapedType(cursor, kind, result);
  case TypeKind::UnrankedTensor: {
    Type element;
    if (failed(readType(cursor, "element type", element)))
      return failure();
    result = UnrankedTensorType::get(element);
    return success();
  }
  case TypeKind::Function:
    return decodeFunctionType(cursor, result);
  }
  // The switch has no default case, so a kind number that matches no enumerator drops out of it
  // and is reported here.
  return cursor.invalid("type kind", Twine(unsigned(kind)));
}

// ----- Attributes ------------------------------------------------------------------------------

/// The bit width of the values of an integer attribute of `type`, or 0 for a type that holds
/// no integers.
static unsigned getIntegerWidth(Type type) {
  if (auto integer = dyn_cast<IntegerType>(type))
    return integer.getWidth();
  // An index counts as 64 bits wide. The 0 for other types cannot be confused with a real integer
  // type's width, since `decodeNumberType` refuses widths below 1.
  return isa<IndexType>(type) ? 64 : 0;
}

LogicalResult Tables::decodeDenseElements(Cursor &cursor, Attribute &result) {
  Type type;
  if (failed(readType(cursor, "dense elements type", type)))
    return failure();
  return decodeDenseValues(cursor, type, result);
}

// After the type come a splat flag, a count and then that many signed values.
LogicalResult Tables::decodeDenseValues(Cursor &cursor, Type type, Attribute &result) {
  uint8_t splat = 0;
  uint64_t count = 0;
  if (failed(cursor.readByte(splat, "dense elements splat flag")) ||
      failed(cursor.readCount(count, 1, "dense elements count")))
    return failure();
  // The constants of a module mostly share a few types: the checks of the last type that
  // passed them are not repeated.
  if (type != lastDenseType) {
    auto shaped = dyn_cast<ShapedType>(type);
    // The order of the tests matters: `shaped` is null for a type without a shape, and the shape
    // itself is looked at only once the type is known to be ranked.
    if (!shaped || !shaped.hasRank() || !getIntegerWidth(shaped.getElementType()))
      return cursor.invalid("dense elements type", "a ranked shape of integers is required");
    for (int64_t extent : shaped.getShape())
      if (extent < 0)
        return cursor.invalid("dense elements type", "the shape must be static");
    // The readers of types only make countable ones; the reader stays safe without relying
    // on it.
    std::optional<int64_t> numElements = shaped.getNumElements();
    if (!numElements)
      return cursor.invalid("dense elements type", "too many elements");
    // The type is remembered only after every check has passed, so a refused type is examined
    // again the next time. The two members must change together, because the count test below uses
    // the element count even when the checks were skipped.
    lastDenseType = type;
    lastDenseNumElements = uint64_t(*numElements);
  }
  // A splat needs exactly one value whatever the shape. Otherwise a 2x3 shape needs a count of 6,
  // and 5 or 7 is refused. A flag above 1 is reported here as well.
  if (splat > 1 || count != (splat ? 1 : lastDenseNumElements))
    return cursor.invalid("dense elements count", Twine(count) + " values for " +
                                                      Twine(lastDenseNumElements) + " elements");
  SmallVector<int64_t, 16> elements;
  elements.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    int64_t element = 0;
    if (failed(cursor.readSignedVarInt(element, "dense elements value")))
      return failure();
    elements.push_back(element);
  }
  // The splat flag is not passed on: it has served to choose the expected count, and the attribute
  // is made from the type and the values alone.
  result = DenseElementsAttr::get(cast<ShapedType>(type), ArrayRef<int64_t>(elements));
  return success();
}

LogicalResult Tables::decodeNumberAttr(Cursor &cursor, AttrKind kind, Attribute &result) {
  if (kind == AttrKind::Integer) {
    Type type;
    int64_t value = 0;
    if (failed(readType(cursor, "integer type", type)) ||
        failed(cursor.readSignedVarInt(value, "integer value")))
      return failure();
    unsigned width = getIntegerWidth(type);
    // A width of 0 has to be refused before the `APInt` below is made with it.
    if (!width)
      return cursor.invalid("integer type", "an integer or index type is required");
    result = IntegerAttr::get(type, APInt(width, uint64_t(value), true));
    return success();
  }
  Type type;
  const uint8_t *bytes = nullptr;
  // A float value takes eight bytes whichever float type it has, and is carried as a `double`.
  if (failed(readType(cursor, "float type", type)) ||
      failed(cursor.readBytes(8, bytes, "float value")))
    return failure();
  if (!isa<FloatType>(type))
    return cursor.invalid("float type", "a float type is required");
  uint64_t bits = 0;
  // The bytes are joined lowest first by shifts, so the result does not depend on the byte order
  // of the host. Six zero bytes followed by F0 and 3F give 0x3FF0000000000000, which is 1.0.
  for (unsigned i = 0; i < 8; ++i)
    bits |= uint64_t(bytes[i]) << (8 * i);
  double value;
  // Copying the bits keeps the value exactly, where a cast would convert the number and a pointer
  // cast would break the aliasing rules.
  std::memcpy(&value, &bits, sizeof value);
  result = FloatAttr::get(type, value);
  return success();
}

LogicalResult Tables::decodeArrayAttr(Cursor &cursor, Attribute &result) {
  uint64_t count = 0;
  if (failed(cursor.readCount(count, 1, "array size")))
    return failure();
  // The elements start out null and are filled in place. A failed read returns before the partly
  // filled list is used.
  SmallVector<Attribute, 8> elements(count);
  for (Attribute &element : elements)
    if (failed(readAttribute(cursor, "array element", element)))
      return failure();
  result = ArrayAttr::get(context, elements);
  return success();
}

LogicalResult Tables::decodeDictionaryAttr(Cursor &cursor, Attribute &result) {
  uint64_t count = 0;
  // The 2, where the other lists pass 1, matches the two fields read for each entry, a key and a
  // value.
  if (failed(cursor.readCount(count, 2, "dictionary size")))
    return failure();
  SmallVector<NamedAttribute, 8> entries;
  entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    StringAttr name;
    Attribute value;
    if (failed(readStringAttr(cursor, "dictionary key", name)) ||
        failed(readAttribute(cursor, "dictionary value", value)))
      return failure();
    entries.push_back(NamedAttribute(name, value));
  }
  result = DictionaryAttr::get(context, entries);
  return success();
}

LogicalResult Tables::decodeSymbolRefAttr(Cursor &cursor, Attribute &result) {
  StringAttr root;
  uint64_t count = 0;
  if (failed(readStringAttr(cursor, "symbol name", root)) ||
      failed(cursor.readCount(count, 1, "nested symbol count")))
    return failure();
  SmallVector<FlatSymbolRefAttr, 4> nested;
  nested.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    StringAttr name;
    if (failed(readStringAttr(cursor, "nested symbol name", name)))
      return failure();
    // Each nested name is wrapped as a flat reference of its own. Root `a` with nested `b` and `c`
    // gives `@a::@b::@c`, and a count of 0 leaves just the root.
    nested.push_back(FlatSymbolRefAttr::get(name));
  }
  result = SymbolRefAttr::get(root, nested);
  return success();
}

LogicalResult Tables::decodeAttribute(Cursor &cursor, AttrKind kind, Attribute &result) {
  switch (kind) {
  case AttrKind::DialectText:
    return parseText<Attribute>(cursor, "dialect attribute", &norq::parseAttribute, result);
  case AttrKind::Integer:
  case AttrKind::Float:
    return decodeNumberAttr(cursor, kind, result);
  case AttrKind::String: {
    StringAttr string;
    if (failed(readStringAttr(cursor, "string", string)))
      return failure();
    result = string;
    return success();
  }
  case AttrKind::Array:
    return decodeArrayAttr(cursor, result);
  case AttrKind::Dictionary:
    return decodeDictionaryAttr(cursor, result);
  case AttrKind::Type: {
    Type type;
    if (failed(readType(cursor, "type attribute", type)))
      return failure();
    result = TypeAttr::get(type);
    return success();
  }
  case AttrKind::Unit:
    result = UnitAttr::get(context);
    return success();
  case AttrKind::SymbolRef:
    return decodeSymbolRefAttr(cursor, result);
  case AttrKind::DenseElements:
    return decodeDenseElements(cursor, result);
  case AttrKind::Location: {
    // The file's location is only a starting value for `readLocation` to replace. The name and
    // fused cases below do the same.
    Location loc = state.fileLoc;
    if (failed(readLocation(cursor, "location attribute", loc)))
      return failure();
    result = LocationAttr(loc);
    return success();
  }
  }
  return cursor.invalid("attribute kind", Twine(unsigned(kind)));
}

// ----- Locations -------------------------------------------------------------------------------

LogicalResult Tables::decodeFusedLocation(Cursor &cursor, Location &result) {
  uint64_t count = 0;
  if (failed(cursor.readCount(count, 1, "fused location count")))
    return failure();
  SmallVector<Location, 4> parts;
  parts.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    Location part = state.fileLoc;
    if (failed(readLocation(cursor, "fused location part", part)))
      return failure();
    parts.push_back(part);
  }
  // Starts null, which stands for no metadata. The field follows the parts in the entry, so it can
  // only be read after the loop.
  Attribute metadata;
  if (failed(readOptionalAttribute(cursor, "fused location metadata", metadata)))
    return failure();
  result = FusedLoc::get(context, parts, metadata);
  return success();
}

LogicalResult Tables::decodeOtherLocation(Cursor &cursor, Location &result) {
  Attribute attr;
  if (failed(readAttribute(cursor, "location", attr)))
    return failure();
  // The reverse of the `Location` case in `decodeAttribute`: here a location entry refers to an
  // attribute, which may be of any kind and so has to be tested.
  auto loc = dyn_cast<LocationAttr>(attr);
  if (!loc)
    return cursor.invalid("location", "the attribute is not a location");
  result = Location(loc);
  return success();
}

LogicalResult Tables::decodeLocation(Cursor &cursor, LocKind kind, Location &result) {
  switch (kind) {
  case LocKind::Unknown:
    result = UnknownLoc::get(context);
    return success();
  case LocKind::FileLineCol:
    return decodeFileLocation(cursor, result);
  case LocKind::Name: {
    StringAttr name;
    // The child has no flag for being absent, so it is read for every name location.
    Location child = state.fileLoc;
    if (failed(readStringAttr(cursor, "location name", name)) ||
        failed(readLocation(cursor, "child location", child)))
      return failure();
    result = NameLoc::get(name, child);
    return success();
  }
  case LocKind::Fused:
    return decodeFusedLocation(cursor, result);
  case LocKind::Other:
    return decodeOtherLocation(cursor, result);
  }
  return cursor.invalid("location kind", Twine(unsigned(kind)));
}
