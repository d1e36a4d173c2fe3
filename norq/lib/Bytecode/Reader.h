// The bytecode reader's pieces: the failure state that lets a read report exactly one
// diagnostic, a bounded cursor over a byte range, and the tables (strings, dialect and
// operation names, types, attributes, locations) that operations refer to by index. Private to
// the bytecode library; one reader serves one `readBytecode` call on one thread.
#pragma once

#include "Encoding.h"

#include "norq/Bytecode/BytecodeOpInterface.h"

#include <vector>

namespace norq::bytecode {

/// Whether the read has failed, and where its diagnostics go. The first failure reports; the
/// callers then unwind without reporting again.
class ReadState {
public:
  ReadState(NORQContext *context, Location fileLoc) : context(context), fileLoc(fileLoc) {}

  /// Reports `message` at the file, unless a diagnostic was reported already.
  LogicalResult fail(const Twine &message);
  /// An error that a hook streams its message into, at `loc`; it counts as the one report.
  InFlightDiagnostic emitErrorAt(Location loc) {
    reported = true;
    return emitError(loc);
  }
  bool hasReported() const { return reported; }

  NORQContext *const context;
  const Location fileLoc;

private:
  bool reported = false;
};

/// Reads a byte range of the file without ever leaving it. `section` names the range in
/// diagnostics ("operation" gives "... operation section ..."); `owner`, when set, names the
/// operation whose properties entry is being read.
class Cursor {
public:
  Cursor(ReadState &state, const uint8_t *begin, const uint8_t *end, const char *section,
         StringRef owner = {})
      : state(state), pos(begin), end(end), section(section), owner(owner) {}

  size_t remaining() const { return size_t(end - pos); }
  bool empty() const { return pos == end; }

  LogicalResult readByte(uint8_t &result, const char *field) {
    if (pos == end)
      return truncated(field);
    result = *pos++;
    return success();
  }
  LogicalResult readVarInt(uint64_t &result, const char *field) {
    if (pos != end && *pos < 0x80) {
      result = *pos++;
      return success();
    }
    // Two bytes: most indices into the tables of a large module.
    if (end - pos >= 2 && pos[1] < 0x80) {
      result = uint64_t(pos[0] & 0x7f) | uint64_t(pos[1]) << 7;
      pos += 2;
      return success();
    }
    // Three (the second byte continues, or the two-byte case would have taken it): line
    // numbers and location indices of a module of a million operations.
    if (end - pos >= 3 && pos[2] < 0x80) {
      result = uint64_t(pos[0] & 0x7f) | uint64_t(pos[1] & 0x7f) << 7 | uint64_t(pos[2]) << 14;
      pos += 3;
      return success();
    }
    return readVarIntSlow(result, field);
  }
  LogicalResult readSignedVarInt(int64_t &result, const char *field) {
    uint64_t encoded = 0;
    if (failed(readVarInt(encoded, field)))
      return failure();
    result = int64_t(encoded >> 1) ^ -int64_t(encoded & 1);
    return success();
  }
  LogicalResult readBytes(size_t size, const uint8_t *&data, const char *field);
  /// An index below `limit`.
  LogicalResult readIndex(uint64_t &result, uint64_t limit, const char *field) {
    if (failed(readVarInt(result, field)))
      return failure();
    if (result < limit)
      return success();
    return outOfRange(result, limit, field);
  }
  /// A count of elements that each take at least `minBytes` bytes of what is left, so that
  /// nothing is ever reserved for more elements than the rest of the range could hold.
  LogicalResult readCount(uint64_t &result, unsigned minBytes, const char *field) {
    if (failed(readVarInt(result, field)))
      return failure();
    if (result <= remaining() / minBytes)
      return success();
    return countTooLarge(result, field);
  }
  /// A length-prefixed range of the bytes left.
  LogicalResult readBlob(const uint8_t *&begin, const uint8_t *&blobEnd, const char *field) {
    uint64_t size = 0;
    if (failed(readVarInt(size, field)))
      return failure();
    if (size > remaining())
      return truncated(field);
    begin = pos;
    pos += size;
    blobEnd = pos;
    return success();
  }

