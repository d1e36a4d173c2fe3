// The writer's tables: strings, dialect and operation names, types, attributes, locations.
// Each entry is written once, when first asked for; entries refer to their parts by index, so
// the parts are interned first. Built-in types and attributes are written structurally, those
// of other dialects as their printed text.
#include "Writer.h"

#include "norq/IR/Dialect.h"
#include "norq/IR/OpTraits.h"

#include <cstring>

using namespace norq;
using namespace norq::bytecode;

// Hands out indices into the tables of a bytecode file: a lookup that misses serialises the entry
// and appends it to its table. The intern methods build a payload in a buffer and call the lookups
// for nested parts meanwhile; the entry is added last, so a part gets a smaller index than an
// owner in the same table. One nesting counter and the tableTooDeep flag bound this recursion
// across types, attributes and locations. Once the flag is set, a new intern call returns 0 at
// once, so an index means nothing until the flag has been checked.
unsigned Writer::getStringIndex(StringRef text) {
  // The current count is offered as the index: right if the text is new, ignored if it is already
  // present.
  auto [it, inserted] = stringIndices.try_emplace(text, numStrings);
  if (inserted) {
    // The length goes first, so the text needs no terminator and may contain zero bytes.
    strings.writeVarInt(text.size());
    strings.writeBytes(text.data(), text.size());
    ++numStrings;
  }
  return it->second;
}

// Numbers dialects from 0 in order of first use; the entry itself is just the string index of the
// namespace.
unsigned Writer::getDialectIndex(StringRef dialectNamespace) {
  auto [it, inserted] = dialectIndices.try_emplace(dialectNamespace, unsigned(0));
  if (inserted) {
    // The size already includes the new element, so the first dialect gets 1 - 1 = 0.
    it->second = unsigned(dialectIndices.size() - 1);
    dialects.writeVarInt(getStringIndex(dialectNamespace));
  }
  return it->second;
}

// Finds or creates the entry for an operation name and leaves it in `slot`, replacing what was
// there.
const WrittenOpName &Writer::lookupOpName(OperationName name,
                                          AddressCache<kOpNameCacheSlots>::Slot &slot) {
  // The index is the current length of writtenOpNames, so an inserted name needs exactly one
  // push_back below to keep map and list in step.
  auto [it, inserted] =
      opNameIndices.try_emplace(name.getAsOpaquePointer(), unsigned(writtenOpNames.size()));
  if (inserted) {
    unsigned dialect = getDialectIndex(name.getDialectNamespace());
    opNames.writeVarInt(dialect);
    opNames.writeVarInt(getStringIndex(name.getStringRef()));
    // These facts depend on the name alone, so they are worked out once here and not for each
    // operation.
    writtenOpNames.push_back({it->second, BytecodeOpInterface::getConceptFor(name),
                              name.hasTrait<OpTrait::IsIsolatedFromAbove>(),
                              name.getImpl()->getPropertyByteSize() != 0});
  }
  slot = {name.getAsOpaquePointer(), it->second};
  return writtenOpNames[it->second];
}

// Interns the printed form and returns an index into the string table. Parts nested in the type or
// attribute get no entries of their own, since the text contains them.
template <typename T> unsigned Writer::getTextIndex(T typeOrAttr) {
  // Called for its side effect: the owning dialect must be in the dialect table even if none of
  // its operations is written.
  getDialectIndex(typeOrAttr.getDialect().getNamespace());
  std::string text;
  raw_string_ostream os(text);
  typeOrAttr.print(os);
  os.flush();
  return getStringIndex(text);
}

/// Guards the depth of nested interning; past the limit the writer gives up on the entry, and
/// `tooDeep` names what it was (the first such entry).
class NestingGuard {
public:
  NestingGuard(unsigned &nesting, const char *&tooDeep, const char *what) : nesting(nesting) {
    // The increment stands left of `&&` so that it happens for every guard, matching the
    // destructor. Depth kMaxTableNesting itself is still accepted.
    if (++nesting > kMaxTableNesting && !tooDeep)
      tooDeep = what;
  }
  ~NestingGuard() { --nesting; }
  // A copy would lower the counter a second time when destroyed.
  NestingGuard(const NestingGuard &) = delete;

private:
  // Refers to the writer's own counter, so nesting that alternates between types, attributes and
  // locations is counted as one depth.
  unsigned &nesting;
};

