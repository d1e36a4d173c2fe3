// The bytecode writer's state: the byte buffers of the sections and the tables that give each
// string, dialect, operation name, type, attribute and location its index. Private to the
// bytecode library; one writer serves one `writeBytecodeToStream` call on one thread.
#pragma once

#include "Encoding.h"

#include "norq/Bytecode/BytecodeOpInterface.h"
#include "norq/IR/Block.h"
#include "zeth/DenseMap.h"
#include "zeth/ErrorHandling.h"
#include "zeth/Hashing.h"
#include "zeth/StringMap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace norq::bytecode {

/// A growing byte string with the encodings of Encoding.h. It grows with `realloc`: a large
/// buffer (the operations and the locations of a large module) is then moved by the system
/// without copying, and its old pages are not resident beside the new ones while it grows.
class ByteBuffer {
public:
  static constexpr size_t kMaxVarIntSize = 10;
  /// Seven bits per byte, low bits first, the high bit set on all but the last byte, into
  /// `out`, which has room for the encoding (`kMaxVarIntSize` bytes for any value).
  static size_t encodeVarInt(uint64_t value, uint8_t *out) {
    size_t size = 0;
    for (; value >= 0x80; value >>= 7)
      out[size++] = uint8_t(value) | 0x80;
    out[size++] = uint8_t(value);
    return size;
  }

  ByteBuffer() = default;
  ByteBuffer(ByteBuffer &&other) noexcept
      : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
        allocated(std::exchange(other.allocated, 0)) {}
  ByteBuffer &operator=(ByteBuffer &&other) noexcept {
    swapStorage(other);
    return *this;
  }
  ByteBuffer(const ByteBuffer &) = delete;
  ByteBuffer &operator=(const ByteBuffer &) = delete;
  ~ByteBuffer() { std::free(bytes); }

  void writeByte(uint8_t byte) {
    if (length == allocated)
      grow(length + 1);
    bytes[length++] = byte;
  }
  void writeVarInt(uint64_t value) { advance(encodeVarInt(value, reserve(kMaxVarIntSize))); }
  void writeSignedVarInt(int64_t value) {
    writeVarInt((uint64_t(value) << 1) ^ uint64_t(value >> 63));
  }
  /// A nullable reference: 0 for none, else the index plus one.
  void writeNullableIndex(std::optional<unsigned> index) {
    writeVarInt(index ? uint64_t(*index) + 1 : 0);
  }
  /// Room for `size` more bytes at the end, to be written through the pointer and then kept
  /// with `advance`: a run of small fields checks the capacity once.
  uint8_t *reserve(size_t size) {
    if (allocated - length < size)
      grow(length + size);
    return bytes + length;
  }
  void advance(size_t size) { length += size; }
  void writeBytes(const void *data, size_t size) {
    if (!size)
      return;
    if (allocated - length < size)
      grow(length + size);
    std::memcpy(bytes + length, data, size);
    length += size;
  }
  /// Inserts `value` at byte `position`, moving what follows.
  void insertVarInt(size_t position, uint64_t value) {
    uint8_t encoded[kMaxVarIntSize];
    size_t size = encodeVarInt(value, encoded);
    if (allocated - length < size)
      grow(length + size);
    std::memmove(bytes + position + size, bytes + position, length - position);
    std::memcpy(bytes + position, encoded, size);
    length += size;
  }
  /// `payload` preceded by its length.
  void writeBlob(const ByteBuffer &payload) {
    writeVarInt(payload.size());
    writeBytes(payload.data(), payload.size());
  }
  size_t size() const { return length; }
  size_t capacity() const { return allocated; }
  /// Exchanges the bytes with `other`, capacity included.
  void swapStorage(ByteBuffer &other) {
    std::swap(bytes, other.bytes);
    std::swap(length, other.length);
    std::swap(allocated, other.allocated);
  }
  const uint8_t *data() const { return bytes; }
  void clear() { length = 0; }

private:
  void grow(size_t needed) {
    size_t larger = std::max({needed, allocated * 2, size_t(64)});
    auto *grown = static_cast<uint8_t *>(std::realloc(bytes, larger));
    if (!grown)
      zeth::report_fatal_error("out of memory while writing bytecode");
    bytes = grown;
    allocated = larger;
  }

  uint8_t *bytes = nullptr;
  size_t length = 0;
  size_t allocated = 0;
};