  /// "bytecode: invalid <field> in <section> section: <detail>".
  LogicalResult invalid(const char *field, const Twine &detail);
  /// "bytecode: <field> <count> in <section> section is larger than the rest of the section
  /// can hold" (or the truncation, when the section was cut short).
  LogicalResult countTooLarge(uint64_t count, const char *field);
  LogicalResult expectEnd() { return empty() ? success() : leftUnread(); }
  ReadState &getState() const { return state; }
  /// Marks the range as the part of a section that the file cut short: a count that does not
  /// fit is then reported as the truncation it is.
  void setCutShort() { cutShort = true; }

private:
  LogicalResult readVarIntSlow(uint64_t &result, const char *field);
  LogicalResult leftUnread();
  LogicalResult truncated(const char *field);
  LogicalResult outOfRange(uint64_t index, uint64_t limit, const char *field);
  std::string where() const;

  ReadState &state;
  const uint8_t *pos = nullptr;
  const uint8_t *end = nullptr;
  const char *section;
  StringRef owner;
  bool cutShort = false;
};

/// An operation name of the file, resolved against the context.
struct OpNameEntry {
  OperationName::Impl *name;
  /// Set when the class reads its own properties entry.
  const BytecodeOpInterface::Concept *bytecode;
  /// The size and alignment of the class's properties record.
  size_t propertiesSize, propertiesAlignment;
};

/// The tables of the file. Types, attributes and locations are decoded on first use and kept;
/// an entry that (through others) refers to itself, or nests deeper than `kMaxTableNesting`, fails.
class Tables {
public:
  explicit Tables(ReadState &state) : state(state), context(state.context) {}

  LogicalResult readStrings(Cursor &section);
  LogicalResult readNames(Cursor &section);
  LogicalResult readTypes(Cursor &section) { return scan(section, types, kNumTypeKinds, "type"); }
  LogicalResult readAttributes(Cursor &section) {
    return scan(section, attributes, kNumAttrKinds, "attribute");
  }
  LogicalResult readLocations(Cursor &section) {
    return scan(section, locations, kNumLocKinds, "location");
  }

  // References read from `cursor`; `field` names them in diagnostics. Every operation reads
  // several, mostly of entries decoded already: that case takes no call.
  LogicalResult readString(Cursor &cursor, const char *field, StringRef &result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, strings.size(), field)))
      return failure();
    result = strings[index];
    return success();
  }
  LogicalResult readStringAttr(Cursor &cursor, const char *field, StringAttr &result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, strings.size(), field)))
      return failure();
    StringAttr &cached = stringAttrs[index];
    if (!cached)
      cached = makeStringAttr(index);
    result = cached;
    return success();
  }
  LogicalResult readType(Cursor &cursor, const char *field, Type &result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, types.size(), field)))
      return failure();
    return resolveType(index, result);
  }
  LogicalResult readAttribute(Cursor &cursor, const char *field, Attribute &result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, attributes.size(), field)))
      return failure();
    return resolveAttribute(index, result);
  }
  /// An attribute or null (index plus one, 0 for null).
  LogicalResult readOptionalAttribute(Cursor &cursor, const char *field, Attribute &result) {
    return readOptional(cursor, field, attributes, result, &Tables::resolveAttribute);
  }
  LogicalResult readOptionalType(Cursor &cursor, const char *field, Type &result) {
    return readOptional(cursor, field, types, result, &Tables::resolveType);
  }
  LogicalResult readLocation(Cursor &cursor, const char *field, Location &result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, locations.size(), field)))
      return failure();
    return resolveLocation(index, result);
  }
  LogicalResult readOpName(Cursor &cursor, const OpNameEntry *&result) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, opNames.size(), "operation name index")))
      return failure();
    result = &opNames[index];
    return success();
  }

  size_t getNumStrings() const { return strings.size(); }
  StringRef getString(size_t index) const { return strings[index]; }

