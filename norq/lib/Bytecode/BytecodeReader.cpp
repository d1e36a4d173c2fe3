// Reading bytecode: the header and sections, then the operations, which are created as soon
// as their header is read and inserted at once, so that a failure anywhere leaves nothing but
// IR owned by the reader, which it destroys. Uses that precede their definition get a
// stand-in value (an argument of a private block) that the definition replaces. Nested regions
// are read by a loop over a stack of the operations being read, not by recursion, so that the
// deepest nesting the format allows costs no more stack than one level.
#include "Reader.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/IR/Region.h"
#include "norq/IR/Verifier.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>

using namespace norq;
using namespace norq::bytecode;

namespace {
/// Reads a properties entry for an operation class's `readProperties`. One reader serves
/// every entry of the file: `start` points it at the next one, which it reads until the hook
/// returns.
class PropertiesReader final : public DialectBytecodeReader {
public:
  PropertiesReader(Tables &tables, Location loc) : tables(tables), loc(loc) {}
  void start(Cursor &entry, Location entryLoc) {
    cursor = &entry;
    loc = entryLoc;
  }

  InFlightDiagnostic emitError(const Twine &message = {}) override {
    InFlightDiagnostic diag = cursor->getState().emitErrorAt(loc);
    diag << message;
    return diag;
  }
  NORQContext *getContext() const override { return cursor->getState().context; }

  LogicalResult readAttribute(Attribute &result) override {
    if (failed(readOptionalAttribute(result)))
      return failure();
    if (result)
      return success();
    return emitError() << "expected " << getQualifiedAttrClassName<Attribute>()
                       << ", but got: null";
  }
  LogicalResult readOptionalAttribute(Attribute &result) override {
    return tables.readOptionalAttribute(*cursor, "attribute", result);
  }
  LogicalResult readType(Type &result) override {
    if (failed(tables.readOptionalType(*cursor, "type", result)))
      return failure();
    if (result)
      return success();
    return emitError() << "expected a type, but got: null";
  }
  LogicalResult readVarInt(uint64_t &result) override {
    return cursor->readVarInt(result, "integer");
  }
  LogicalResult readSignedVarInt(int64_t &result) override {
    return cursor->readSignedVarInt(result, "signed integer");
  }
  LogicalResult readString(StringRef &result) override {
    return tables.readString(*cursor, "string", result);
  }

private:
  Tables &tables;
  Cursor *cursor = nullptr;
  Location loc;
};

/// The values of one scope: those of the top level, or of an isolated-from-above operation's
/// regions. Its slots live in `OpReader::values` from `base` on.
struct Scope {
  // An index and not a pointer, since `values` may move as nested scopes extend it.
  size_t base;
  uint64_t size = 0;
  // Also the position of the next definition: values are numbered in the order in which they are
  // defined.
  uint64_t defined = 0;
};

/// The blocks of the region being read, which successors refer to.
struct RegionBlocks {
  size_t base;
  uint64_t size = 0;
};

/// What one operation read asks of what follows it: its regions, and the scope of their values
/// when it is isolated from above.
struct OpRegions {
  Operation *op = nullptr;
  uint64_t numRegions = 0;
  bool isolated = false;
  uint64_t isolatedSize = 0;
};

/// An operation whose regions are being read (or the top level, with no operation), and where
/// the reading stands in them.
struct NestingLevel {
  Operation *op;
  uint64_t numRegions;
  Scope *scope;        // of the values of its regions: `inner`, or an enclosing level's
  Scope inner;         // when the operation is isolated from above
  RegionBlocks blocks; // of the region being read
  uint64_t nextRegion = 0;
  uint64_t nextBlock = 0; // of `blocks`
  Block *block = nullptr; // being read
  uint64_t opsLeft = 0;   // in `block`
};

class OpReader {
public:
  OpReader(ReadState &state, Tables &tables)
      : state(state), tables(tables), context(state.context), standInType(NoneType::get(context)),
        top(std::make_unique<Block>()), propertiesReader(tables, state.fileLoc) {}

