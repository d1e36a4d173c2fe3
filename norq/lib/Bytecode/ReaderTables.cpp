// The reader's cursor and tables: bounded reads with their diagnostics, the string and name
// sections, and the lazily decoded type, attribute and location tables.
#include "Reader.h"

#include "norq/IR/Dialect.h"

using namespace norq;
using namespace norq::bytecode;

// ----- Failure state and cursor ----------------------------------------------------------------

LogicalResult ReadState::fail(const Twine &message) {
  // Only the first failure of a read reaches the user. `emitErrorAt` sets the same flag, so an
  // error streamed by a hook also silences whatever its callers report while they unwind.
  if (!reported)
    emitError(fileLoc) << message;
  reported = true;
  return failure();
}

// Built only on failure paths. With an owner the text reads like "operation section (properties of
// 'a.b')", otherwise just "operation section".
std::string Cursor::where() const {
  std::string text = (Twine(section) + " section").str();
  if (!owner.empty())
    text += (" (properties of '" + owner + "')").str();
  return text;
}

// Takes what the inline cases of `readVarInt` leave over: integers of four or more bytes, and ones
// that the end of the range cuts off, such as a lone 0x80 as the last byte. Bytes 80 80 80 01 give
// 1 << 21 = 2097152.
LogicalResult Cursor::readVarIntSlow(uint64_t &result, const char *field) {
  uint64_t value = 0;
  // Shifts run 0, 7, ..., 63, which is ten bytes. At shift 63 a byte with its continuation bit set
  // is also above 1, so the loop cannot run past the tenth byte; the `break` there is what leads
  // to the malformed report.
  for (unsigned shift = 0; shift < 64; shift += 7) {
    if (pos == end)
      return truncated(field);
    uint8_t byte = *pos++;
    // The tenth byte may only hold the top bit of a 64-bit value.
    if (shift == 63 && byte > 1)
      break;
    value |= uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80)) {
      result = value;
      return success();
    }
  }
  return state.fail("bytecode: malformed integer in " + where() + " while reading " + field);
}

LogicalResult Cursor::readBytes(size_t size, const uint8_t *&data, const char *field) {
  // Compares sizes before moving `pos`, so an oversized length from the file never forms a pointer
  // beyond `end`. A size of zero succeeds even at the end of the range.
  if (size > remaining())
    return truncated(field);
  data = pos;
  pos += size;
  return success();
}

LogicalResult Cursor::truncated(const char *field) {
  return state.fail("bytecode: truncated " + where() + " while reading " + field);
}

// `limit` is exclusive: with 4 entries, index 4 fails. For an optional reference the limit also
// counts null, so 3 entries give a limit of 4.
LogicalResult Cursor::outOfRange(uint64_t index, uint64_t limit, const char *field) {
  return state.fail("bytecode: " + Twine(field) + " " + Twine(index) + " is out of range in " +
                    where() + " (there are " + Twine(limit) + ")");
}

LogicalResult Cursor::countTooLarge(uint64_t count, const char *field) {
  // `readCount` compares against the bytes that are present. When the file ended early, the count
  // may be right and the bytes missing, so truncation is the accurate message.
  if (cutShort)
    return truncated(field);
  return state.fail("bytecode: " + Twine(field) + " " + Twine(count) + " in " + where() +
                    " is larger than the rest of the section can hold");
}

LogicalResult Cursor::invalid(const char *field, const Twine &detail) {
  return state.fail("bytecode: invalid " + Twine(field) + " in " + where() + ": " + detail);
}

LogicalResult Cursor::leftUnread() {
  uint64_t left = remaining();
  return state.fail("bytecode: " + Twine(left) + (left == 1 ? " byte" : " bytes") +
                    " left unread at the end of " + where());
}

// ----- Strings and names -----------------------------------------------------------------------

LogicalResult Tables::readStrings(Cursor &section) {
  uint64_t count = 0;
  // An empty string still takes one byte for its length, hence the minimum of 1. The check bounds
  // the `reserve` below by the size of the section.
  if (failed(section.readCount(count, 1, "string count")))
    return failure();
  strings.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t length = 0;
    const uint8_t *data = nullptr;
    if (failed(section.readVarInt(length, "string length")) ||
        failed(section.readBytes(length, data, "string")))
      return failure();
    // The entry points into the file's bytes and copies nothing, so those bytes must outlive every
    // use of the table.
    strings.emplace_back(reinterpret_cast<const char *>(data), size_t(length));
  }
  // Kept parallel to `strings`: `readStringAttr` checks an index against `strings` and then uses
  // it here. The null slots are filled on first use.
  stringAttrs.resize(count);
  return success();
}