/// An array of plain values that grows with `realloc`, as `ByteBuffer` does: the keys of a
/// large table are neither copied nor resident twice while it grows.
template <typename T> class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray &) = delete;
  GrowingArray &operator=(const GrowingArray &) = delete;
  ~GrowingArray() { std::free(elements); }
  void push_back(T value) {
    if (length == allocated) {
      size_t larger = std::max(allocated * 2, size_t(64));
      auto *grown = static_cast<T *>(std::realloc(elements, larger * sizeof(T)));
      if (!grown)
        zeth::report_fatal_error("out of memory while writing bytecode");
      elements = grown;
      allocated = larger;
    }
    elements[length++] = value;
  }
  size_t size() const { return length; }
  const T &operator[](size_t i) const { return elements[i]; }

private:
  T *elements = nullptr;
  size_t length = 0, allocated = 0;
};

/// The entry indices of a table's keys (type, attribute or location storages). A module of
/// constants has an attribute or two for every operation: the slots are 32-bit positions in
/// `keys`, 4 bytes each, where a map of pointers to indices takes 16 bytes a slot, and `keys`
/// holds only the pointers while each key's index is its position (types and attributes; the
/// location table, whose file locations have no key, keeps the indices beside). While the
/// table holds fewer than 2^24 keys, a slot's high byte is a tag from the key's hash, so that
/// a lookup reads a key only where its tag matches: a large table costs one cache miss per
/// lookup, not one per slot probed.
class EntryIndexMap {
public:
  static constexpr unsigned kNone = ~0u;
  /// The index recorded for `key`, or `kNone`.
  unsigned find(const void *key) const {
    if (slots.empty())
      return kNone;
    uint64_t hash = hashOf(key);
    uint32_t tag = tagOf(hash), tagMask = tagged ? kTagMask : 0;
    size_t mask = slots.size() - 1;
    for (size_t i = hash >> shift;; i = (i + 1) & mask) {
      uint32_t slot = slots[i];
      if (!slot)
        return kNone;
      if ((slot & tagMask) == tag) {
        uint32_t position = (slot & ~tagMask) - 1;
        if (keys[position] == key)
          return positional ? position : indices[position];
      }
    }
  }
  /// Records `index` for `key`, which has none yet.
  void insert(const void *key, unsigned index) {
    if (index != keys.size() && positional) {
      positional = false;
      for (unsigned position = 0; position < keys.size(); ++position)
        indices.push_back(position);
    }
    if (!positional)
      indices.push_back(index);
    keys.push_back(key);
    if (keys.size() * 4 > slots.size() * 3 || (tagged && keys.size() > kMaxTagged)) {
      tagged = keys.size() <= kMaxTagged;
      size_t count = slots.empty() ? 64 : slots.size();
      while (keys.size() * 4 > count * 3)
        count *= 2;
      slots.assign(count, 0);
      shift = unsigned(64 - std::countr_zero(count));
      for (uint32_t position = 0; position < keys.size(); ++position)
        place(position);
      return;
    }
    place(uint32_t(keys.size() - 1));
  }

private:
  static constexpr uint32_t kTagMask = 0xFF000000u;
  /// Keys whose positions (plus one) fit below the tag.
  static constexpr size_t kMaxTagged = (size_t(1) << 24) - 1;
  /// A multiplicative hash: its high bits choose the slot (addresses a stride apart spread
  /// evenly), bits 24 to 31 give the tag.
  static uint64_t hashOf(const void *key) {
    return uint64_t(uintptr_t(key)) * 0x9E3779B97F4A7C15ull;
  }
  uint32_t tagOf(uint64_t hash) const { return tagged ? uint32_t(hash) & kTagMask : 0; }
  void place(uint32_t position) {
    uint64_t hash = hashOf(keys[position]);
    size_t mask = slots.size() - 1;
    size_t i = hash >> shift;
    while (slots[i])
      i = (i + 1) & mask;
    slots[i] = tagOf(hash) | (position + 1);
  }
  std::vector<uint32_t> slots; // tag | (position in `keys` + 1); 0 is empty
  unsigned shift = 0;          // 64 less the bits of a slot's number
  GrowingArray<const void *> keys;
  /// The index of each key, unless every key's index is its position (`positional`).
  GrowingArray<unsigned> indices;
  bool positional = true;
  bool tagged = true;
};

/// A table section: entries of the form kind, length, payload, each written once.
struct EntryTable {
  ByteBuffer entries;
  unsigned count = 0;
  EntryIndexMap indices;

  unsigned add(const void *key, uint8_t kind, const ByteBuffer &payload) {
    uint8_t *entry = entries.reserve(2 * ByteBuffer::kMaxVarIntSize + payload.size());
    size_t size = ByteBuffer::encodeVarInt(kind, entry);
    size += ByteBuffer::encodeVarInt(payload.size(), entry + size);
    if (payload.size())
      std::memcpy(entry + size, payload.data(), payload.size());
    entries.advance(size + payload.size());
    indices.insert(key, count);
    return count++;
  }
};