private:
  /// 16 bytes, one per entry of the file: a table of a large module has one location per
  /// operation. Its bytes are no longer needed once it is decoded, so the value takes their
  /// place.
  struct Entry {
    union {
      const uint8_t *data = nullptr; // until `progress` is Done
      const void *value;             // once it is
    };
    uint32_t size = 0;
    uint8_t kind = 0;
    enum State : uint8_t { Unread, Reading, Done } progress = Unread;
  };
  LogicalResult scan(Cursor &section, std::vector<Entry> &entries, uint64_t numKinds,
                     const char *name);
  /// Decodes entry `index` of `entries` into `result` with `decode` (given the entry's kind),
  /// guarding against cycles and depth, and keeps the result in the entry's place.
  template <typename T, typename DecodeFn>
  LogicalResult resolve(std::vector<Entry> &entries, uint64_t index, const char *name, T &result,
                        DecodeFn decode);
  /// Entry `index` of `entries`, decoded with `decode` on its first use.
  template <typename T>
  LogicalResult resolveEntry(const std::vector<Entry> &entries, uint64_t index, T &result,
                             LogicalResult (Tables::*decode)(uint64_t, T &)) {
    const Entry &entry = entries[index];
    if (entry.progress != Entry::Done)
      return (this->*decode)(index, result);
    result = T::getFromOpaquePointer(entry.value);
    return success();
  }
  LogicalResult resolveType(uint64_t index, Type &result) {
    return resolveEntry(types, index, result, &Tables::decodeTypeEntry);
  }
  LogicalResult resolveAttribute(uint64_t index, Attribute &result) {
    return resolveEntry(attributes, index, result, &Tables::decodeAttributeEntry);
  }
  LogicalResult resolveLocation(uint64_t index, Location &result) {
    return resolveEntry(locations, index, result, &Tables::decodeLocationEntry);
  }
  /// An entry of `entries` or null (index plus one, 0 for null).
  template <typename T>
  LogicalResult readOptional(Cursor &cursor, const char *field, const std::vector<Entry> &entries,
                             T &result, LogicalResult (Tables::*resolve)(uint64_t, T &)) {
    uint64_t index = 0;
    if (failed(cursor.readIndex(index, uint64_t(entries.size()) + 1, field)))
      return failure();
    if (index == 0) {
      result = T();
      return success();
    }
    return (this->*resolve)(index - 1, result);
  }
  // The first use of an entry: decodes it and keeps the result in its place.
  LogicalResult decodeTypeEntry(uint64_t index, Type &result);
  LogicalResult decodeAttributeEntry(uint64_t index, Attribute &result);
  LogicalResult decodeLocationEntry(uint64_t index, Location &result);
  StringAttr makeStringAttr(uint64_t index);
  // TableDecoding.cpp.
  LogicalResult decodeType(Cursor &cursor, TypeKind kind, Type &result);
  LogicalResult decodeAttribute(Cursor &cursor, AttrKind kind, Attribute &result);
  LogicalResult decodeNumberType(Cursor &cursor, TypeKind kind, Type &result);
  LogicalResult decodeShapedType(Cursor &cursor, TypeKind kind, Type &result);
  LogicalResult decodeFunctionType(Cursor &cursor, Type &result);
  LogicalResult decodeNumberAttr(Cursor &cursor, AttrKind kind, Attribute &result);
  LogicalResult decodeArrayAttr(Cursor &cursor, Attribute &result);
  LogicalResult decodeDictionaryAttr(Cursor &cursor, Attribute &result);
  LogicalResult decodeSymbolRefAttr(Cursor &cursor, Attribute &result);
  LogicalResult decodeDenseElements(Cursor &cursor, Attribute &result);
  LogicalResult decodeDenseValues(Cursor &cursor, Type type, Attribute &result);
  /// Decoded where an operation's location is first used; inline, as most entries are these.
  LogicalResult decodeFileLocation(Cursor &cursor, Location &result) {
    StringAttr file;
    uint64_t line = 0, column = 0;
    if (failed(readStringAttr(cursor, "file name", file)) ||
        failed(cursor.readVarInt(line, "line")) || failed(cursor.readVarInt(column, "column")))
      return failure();
    if (line > UINT32_MAX || column > UINT32_MAX)
      return cursor.invalid("file location", "line or column out of range");
    result = FileLineColLoc::get(file, unsigned(line), unsigned(column));
    return success();
  }
  LogicalResult decodeFusedLocation(Cursor &cursor, Location &result);
  LogicalResult decodeOtherLocation(Cursor &cursor, Location &result);
  LogicalResult decodeLocation(Cursor &cursor, LocKind kind, Location &result);
  LogicalResult readShape(Cursor &cursor, SmallVectorImpl<int64_t> &shape);
  /// Parses the printed form of a dialect's type or attribute; a parse failure becomes one
  /// diagnostic that names the section.
  template <typename T>
  LogicalResult parseText(Cursor &cursor, const char *what, T (*parse)(StringRef, NORQContext *),
                          T &result);

  ReadState &state;
  NORQContext *context;
  unsigned nesting = 0;
  std::vector<StringRef> strings;
  std::vector<StringAttr> stringAttrs; // made on first use
  std::vector<Dialect *> dialects;     // null where the dialect is not available
  std::vector<StringRef> dialectNames;
  std::vector<OpNameEntry> opNames;
  std::vector<Entry> types, attributes, locations;
  /// The last type that dense elements were checked against, and its number of elements.
  Type lastDenseType;
  uint64_t lastDenseNumElements = 0;
};

} // namespace norq::bytecode