  LogicalResult readTopLevel(Cursor &section);
  /// The operations read, now owned by the caller.
  Block *getTopLevel() { return top.get(); }

private:
  /// Reads the operations of `levels.back()`, and of everything nested in them, in order.
  LogicalResult readNested(Cursor &cursor);
  /// Reads one operation up to its regions, appends it to `block`, and says what its
  /// regions need in `regions`.
  LogicalResult readOp(Cursor &cursor, Block *block, Scope &scope, RegionBlocks region,
                       OpRegions &regions);
  /// Moves `level` to its next block, reading the block's arguments and operation count (and
  /// the block count of each region as it begins); `more` is false when it has none left.
  LogicalResult advance(Cursor &cursor, NestingLevel &level, bool &more);
  LogicalResult readBlockHeader(Cursor &cursor, NestingLevel &level);
  LogicalResult readProperties(Cursor &cursor, const OpNameEntry &entry, Location loc,
                               PropertyRef &properties);
  LogicalResult failProperties(OperationName name);
  /// Admits `count` more values or blocks, each of which still needs `bytesEach` bytes of the
  /// section, on top of what earlier admissions still need. This bounds what nested scopes
  /// and regions reserve, together, by the size of the file.
  LogicalResult admit(Cursor &cursor, uint64_t count, unsigned bytesEach, const char *field) {
    uint64_t remaining = cursor.remaining();
    if (owedBytes > remaining || count > (remaining - owedBytes) / bytesEach)
      return cursor.countTooLarge(count, field);
    owedBytes += count * bytesEach;
    return success();
  }
  /// Records that `bytes` of what was admitted have been read.
  void settle(uint64_t bytes) { owedBytes -= std::min(owedBytes, bytes); }
  Scope openScope(uint64_t size) {
    Scope scope{values.size(), size};
    values.resize(values.size() + size);
    return scope;
  }
  LogicalResult closeScope(Cursor &cursor, Scope &scope);
  Value getValue(Scope &scope, uint64_t index);
  LogicalResult defineValue(Cursor &cursor, Scope &scope, Value value);

  ReadState &state;
  Tables &tables;
  NORQContext *context;
  Type standInType;
  /// Owns the stand-ins for values used before their definition. Declared before `top`, so
  /// that the operations using stand-ins are destroyed first.
  Block standIns;
  std::unique_ptr<Block> top;
  std::vector<Value> values;
  std::vector<Block *> regionBlocks;
  /// The operations whose regions are being read, outermost first. A deque, so that a level
  /// (and the scope it holds) stays in place while deeper ones are added.
  std::deque<NestingLevel> levels;
  /// Bytes that admitted values (one each) and blocks (two each) still need.
  uint64_t owedBytes = 0;
  // Reused for every operation: an operation's parts are only needed until it is created.
  SmallVector<Type, 8> resultTypes;
  SmallVector<Value, 8> operands;
  SmallVector<Block *, 4> successors;
  /// The inherent attributes of the dictionary, when there are any to distribute.
  NamedAttrList createAttrs;
  std::vector<uint8_t> propertiesBuffer;
  PropertiesReader propertiesReader;
  /// The state that carries a record to the class's hook, made for the first one: the hook
  /// fills nothing else that the reader uses.
  std::optional<OperationState> propertiesState;
};
} // namespace

Value OpReader::getValue(Scope &scope, uint64_t index) {
  Value &slot = values[scope.base + index];
  if (!slot)
    slot = standIns.addArgument(standInType, state.fileLoc);
  return slot;
}

LogicalResult OpReader::defineValue(Cursor &cursor, Scope &scope, Value value) {
  if (scope.defined == scope.size)
    return cursor.invalid("value", "the scope defines more than the " + Twine(scope.size) +
                                       " values it declares");
  Value &slot = values[scope.base + scope.defined++];
  if (slot)
    slot.replaceAllUsesWith(value);
  slot = value;
  return success();
}

LogicalResult OpReader::closeScope(Cursor &cursor, Scope &scope) {
  if (scope.defined != scope.size)
    return cursor.invalid("value count", "the scope declares " + Twine(scope.size) +
                                             " values but defines " + Twine(scope.defined));
  values.resize(scope.base);
  return success();
}