/// A fixed-size cache in front of the file:line:col location entries. Nearly every operation
/// has a location of its own, so exact deduplication would need a map the size of the module
/// and every lookup would miss the processor cache. The slots are chosen by content (string
/// index, line, column), never by address, so the same IR always gives the same bytes; a slot
/// that was overwritten only costs a duplicate table entry, which the reader accepts.
class FileLocCache {
public:
  static constexpr unsigned kNumSlots = 4096;
  struct Slot {
    unsigned file = 0, line = 0, column = 0;
    unsigned entry = 0; // the entry index plus one; 0 while the slot is empty
    bool holds(unsigned otherFile, unsigned otherLine, unsigned otherColumn) const {
      return entry && line == otherLine && column == otherColumn && file == otherFile;
    }
  };

  /// The one slot where the location may be cached.
  Slot &slotFor(unsigned file, unsigned line, unsigned column) {
    uint64_t hash = (uint64_t(file) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(line) << 20) ^ column;
    hash *= 0xFF51AFD7ED558CCDull;
    return slots[unsigned(hash >> 52) & (kNumSlots - 1)];
  }

private:
  std::vector<Slot> slots = std::vector<Slot>(kNumSlots);
};

/// The numbers of one isolated scope's values (their positions in the order in which the scope
/// is written) and blocks (their positions in their regions). Most operands are defined a few
/// values before their use: a use looks among the last `kRecent` definitions first, and only
/// uses from further back fill and ask the map, which then holds the older definitions.
class ScopeNumbers {
public:
  static constexpr unsigned kRecent = 8;
  /// Gives `value` the next number.
  void define(Value value) { defined.push_back(value.getImpl()); }
  unsigned getNumValues() const { return unsigned(defined.size()); }
  /// The number of `value`, or nullopt when the scope does not define it.
  std::optional<unsigned> lookup(Value value) {
    const detail::ValueImpl *impl = value.getImpl();
    size_t end = defined.size(), recent = end > kRecent ? end - kRecent : 0;
    for (size_t i = end; i > recent; --i)
      if (defined[i - 1] == impl)
        return unsigned(i - 1);
    return lookupOlder(value, unsigned(recent));
  }
  DenseMap<Block *, unsigned> blocks;
  void clear() {
    defined.clear();
    older.clear();
    olderMapped = 0;
    blocks.clear();
  }

private:
  /// The number of `value` among the definitions before `recent`.
  std::optional<unsigned> lookupOlder(Value value, unsigned recent);
  std::vector<const detail::ValueImpl *> defined; // by number
  DenseMap<Value, unsigned> older;                // the numbers of `defined[0, olderMapped)`
  unsigned olderMapped = 0;
};

/// The scope whose values are being written: the written operation's, or an isolated
/// operation's regions. When `numberOnWrite` is set each definition is numbered as it is
/// written; else a walk numbered the whole scope before.
struct WriteScope {
  ScopeNumbers &numbers;
  unsigned depth; // of isolated scopes: the position of `numbers` in `Writer::scopes`
  bool numberOnWrite = false;
};

/// A small cache of indices by address in front of a map: a module uses a handful of
/// operation names and few types, most of them over and over. A slot holds the last key that
/// fell on it.
template <unsigned NumSlots> class AddressCache {
public:
  struct Slot {
    const void *key = nullptr;
    unsigned index = 0;
  };
  Slot &slotFor(const void *key) {
    uintptr_t address = uintptr_t(key);
    return slots[((address >> 4) ^ (address >> 12)) % NumSlots];
  }

private:
  Slot slots[NumSlots];
};

/// What the writer needs of an operation name, looked up once per name and write.
struct WrittenOpName {
  unsigned index; // in the names section
  /// The operation class's properties writer, or null.
  const BytecodeOpInterface::Concept *properties;
  bool isolated;      // from above
  bool hasProperties; // a properties record, whichever way it is written
};

class Writer {
public:
  explicit Writer(Operation *root);
  ~Writer();

  LogicalResult write(raw_ostream &os);