/// Loads a dialect the file names, from the context's registry when it is not loaded yet.
static Dialect *loadDialect(NORQContext *context, StringRef name) {
  if (Dialect *dialect = context->getLoadedDialect(name))
    return dialect;
  return context->getOrLoadDialect(name);
}

// Needs `readStrings` to have run, since dialect and operation names are indices into the string
// table.
LogicalResult Tables::readNames(Cursor &section) {
  uint64_t numDialects = 0;
  if (failed(section.readCount(numDialects, 1, "dialect count")))
    return failure();
  dialects.reserve(numDialects);
  dialectNames.reserve(numDialects);
  for (uint64_t i = 0; i < numDialects; ++i) {
    StringRef name;
    if (failed(readString(section, "dialect name", name)))
      return failure();
    dialectNames.push_back(name);
    // A null result is no error yet. It matters only if an unregistered operation of this dialect
    // turns up below, and then only when the context does not allow unregistered dialects.
    dialects.push_back(loadDialect(context, name));
  }

  uint64_t numOps = 0;
  // Two bytes at least: one for the dialect index and one for the name index.
  if (failed(section.readCount(numOps, 2, "operation name count")))
    return failure();
  opNames.reserve(numOps);
  for (uint64_t i = 0; i < numOps; ++i) {
    uint64_t dialectIndex = 0;
    StringRef name;
    if (failed(section.readIndex(dialectIndex, numDialects, "dialect index")) ||
        failed(readString(section, "operation name", name)))
      return failure();
    StringRef dialectName = dialectNames[dialectIndex];
    // Compares the text before the first dot, so 'a.b.c' must be listed under dialect 'a'. This
    // keeps the dialect checked below the one that the name itself states.
    if (name.split('.').first != dialectName)
      return section.invalid("operation name",
                             "'" + name + "' is not in dialect '" + dialectName + "'");
    OperationName opName(name, context);
    if (!opName.isRegistered() && !context->allowsUnregisteredDialects()) {
      Dialect *dialect = dialects[dialectIndex];
      if (!dialect)
        return state.fail("bytecode: dialect '" + dialectName + "' of operation '" + name +
                          "' is not loaded");
      if (!dialect->allowsUnknownOperations())
        return state.fail("bytecode: unregistered operation '" + name + "' found in dialect ('" +
                          dialectName + "') that does not allow unknown operations");
    }
    OperationName::Impl *impl = opName.getImpl();
    // The lookups are done once per name here, so that each operation only needs its index.
    // `readOpName` hands out pointers into this vector, which therefore must not grow once
    // operations are being read.
    opNames.push_back({impl, BytecodeOpInterface::getConceptFor(opName),
                       impl->getPropertyByteSize(), impl->getPropertyAlignment()});
  }
  return success();
}

StringAttr Tables::makeStringAttr(uint64_t index) {
  return StringAttr::get(context, strings[index]);
}

// ----- Lazily decoded tables -------------------------------------------------------------------

LogicalResult Tables::scan(Cursor &section, std::vector<Entry> &entries, uint64_t numKinds,
                           const char *name) {
  uint64_t count = 0;
  // Each entry takes at least its kind and its length.
  if (failed(section.readCount(count, 2, "entry count")))
    return failure();
  entries.resize(count);
  // Records where each payload lies without decoding it, so entries may refer to later entries and
  // to tables not scanned yet. `readBlob` stores the start in `entry.data` and moves past the
  // payload.
  for (Entry &entry : entries) {
    uint64_t kind = 0;
    const uint8_t *end = nullptr;
    if (failed(section.readVarInt(kind, "entry kind")) ||
        failed(section.readBlob(entry.data, end, "entry")))
      return failure();
    // Checked at full width before the narrowing to a byte below; otherwise kind 256 would pass as
    // 0. The decoders rely on it when they cast the byte to their enum.
    if (kind >= numKinds)
      return section.invalid("entry kind", "no " + Twine(name) + " has kind " + Twine(kind));
    if (uint64_t(end - entry.data) > UINT32_MAX)
      return section.invalid("entry", "an entry of more than 4 GiB");
    entry.kind = uint8_t(kind);
    entry.size = uint32_t(end - entry.data);
  }
  return success();
}