// ----- Types -----------------------------------------------------------------------------------

unsigned Writer::lookupType(Type type, AddressCache<kTypeCacheSlots>::Slot &slot) {
  unsigned index = types.indices.find(type.getAsOpaquePointer());
  if (index == EntryIndexMap::kNone) {
    index = internType(type);
    if (tableTooDeep) // no entry was made
      return index;
  }
  // Interning the type's parts may have filled the slot with one of theirs.
  slot = {type.getAsOpaquePointer(), index};
  return index;
}

// Writes the rank, then the extents, so a reader knows how many follow; rank 0 is just the value
// 0. Extents go through encodeExtent because one may be dynamic and not a plain count.
static void writeShape(ByteBuffer &payload, ArrayRef<int64_t> shape) {
  payload.writeVarInt(shape.size());
  for (int64_t extent : shape)
    payload.writeVarInt(encodeExtent(extent));
}

// Serialises a type that is not in the table yet. A tensor<4xi32> gives rank 1, the encoded extent
// 4, the index of i32 and an absent encoding; i32 is interned on the way and so precedes the
// tensor.
unsigned Writer::internType(Type type) {
  NestingGuard guard(nesting, tableTooDeep, "types");
  if (tableTooDeep)
    return 0;
  // This buffer stays half filled while nested calls fetch theirs, so the two must not be the same
  // one.
  ByteBuffer &payload = getPayloadBuffer();
  TypeKind kind;
  if (isa<IndexType>(type)) {
    kind = TypeKind::Index;
  } else if (isa<NoneType>(type)) {
    kind = TypeKind::None;
  } else if (isa<TokenType>(type)) {
    kind = TypeKind::Token;
  } else if (auto integer = dyn_cast<IntegerType>(type)) {
    kind = TypeKind::Integer;
    payload.writeVarInt(integer.getWidth());
    // The enumerator's number goes into the file, as does the float kind below, so renumbering
    // either enumeration changes the format.
    payload.writeVarInt(integer.getSignedness());
  } else if (auto floating = dyn_cast<FloatType>(type)) {
    kind = TypeKind::Float;
    payload.writeVarInt(floating.getKind());
  } else if (auto tensor = dyn_cast<RankedTensorType>(type)) {
    kind = TypeKind::RankedTensor;
    writeShape(payload, tensor.getShape());
    payload.writeVarInt(getTypeIndex(tensor.getElementType()));
    Attribute encoding = tensor.getEncoding();
    // Index 0 is a real attribute, so a missing encoding needs a form of its own.
    payload.writeNullableIndex(encoding ? std::optional(getAttrIndex(encoding)) : std::nullopt);
  } else if (auto unranked = dyn_cast<UnrankedTensorType>(type)) {
    kind = TypeKind::UnrankedTensor;
    payload.writeVarInt(getTypeIndex(unranked.getElementType()));
  } else if (auto memref = dyn_cast<MemRefType>(type)) {
    kind = TypeKind::MemRef;
    writeShape(payload, memref.getShape());
    payload.writeVarInt(getTypeIndex(memref.getElementType()));
  } else if (auto vector = dyn_cast<VectorType>(type)) {
    kind = TypeKind::Vector;
    writeShape(payload, vector.getShape());
    payload.writeVarInt(getTypeIndex(vector.getElementType()));
  } else if (auto function = dyn_cast<FunctionType>(type)) {
    kind = TypeKind::Function;
    // Both lists vary in length and share one payload, hence a count before each.
    payload.writeVarInt(function.getNumInputs());
    for (Type input : function.getInputs())
      payload.writeVarInt(getTypeIndex(input));
    payload.writeVarInt(function.getNumResults());
    for (Type result : function.getResults())
      payload.writeVarInt(getTypeIndex(result));
  } else {
    kind = TypeKind::DialectText;
    payload.writeVarInt(getTextIndex(type));
  }
  return types.add(type.getAsOpaquePointer(), uint8_t(kind), payload);
}

// ----- Attributes ------------------------------------------------------------------------------

unsigned Writer::getAttrIndex(Attribute attr) {
  if (unsigned index = attributes.indices.find(attr.getAsOpaquePointer());
      index != EntryIndexMap::kNone)
    return index;
  return internAttr(attr);
}