LogicalResult OpReader::readTopLevel(Cursor &section) {
  uint64_t numValues = 0, numOps = 0;
  if (failed(section.readVarInt(numValues, "value count")) ||
      failed(admit(section, numValues, 1, "value count")) ||
      failed(section.readCount(numOps, 3, "operation count")))
    return failure();
  Scope scope = openScope(numValues);
  NestingLevel &topLevel =
      levels.emplace_back(NestingLevel{nullptr, 0, &scope, Scope{0}, RegionBlocks{0, 0}});
  topLevel.block = top.get();
  topLevel.opsLeft = numOps;
  if (failed(readNested(section)))
    return failure();
  return closeScope(section, scope);
}

LogicalResult OpReader::readNested(Cursor &cursor) {
  while (!levels.empty()) {
    NestingLevel &level = levels.back();
    if (level.opsLeft == 0) {
      bool more = false;
      if (failed(advance(cursor, level, more)))
        return failure();
      if (!more)
        levels.pop_back();
      continue;
    }
    --level.opsLeft;
    OpRegions regions;
    if (failed(readOp(cursor, level.block, *level.scope, level.blocks, regions)))
      return failure();
    if (!regions.numRegions)
      continue;
    // The top level counts as one: an operation there whose regions hold operations with
    // regions, and so on, may go `kMaxNesting` levels down.
    if (levels.size() > kMaxNesting)
      return state.fail("bytecode: operations are nested deeper than " + Twine(kMaxNesting) +
                        " levels in the operation section");
    NestingLevel &inner = levels.emplace_back(NestingLevel{
        regions.op, regions.numRegions, level.scope, Scope{0}, RegionBlocks{regionBlocks.size()}});
    if (regions.isolated) {
      inner.inner = openScope(regions.isolatedSize);
      inner.scope = &inner.inner;
    }
  }
  return success();
}

LogicalResult OpReader::advance(Cursor &cursor, NestingLevel &level, bool &more) {
  more = true;
  if (level.nextBlock < level.blocks.size) {
    level.block = regionBlocks[level.blocks.base + level.nextBlock++];
    return readBlockHeader(cursor, level);
  }
  // The region is done: its blocks can no longer be successors.
  regionBlocks.resize(level.blocks.base);
  while (level.nextRegion < level.numRegions) {
    uint64_t numBlocks = 0;
    // A block takes at least its argument count and its operation count.
    if (failed(cursor.readVarInt(numBlocks, "block count")) ||
        failed(admit(cursor, numBlocks, 2, "block count")))
      return failure();
    Region &region = level.op->getRegion(unsigned(level.nextRegion++));
    level.blocks = RegionBlocks{regionBlocks.size(), numBlocks};
    level.nextBlock = 0;
    for (uint64_t b = 0; b < numBlocks; ++b) {
      auto *block = new Block();
      region.push_back(block);
      regionBlocks.push_back(block);
    }
    if (numBlocks) {
      level.block = regionBlocks[level.blocks.base + level.nextBlock++];
      return readBlockHeader(cursor, level);
    }
  }
  more = false;
  if (level.op && level.scope == &level.inner)
    return closeScope(cursor, level.inner);
  return success();
}