// The failures of `resolve`, apart from it: it is on the path that nested entries recurse
// through, so its frame stays small (the messages' temporaries would multiply it in an
// unoptimized build).
static LogicalResult failRefersToItself(ReadState &state, const char *name, uint64_t index) {
  return state.fail("bytecode: " + Twine(name) + " " + Twine(index) + " refers to itself in the " +
                    name + " section");
}
static LogicalResult failTooDeep(ReadState &state, const char *name) {
  return state.fail("bytecode: " + Twine(name) + "s are nested deeper than " +
                    Twine(kMaxTableNesting) + " levels in the " + name + " section");
}

template <typename T, typename DecodeFn>
LogicalResult Tables::resolve(std::vector<Entry> &entries, uint64_t index, const char *name,
                              T &result, DecodeFn decode) {
  Entry &entry = entries[index];
  // `resolveEntry` comes here for any entry that is not Done, so an entry met again while still
  // being decoded is a cycle. For example, function type 3 with type 3 as an input arrives here a
  // second time through its own payload.
  if (entry.progress == Entry::Reading)
    return failRefersToItself(state, name, index);
  // `nesting` is shared by the three tables, as a chain may pass from a type to an attribute and
  // back. It bounds the recursion: 2008 entries may be open at once, and the next one fails.
  if (nesting >= kMaxTableNesting)
    return failTooDeep(state, name);
  entry.progress = Entry::Reading;
  ++nesting;
  Cursor cursor(state, entry.data, entry.data + entry.size, name);
  LogicalResult decoded = decode(cursor, entry.kind, result);
  --nesting;
  // A payload must be used up exactly. On failure the entry stays at Reading, so it is never taken
  // for a decoded one.
  if (failed(decoded) || failed(cursor.expectEnd()))
    return failure();
  // Overwrites `data`, which shares its storage, so this has to wait until the cursor is finished.
  // `progress` then tells readers which member of the union is valid.
  entry.value = result.getAsOpaquePointer();
  entry.progress = Entry::Done;
  return success();
}

// Reached through `resolveEntry` when the type is not Done. `decodeType` may come back here for
// the types it refers to, which is how nested entries recurse.
LogicalResult Tables::decodeTypeEntry(uint64_t index, Type &result) {
  return resolve(types, index, "type", result, [&](Cursor &cursor, uint8_t kind, Type &type) {
    return decodeType(cursor, TypeKind(kind), type);
  });
}

LogicalResult Tables::decodeAttributeEntry(uint64_t index, Attribute &result) {
  return resolve(attributes, index, "attribute", result,
                 [&](Cursor &cursor, uint8_t kind, Attribute &attr) {
                   return decodeAttribute(cursor, AttrKind(kind), attr);
                 });
}

LogicalResult Tables::decodeLocationEntry(uint64_t index, Location &result) {
  Entry &entry = locations[index];
  // Most entries are the file, line and column of one operation. They refer to no other
  // entry, so they cannot refer to themselves, and they take no step of nesting of their own.
  if (LocKind(entry.kind) == LocKind::FileLineCol && nesting < kMaxTableNesting) {
    // Does the work of `resolve` without the Reading state or the nesting count. At the depth
    // limit the condition above is false, and the entry goes to `resolve`, which reports the
    // excess depth.
    Cursor cursor(state, entry.data, entry.data + entry.size, "location");
    if (failed(decodeFileLocation(cursor, result)) || failed(cursor.expectEnd()))
      return failure();
    entry.value = result.getAsOpaquePointer();
    entry.progress = Entry::Done;
    return success();
  }
  // The remaining kinds can refer to other locations or attributes, so they need the guards
  // against cycles and depth.
  return resolve(locations, index, "location", result,
                 [&](Cursor &cursor, uint8_t kind, Location &loc) {
                   return decodeLocation(cursor, LocKind(kind), loc);
                 });
}