/// The locations that the location table writes structurally.
static bool isBuiltinLocation(Attribute attr) {
  // Other kinds of location must be rejected here: internLoc passes them to getAttrIndex, and if
  // internAttr sent them back to getLocIndex the two would recurse without end.
  return isa<UnknownLoc, FileLineColLoc, NameLoc, FusedLoc>(attr);
}

// Attribute counterpart of internType, with the same order: guard, payload, nested parts, then the
// entry.
unsigned Writer::internAttr(Attribute attr) {
  NestingGuard guard(nesting, tableTooDeep, "attributes");
  if (tableTooDeep)
    return 0;
  ByteBuffer &payload = getPayloadBuffer();
  AttrKind kind;
  if (auto integer = dyn_cast<IntegerAttr>(attr)) {
    kind = AttrKind::Integer;
    payload.writeVarInt(getTypeIndex(integer.getType()));
    // Sign-extended whatever the type's signedness: an 8-bit 255 is written as -1, and the type
    // written before it gives the width needed to recover the bits.
    payload.writeSignedVarInt(integer.getValue().getSExtValue());
  } else if (auto floating = dyn_cast<FloatAttr>(attr)) {
    kind = AttrKind::Float;
    payload.writeVarInt(getTypeIndex(floating.getType()));
    double value = floating.getValueAsDouble();
    uint64_t bits;
    // Copying the bits keeps NaN payloads and the sign of zero. They go out low byte first on any
    // host: 1.0 is six zero bytes, then F0 and 3F. Narrower float types also take eight bytes.
    std::memcpy(&bits, &value, sizeof bits);
    for (unsigned i = 0; i < 8; ++i)
      payload.writeByte(uint8_t(bits >> (8 * i)));
  } else if (auto string = dyn_cast<StringAttr>(attr)) {
    kind = AttrKind::String;
    payload.writeVarInt(getStringIndex(string.getValue()));
  } else if (auto array = dyn_cast<ArrayAttr>(attr)) {
    kind = AttrKind::Array;
    payload.writeVarInt(array.size());
    for (Attribute element : array)
      payload.writeVarInt(getAttrIndex(element));
  } else if (auto dictionary = dyn_cast<DictionaryAttr>(attr)) {
    kind = AttrKind::Dictionary;
    payload.writeVarInt(dictionary.size());
    for (const NamedAttribute &entry : dictionary) {
      // Names go to the string table directly and get no attribute entry.
      payload.writeVarInt(getStringIndex(entry.getNameStr()));
      payload.writeVarInt(getAttrIndex(entry.getValue()));
    }
  } else if (auto typeAttr = dyn_cast<TypeAttr>(attr)) {
    kind = AttrKind::Type;
    payload.writeVarInt(getTypeIndex(typeAttr.getValue()));
  } else if (isa<UnitAttr>(attr)) {
    kind = AttrKind::Unit;
  } else if (auto symbol = dyn_cast<SymbolRefAttr>(attr)) {
    kind = AttrKind::SymbolRef;
    // A reference @a::@b is written as the string a, the count 1 and the string b; a flat one has
    // count 0.
    payload.writeVarInt(getStringIndex(symbol.getRootReference().getValue()));
    ArrayRef<FlatSymbolRefAttr> nested = symbol.getNestedReferences();
    payload.writeVarInt(nested.size());
    for (FlatSymbolRefAttr reference : nested)
      payload.writeVarInt(getStringIndex(reference.getValue()));
  } else if (auto dense = dyn_cast<DenseElementsAttr>(attr)) {
    kind = AttrKind::DenseElements;
    payload.writeVarInt(getTypeIndex(dense.getType()));
    // The stored words, one per element or one for a splat, each read as the element's
    // value (getElementAsInt), without working out the shape's count for every attribute.
    const detail::DenseElementsAttrStorage *storage = dense.getImpl();
    auto integer = dyn_cast<IntegerType>(dense.getElementType());
    // The same rule as getStorageWidth in BuiltinAttributes.cpp. The two must agree, or the sign
    // extension below would start from the wrong bit.
    unsigned width = integer ? integer.getWidth() : 64;
    payload.writeByte(storage->splat ? 1 : 0);
    // A splat has one word whatever its shape: a thousand i8 elements of 255 give flag 1, count 1
    // and the value -1.
    payload.writeVarInt(storage->words.size());
    for (uint64_t word : storage->words)
      payload.writeSignedVarInt(zeth::APInt(width, word).getSExtValue());
  } else if (isBuiltinLocation(attr)) {
    kind = AttrKind::Location;
    payload.writeVarInt(getLocIndex(Location(LocationAttr(attr))));
  } else {
    kind = AttrKind::DialectText;
    payload.writeVarInt(getTextIndex(attr));
  }
  return attributes.add(attr.getAsOpaquePointer(), uint8_t(kind), payload);
}