LogicalResult OpReader::readProperties(Cursor &cursor, const OpNameEntry &entry, Location loc,
                                       PropertyRef &properties) {
  OperationName name(entry.name);
  const uint8_t *begin = nullptr, *end = nullptr;
  if (failed(cursor.readBlob(begin, end, "properties")))
    return failure();
  if (!entry.bytecode)
    return cursor.invalid("properties",
                          "'" + name.getStringRef() + "' does not read a properties entry");
  Cursor blob(state, begin, end, "operation", name.getStringRef());
  propertiesReader.start(blob, loc);
  OperationName::Impl *impl = entry.name;
  size_t size = entry.propertiesSize;
  if (!size) {
    // A class without a record: whatever its hook adds to the state goes with the state.
    OperationState opState(loc, name);
    if (failed(entry.bytecode->readProperties(propertiesReader, opState)) ||
        failed(blob.expectEnd()))
      return failProperties(name);
    return success();
  }
  // The record is built in a buffer of the reader's, which the operation copies from.
  size_t alignment = entry.propertiesAlignment;
  if (propertiesBuffer.size() < size + alignment)
    propertiesBuffer.resize(size + alignment);
  auto address = reinterpret_cast<uintptr_t>(propertiesBuffer.data());
  properties =
      PropertyRef(reinterpret_cast<void *>((address + alignment - 1) / alignment * alignment));
  impl->initProperties(name, properties, PropertyRef());
  if (!propertiesState) {
    propertiesState.emplace(loc, name);
  } else {
    propertiesState->location = loc;
    propertiesState->name = name;
  }
  OperationState &opState = *propertiesState;
  opState.useProperties(*properties.as<char>());
  LogicalResult read = entry.bytecode->readProperties(propertiesReader, opState);
  // Nothing else in the state is used; what a hook may have added goes before the next entry.
  opState.operands.clear();
  opState.types.clear();
  opState.attributes.clear();
  opState.successors.clear();
  opState.regions.clear();
  opState.propertiesAttr = Attribute();
  if (failed(read) || failed(blob.expectEnd())) {
    impl->deleteProperties(properties);
    properties = PropertyRef();
    return failProperties(name);
  }
  return success();
}

LogicalResult OpReader::failProperties(OperationName name) {
  return state.fail("bytecode: the properties of '" + name.getStringRef() +
                    "' in the operation section do not read");
}

LogicalResult OpReader::readOp(Cursor &cursor, Block *block, Scope &scope, RegionBlocks region,
                               OpRegions &regions) {
  const OpNameEntry *entry;
  uint8_t flags = 0;
  Location loc = state.fileLoc;
  if (failed(tables.readOpName(cursor, entry)) ||
      failed(cursor.readByte(flags, "operation flags")) ||
      failed(tables.readLocation(cursor, "operation location", loc)))
    return failure();
  OperationName name(entry->name);
  if ((flags & kPropertiesBlob) && (flags & kPropertiesAttribute))
    return cursor.invalid("operation flags", "two properties entries");
  if ((flags & kIsolated) && !(flags & kHasRegions))
    return cursor.invalid("operation flags", "an isolated scope without regions");

  DictionaryAttr attrs;
  if (flags & kHasAttributes) {
    Attribute attr;
    if (failed(tables.readAttribute(cursor, "attribute dictionary", attr)))
      return failure();
    attrs = dyn_cast<DictionaryAttr>(attr);
    if (!attrs)
      return cursor.invalid("attribute dictionary", "the attribute is not a dictionary");
  }
  uint64_t count = 0;
  resultTypes.clear();
  if (flags & kHasResults) {
    if (failed(cursor.readCount(count, 1, "result count")))
      return failure();
    resultTypes.resize(count);
    for (Type &type : resultTypes)
      if (failed(tables.readType(cursor, "result type", type)))
        return failure();
    settle(count);
  }
  operands.clear();
  if (flags & kHasOperands) {
    if (failed(cursor.readCount(count, 1, "operand count")))
      return failure();
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t index = 0;
      if (failed(cursor.readIndex(index, scope.size, "operand")))
        return failure();
      operands.push_back(getValue(scope, index));
    }
  }
  successors.clear();
  if (flags & kHasSuccessors) {
    if (failed(cursor.readCount(count, 1, "successor count")))
      return failure();
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t index = 0;
      if (failed(cursor.readIndex(index, region.size, "successor")))
        return failure();
      successors.push_back(regionBlocks[region.base + index]);
    }
  }
  PropertyRef properties;
  Attribute propertiesAttr;
  if ((flags & kPropertiesBlob) && failed(readProperties(cursor, *entry, loc, properties)))
    return failure();
  if ((flags & kPropertiesAttribute) &&
      failed(tables.readAttribute(cursor, "properties attribute", propertiesAttr)))
    return failure();
  uint64_t numRegions = 0, isolatedSize = 0;
  if ((flags & kHasRegions) && failed(cursor.readCount(numRegions, 1, "region count")))
    return failure();
  if ((flags & kIsolated) && (failed(cursor.readVarInt(isolatedSize, "isolated value count")) ||
                              failed(admit(cursor, isolatedSize, 1, "isolated value count"))))
    return failure();

  // Inherent names in the dictionary go to the record, as in every creation.
  bool distribute = attrs && name.isRegistered() && !name.getAttributeNames().empty();
  if (distribute)
    createAttrs.assign(attrs.getValue());
  Operation *op = Operation::create(loc, name, resultTypes, operands, std::move(createAttrs),
                                    properties, successors, unsigned(numRegions));
  createAttrs.clear();
  if (properties)
    entry->name->deleteProperties(properties);
  if (attrs && !distribute)
    op->setDiscardableAttrs(attrs);
  block->push_back(op);

  if (propertiesAttr) {
    auto emitError = [&]() { return state.emitErrorAt(loc); };
    if (failed(op->setPropertiesFromAttribute(propertiesAttr, emitError)))
      return state.fail("bytecode: the properties of '" + name.getStringRef() +
                        "' in the operation section do not convert");
  }
  for (OpResult result : op->getResults())
    if (failed(defineValue(cursor, scope, result)))
      return failure();
  regions = OpRegions{op, numRegions, bool(flags & kIsolated), isolatedSize};
  return success();
}