  // Tables (WriterTables.cpp). A table entry nested deeper than `kMaxTableNesting` sets
  // `tableTooDeep` to what it is ("types", ...); the operation being written reports it.
  unsigned getStringIndex(StringRef text);
  unsigned getDialectIndex(StringRef dialectNamespace);
  const WrittenOpName &getOpName(OperationName name) {
    AddressCache<kOpNameCacheSlots>::Slot &slot = opNameCache.slotFor(name.getAsOpaquePointer());
    if (slot.key == name.getAsOpaquePointer())
      return writtenOpNames[slot.index];
    return lookupOpName(name, slot);
  }
  unsigned getTypeIndex(Type type) {
    AddressCache<kTypeCacheSlots>::Slot &slot = typeCache.slotFor(type.getAsOpaquePointer());
    if (slot.key == type.getAsOpaquePointer())
      return slot.index;
    return lookupType(type, slot);
  }
  unsigned getAttrIndex(Attribute attr);
  unsigned getLocIndex(Location loc) {
    if (auto file = dyn_cast<FileLineColLoc>(LocationAttr(loc)))
      return getFileLocIndex(file);
    return getOtherLocIndex(loc);
  }
  const char *tableTooDeep = nullptr;

private:
  static constexpr unsigned kOpNameCacheSlots = 64, kTypeCacheSlots = 256;
  const WrittenOpName &lookupOpName(OperationName name,
                                    AddressCache<kOpNameCacheSlots>::Slot &slot);
  unsigned lookupType(Type type, AddressCache<kTypeCacheSlots>::Slot &slot);
  unsigned internType(Type type);
  unsigned internAttr(Attribute attr);
  unsigned internLoc(LocationAttr loc);
  unsigned getFileLocIndex(FileLineColLoc loc);
  unsigned getOtherLocIndex(Location loc);
  /// The printed form of a type or attribute of a dialect other than builtin.
  template <typename T> unsigned getTextIndex(T typeOrAttr);

  // Operations (BytecodeWriter.cpp).
  LogicalResult numberRegions(Operation *op, ScopeNumbers &numbers, unsigned depth);
  LogicalResult numberOp(Operation *op, ScopeNumbers &numbers, unsigned depth);
  LogicalResult writeRoot();
  LogicalResult writeOp(Operation *op, WriteScope &scope, unsigned depth);
  /// The regions of `op`, whose values belong to `scope`.
  LogicalResult writeRegions(Operation *op, WriteScope &scope, unsigned depth);
  LogicalResult writeBlock(Block &block, WriteScope &scope, unsigned depth);
  LogicalResult writeOperands(Operation *op, const WriteScope &scope);
  LogicalResult writeSuccessors(Operation *op, const WriteScope &scope);
  void writeProperties(Operation *op, const WrittenOpName &name, uint8_t &flags,
                       unsigned &propertiesAttr);

  /// The payload buffer of the table entry being interned at the current nesting level, kept
  /// from one entry to the next so that interning does not allocate per entry.
  ByteBuffer &getPayloadBuffer() {
    while (payloadBuffers.size() < nesting)
      payloadBuffers.push_back(std::make_unique<ByteBuffer>());
    ByteBuffer &buffer = *payloadBuffers[nesting - 1];
    buffer.clear();
    return buffer;
  }

  Operation *root;
  unsigned nesting = 0;                                    // of table entries being interned
  std::vector<std::unique_ptr<ByteBuffer>> payloadBuffers; // by nesting level, kept in place

  zeth::StringMap<unsigned> stringIndices;
  ByteBuffer strings;
  unsigned numStrings = 0;

  zeth::StringMap<unsigned> dialectIndices;
  ByteBuffer dialects;
  /// The names written, by position in `writtenOpNames`.
  DenseMap<const void *, unsigned> opNameIndices;
  std::vector<WrittenOpName> writtenOpNames;
  AddressCache<kOpNameCacheSlots> opNameCache;
  ByteBuffer opNames;

  EntryTable types, attributes, locations;
  FileLocCache fileLocs;
  AddressCache<kTypeCacheSlots> typeCache; // in front of `types.indices`
  /// The last file name interned for a location and its string index: runs of operations
  /// share one file, so this saves hashing the name for each of them.
  const void *lastLocFile = nullptr;
  unsigned lastLocFileIndex = 0;

  /// The numbers of the scopes being written, outermost first: an isolated operation's values
  /// are numbered when it is written and dropped after, so the tables stay the size of one
  /// function, not of the module. Entries are reused from one isolated operation to the next.
  std::deque<ScopeNumbers> scopes;
  /// Whether isolated scopes number their values as they are written, which spares a walk
  /// over every operation before it is written. A use written before its definition (graph
  /// regions, blocks listed before the blocks that dominate them) sets `forwardReference`
  /// and fails the write, which then starts again with a numbering walk for every scope.
  bool numberOnWrite = true;
  bool forwardReference = false;

  /// The operations' bytes, most of the file (see the constructor).
  ByteBuffer ops;
  /// The properties entry of the operation being written.
  ByteBuffer properties;
};

} // namespace norq::bytecode