// ----- Locations -------------------------------------------------------------------------------

unsigned Writer::getOtherLocIndex(Location loc) {
  // Keyed by address. Entries made by getFileLocIndex are not in this map, because it finds its
  // own through fileLocs.
  if (unsigned index = locations.indices.find(loc.getAsOpaquePointer());
      index != EntryIndexMap::kNone)
    return index;
  return internLoc(loc);
}

// Appends a file location straight to the table, without the payload buffer or the address map.
// Repeats are recognised through fileLocs alone, so a location whose slot has since been taken by
// another gets a further, equal entry.
unsigned Writer::getFileLocIndex(FileLineColLoc loc) {
  // As a NestingGuard would, for an entry that holds no other.
  if (nesting >= kMaxTableNesting && !tableTooDeep)
    tableTooDeep = "locations";
  if (tableTooDeep)
    return 0;
  const detail::FileLineColLocStorage *storage = loc.getImpl();
  // Strings are uniqued, so the address of the file attribute identifies the name, and a run of
  // locations in one file looks its string up once.
  if (storage->file.getAsOpaquePointer() != lastLocFile) {
    lastLocFileIndex = getStringIndex(loc.getFilename().getValue());
    lastLocFile = storage->file.getAsOpaquePointer();
  }
  unsigned file = lastLocFileIndex, line = storage->line, column = storage->column;
  FileLocCache::Slot &cached = fileLocs.slotFor(file, line, column);
  if (cached.holds(file, line, column))
    return cached.entry - 1;
  // Nearly every operation has a location entry of its own: its payload (three integers, at
  // most 15 bytes, so its length is one byte) is encoded in place.
  uint8_t *entry = locations.entries.reserve(2 + 3 * 5);
  size_t size = 2;
  size += ByteBuffer::encodeVarInt(file, entry + size);
  size += ByteBuffer::encodeVarInt(line, entry + size);
  size += ByteBuffer::encodeVarInt(column, entry + size);
  entry[0] = uint8_t(LocKind::FileLineCol);
  entry[1] = uint8_t(size - 2);
  // Commits just the bytes used out of the 17 reserved.
  locations.entries.advance(size);
  unsigned index = locations.count++;
  // Stored plus one, so index 0 is kept as 1; the hit above subtracts it again.
  cached = {file, line, column, index + 1};
  return index;
}

unsigned Writer::internLoc(LocationAttr loc) {
  NestingGuard guard(nesting, tableTooDeep, "locations");
  if (tableTooDeep)
    return 0;
  ByteBuffer &payload = getPayloadBuffer();
  LocKind kind;
  if (isa<UnknownLoc>(loc)) {
    kind = LocKind::Unknown;
  } else if (auto file = dyn_cast<FileLineColLoc>(loc)) {
    kind = LocKind::FileLineCol;
    // Must produce the same fields in the same order as getFileLocIndex, because both write
    // entries of kind FileLineCol.
    payload.writeVarInt(getStringIndex(file.getFilename().getValue()));
    payload.writeVarInt(file.getLine());
    payload.writeVarInt(file.getColumn());
  } else if (auto name = dyn_cast<NameLoc>(loc)) {
    kind = LocKind::Name;
    payload.writeVarInt(getStringIndex(name.getName().getValue()));
    payload.writeVarInt(getLocIndex(name.getChildLoc()));
  } else if (auto fused = dyn_cast<FusedLoc>(loc)) {
    kind = LocKind::Fused;
    ArrayRef<Location> parts = fused.getLocations();
    payload.writeVarInt(parts.size());
    for (Location part : parts)
      payload.writeVarInt(getLocIndex(part));
    Attribute metadata = fused.getMetadata();
    payload.writeNullableIndex(metadata ? std::optional(getAttrIndex(metadata)) : std::nullopt);
  } else {
    kind = LocKind::Other;
    // The entry just points into the attribute table, where internAttr stores this location as
    // printed text.
    payload.writeVarInt(getAttrIndex(loc));
  }
  return locations.add(loc.getAsOpaquePointer(), uint8_t(kind), payload);
}