LogicalResult OpReader::readBlockHeader(Cursor &cursor, NestingLevel &level) {
  settle(2);
  Block *block = level.block;
  uint64_t numArgs = 0;
  if (failed(cursor.readCount(numArgs, 2, "block argument count")))
    return failure();
  for (uint64_t i = 0; i < numArgs; ++i) {
    Type type;
    Location loc = state.fileLoc;
    if (failed(tables.readType(cursor, "block argument type", type)) ||
        failed(tables.readLocation(cursor, "block argument location", loc)) ||
        failed(defineValue(cursor, *level.scope, block->addArgument(type, loc))))
      return failure();
    settle(1);
  }
  // An operation takes at least its name, flags and location.
  return cursor.readCount(level.opsLeft, 3, "operation count");
}

// ----- The file --------------------------------------------------------------------------------

bool norq::isBytecode(StringRef buffer) {
  // The size is compared first, so that a buffer shorter than the magic number is not read past
  // its end.
  return buffer.size() >= kMagicSize && std::memcmp(buffer.data(), kMagic, kMagicSize) == 0;
}

// In the order of the section ids. The names also label the cursors and appear in diagnostics.
static constexpr const char *kSectionNames[kNumSections] = {"string",    "name",     "type",
                                                            "attribute", "location", "operation"};

/// Reads the header and every section; the operations end up in `ops`.
static LogicalResult readFile(ReadState &state, Tables &tables, OpReader &ops, StringRef buffer) {
  auto *begin = reinterpret_cast<const uint8_t *>(buffer.data());
  Cursor file(state, begin, begin + buffer.size(), "header");
  const uint8_t *magic = nullptr;
  uint64_t version = 0;
  // Tested before anything is read, so that a buffer of another kind gets this message and not one
  // about missing bytes.
  if (!isBytecode(buffer))
    return state.fail("bytecode: the buffer does not start with the bytecode magic number");
  if (failed(file.readBytes(kMagicSize, magic, "magic number")) ||
      failed(file.readVarInt(version, "version")))
    return failure();
  if (version != kVersion)
    return state.fail("bytecode: version " + Twine(version) +
                      " is not supported (this reader reads version " + Twine(kVersion) + ")");
  // Every section must be present, in the order of its id. The operations come last because readOp
  // looks up names, types, attributes and locations in the tables filled before.
  for (unsigned id = 0; id < kNumSections; ++id) {
    uint8_t foundId = 0;
    uint64_t length = 0;
    if (failed(file.readByte(foundId, "section id")))
      return failure();
    if (foundId != id)
      return state.fail("bytecode: expected the " + Twine(kSectionNames[id]) +
                        " section but found section id " + Twine(unsigned(foundId)));
    if (failed(file.readVarInt(length, "section length")))
      return failure();
    // A section cut short is read as far as it goes, so that the diagnostic names the field
    // where the data ends.
    size_t present = size_t(std::min<uint64_t>(length, file.remaining()));
    const uint8_t *payload = nullptr;
    (void)file.readBytes(present, payload, "section");
    Cursor section(state, payload, payload + present, kSectionNames[id]);
    if (present < length)
      section.setCutShort();
    // Stays a failure for an id that no case handles.
    LogicalResult result = failure();
    switch (Section(id)) {
    case Section::Strings:
      result = tables.readStrings(section);
      break;
    case Section::Names:
      result = tables.readNames(section);
      break;
    case Section::Types:
      result = tables.readTypes(section);
      break;
    case Section::Attributes:
      result = tables.readAttributes(section);
      break;
    case Section::Locations:
      result = tables.readLocations(section);
      break;
    case Section::Operations:
      result = ops.readTopLevel(section);
      break;
    }
    if (failed(result) || failed(section.expectEnd()))
      return failure();
    // Reached when the contents are complete although the declared length is not, for instance 10
    // bytes declared, 7 present and all 7 used. Such a file is refused all the same.
    if (present < length)
      return state.fail("bytecode: truncated " + Twine(kSectionNames[id]) +
                        " section: " + Twine(length) + " bytes declared, " +
                        Twine(uint64_t(present)) + " present");
  }
  // Bytes after the last section are an error.
  return file.expectEnd();
}

// Returns null on failure. Whatever had been read by then still belongs to `ops` and is destroyed
// with it.
OwningOpRef<ModuleOp> norq::readBytecode(StringRef buffer, NORQContext *context,
                                         const ParserConfig &config) {
  StringRef bufferName = config.bufferName.empty() ? StringRef("<stdin>") : config.bufferName;
  Location fileLoc = FileLineColLoc::get(context, bufferName, 0, 0);
  ReadState state(context, fileLoc);
  Tables tables(state);
  OpReader ops(state, tables);
  if (failed(readFile(state, tables, ops, buffer)))
    return nullptr;

  Block *top = ops.getTopLevel();
  ModuleOp module;
  // A lone module is returned as it is, when it has the body that a module's users expect
  // (even unverified); anything else is wrapped.
  Operation *first = top->empty() ? nullptr : &top->front();
  // First and last being the same operation means that there is exactly one.
  if (first && first == &top->back() && isa<ModuleOp>(first) && first->getNumRegions() == 1 &&
      first->getRegion(0).hasOneBlock()) {
    module = cast<ModuleOp>(first);
    // Unlinks the module without destroying it; left in the block, it would be destroyed together
    // with `ops`.
    module->remove();
  } else {
    module = ModuleOp::create(fileLoc);
    // Taking the front each time and adding it at the end keeps the order of the operations.
    while (!top->empty())
      top->front().moveBefore(module.getBody(), module.getBody()->end());
  }
  // Ownership is taken before verification, so a module that fails it is destroyed on return.
  OwningOpRef<ModuleOp> result(module);
  if (config.verifyAfterParse && failed(verify(module)))
    return nullptr;
  return result;
}

void norq::registerBytecodeSupport() { registerBytecodeReader(isBytecode, readBytecode); }

// Each input gets a context of its own, so no state carries over between runs. Unregistered
// dialects are allowed so that unknown operation names do not end the reading early.
int norq::readBytecodeForFuzzing(const uint8_t *data, size_t size) {
  NORQContext context;
  context.allowUnregisteredDialects();
  // Returning success marks a diagnostic as handled, so malformed input prints nothing.
  ScopedDiagnosticHandler silence(&context, [](Diagnostic &) { return success(); });
  ParserConfig config;
  // Declared after the context and so destroyed before it, as the IR refers to data the context
  // owns.
  OwningOpRef<ModuleOp> module =
      readBytecode(StringRef(reinterpret_cast<const char *>(data), size), &context, config);
  return 0;
}
