// Writing operations as bytecode. The values of a scope (the written operation's, or an
// isolated operation's regions) are numbered in definition order: while the scope is written
// when every use follows its definition, else by a walk before it is (see `numberOnWrite`).
// The operations are written while the tables fill up, a scope's numbers are dropped once it
// is written, and the sections are written behind the header at the end. The walks recurse
// once per nesting level of regions, which is capped.
#include "Writer.h"

#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/IR/OpTraits.h"
#include "norq/IR/Region.h"

using namespace norq;
using namespace norq::bytecode;

namespace {
/// Writes a properties record into the writer's properties buffer.
class PropertiesWriter final : public DialectBytecodeWriter {
public:
  PropertiesWriter(Writer &writer, ByteBuffer &out) : writer(writer), out(out) {}

  void writeAttribute(Attribute attr) override { writeOptionalAttribute(attr); }
  void writeOptionalAttribute(Attribute attr) override {
    out.writeNullableIndex(attr ? std::optional(writer.getAttrIndex(attr)) : std::nullopt);
  }
  void writeType(Type type) override {
    out.writeNullableIndex(type ? std::optional(writer.getTypeIndex(type)) : std::nullopt);
  }
  void writeVarInt(uint64_t value) override { out.writeVarInt(value); }
  void writeSignedVarInt(int64_t value) override { out.writeSignedVarInt(value); }
  void writeOwnedString(StringRef text) override { out.writeVarInt(writer.getStringIndex(text)); }

private:
  Writer &writer;
  ByteBuffer &out;
};
} // namespace

namespace {
/// The operations' buffer of the thread's last write, kept unless it grew past this size.
/// Writing a large module again then neither regrows the buffer, copying it each time, nor
/// has the system supply and clear fresh pages for it.
constexpr size_t kMaxKeptOpsBytes = size_t(64) << 20;
thread_local ByteBuffer keptOpsBuffer;
} // namespace

Writer::Writer(Operation *root) : root(root) {
  ops.swapStorage(keptOpsBuffer);
  ops.clear();
}

Writer::~Writer() {
  if (ops.capacity() > kMaxKeptOpsBytes)
    return;
  ops.clear();
  ops.swapStorage(keptOpsBuffer);
}

static bool isIsolated(Operation *op) { return op->hasTrait<OpTrait::IsIsolatedFromAbove>(); }

static InFlightDiagnostic emitTooDeep(Operation *op, const char *what = "operations",
                                      unsigned limit = kMaxNesting) {
  return op->emitError() << "bytecode: " << what << " are nested deeper than " << limit
                         << " levels";
}

// ----- Numbering -------------------------------------------------------------------------------

std::optional<unsigned> ScopeNumbers::lookupOlder(Value value, unsigned recent) {
  for (; olderMapped < recent; ++olderMapped)
    older.try_emplace(Value(defined[olderMapped]), olderMapped);
  auto it = older.find(value);
  if (it == older.end())
    return std::nullopt;
  return it->second;
}

LogicalResult Writer::numberOp(Operation *op, ScopeNumbers &numbers, unsigned depth) {
  for (OpResult result : op->getResults())
    numbers.define(result);
  if (op->getNumRegions() == 0)
    return success();
  if (depth >= kMaxNesting)
    return emitTooDeep(op);
  // An isolated operation's values are numbered when it is written (see writeOp).
  if (!isIsolated(op))
    return numberRegions(op, numbers, depth + 1);
  return success();
}

LogicalResult Writer::numberRegions(Operation *op, ScopeNumbers &numbers, unsigned depth) {
  for (Region &region : op->getRegions()) {
    unsigned position = 0;
    for (Block &block : region) {
      numbers.blocks[&block] = position++;
      for (BlockArgument arg : block.getArguments())
        numbers.define(arg);
      for (Operation &nested : block)
        if (failed(numberOp(&nested, numbers, depth)))
          return failure();
    }
  }
  return success();
}

// ----- Operations ------------------------------------------------------------------------------

LogicalResult Writer::writeOperands(Operation *op, const WriteScope &scope) {
  MutableArrayRef<OpOperand> uses = op->getOpOperands();
  ops.writeVarInt(uses.size());
  for (unsigned i = 0, e = unsigned(uses.size()); i < e; ++i) {
    Value operand = uses[i].get();
    if (!operand)
      return op->emitError() << "bytecode: operand #" << i << " is null";
    if (std::optional<unsigned> number = scope.numbers.lookup(operand)) {
      ops.writeVarInt(*number);
      continue;
    }
    for (unsigned outer = 0; outer < scope.depth; ++outer)
      if (scopes[outer].lookup(operand))
        return op->emitError() << "bytecode: operand #" << i
                               << " is defined outside its isolated-from-above scope";
    if (numberOnWrite) {
      forwardReference = true;
      return failure();
    }
    return op->emitError() << "bytecode: operand #" << i
                           << " is not defined inside the operation being written";
  }
  return success();
}

LogicalResult Writer::writeSuccessors(Operation *op, const WriteScope &scope) {
  ops.writeVarInt(op->getNumSuccessors());
  Region *region = op->getBlock() ? op->getBlock()->getParent() : nullptr;
  for (unsigned i = 0, e = op->getNumSuccessors(); i < e; ++i) {
    Block *successor = op->getSuccessor(i);
    const DenseMap<Block *, unsigned> &blocks = scope.numbers.blocks;
    auto it = successor ? blocks.find(successor) : blocks.end();
    if (it == blocks.end() || !region || successor->getParent() != region)
      return op->emitError() << "bytecode: successor #" << i
                             << " is not a block of the operation's region";
    ops.writeVarInt(it->second);
  }
  return success();
}

void Writer::writeProperties(Operation *op, const WrittenOpName &name, uint8_t &flags,
                             unsigned &propertiesAttr) {
  if (const auto *concept_ = name.properties) {
    properties.clear();
    PropertiesWriter propertiesWriter(*this, properties);
    concept_->writeProperties(op, propertiesWriter);
    flags |= kPropertiesBlob;
    return;
  }
  if (!name.hasProperties)
    return;
  if (Attribute attr = op->getPropertiesAsAttribute()) {
    propertiesAttr = getAttrIndex(attr);
    flags |= kPropertiesAttribute;
  }
}

LogicalResult Writer::writeOp(Operation *op, WriteScope &scope, unsigned depth) {
  if (scope.numberOnWrite)
    for (OpResult result : op->getResults())
      scope.numbers.define(result);
  if (op->getNumRegions() && depth >= kMaxNesting)
    return emitTooDeep(op);
  // Everything the header refers to is interned first, so that interning (which may print a
  // dialect type) never interleaves with the bytes of the operation.
  // A copy: interning below may add names and move the vector's entries.
  WrittenOpName name = getOpName(op->getName());
  unsigned location = getLocIndex(op->getLoc());
  uint8_t flags = 0;
  unsigned attrs = 0;
  if (DictionaryAttr dict = op->getDiscardableAttrDictionary(); dict && !dict.empty()) {
    attrs = getAttrIndex(dict);
    flags |= kHasAttributes;
  }
  unsigned propertiesAttr = 0;
  writeProperties(op, name, flags, propertiesAttr);
  if (op->getNumResults())
    flags |= kHasResults;
  if (op->getNumOperands())
    flags |= kHasOperands;
  if (op->getNumSuccessors())
    flags |= kHasSuccessors;
  bool isolated = false;
  if (op->getNumRegions()) {
    flags |= kHasRegions;
    isolated = name.isolated;
    if (isolated)
      flags |= kIsolated;
  }

  uint8_t *header = ops.reserve(4 * ByteBuffer::kMaxVarIntSize + 1), *end = header;
  end += ByteBuffer::encodeVarInt(name.index, end);
  *end++ = flags;
  end += ByteBuffer::encodeVarInt(location, end);
  if (flags & kHasAttributes)
    end += ByteBuffer::encodeVarInt(attrs, end);
  if (flags & kHasResults)
    end += ByteBuffer::encodeVarInt(op->getNumResults(), end);
  ops.advance(size_t(end - header));
  if (flags & kHasResults) {
    for (unsigned i = 0, e = op->getNumResults(); i < e; ++i) {
      Type type = op->getResult(i).getType();
      if (!type)
        return op->emitError() << "bytecode: result #" << i << " has no type";
      ops.writeVarInt(getTypeIndex(type));
    }
  }
  // Everything is interned by now; a failed entry fails the write before an operand can ask
  // for a second attempt, which would find the failed entry's parents in the tables.
  if (tableTooDeep)
    return emitTooDeep(op, tableTooDeep, kMaxTableNesting);
  if ((flags & kHasOperands) && failed(writeOperands(op, scope)))
    return failure();
  if ((flags & kHasSuccessors) && failed(writeSuccessors(op, scope)))
    return failure();
  if (flags & kPropertiesBlob)
    ops.writeBlob(properties);
  if (flags & kPropertiesAttribute)
    ops.writeVarInt(propertiesAttr);
  if (!(flags & kHasRegions))
    return success();

  ops.writeVarInt(op->getNumRegions());
  if (!isolated)
    return writeRegions(op, scope, depth);
  unsigned innerDepth = scope.depth + 1;
  if (scopes.size() <= innerDepth)
    scopes.emplace_back();
  WriteScope inner{scopes[innerDepth], innerDepth, numberOnWrite};
  size_t countPosition = ops.size();
  if (!numberOnWrite && failed(numberRegions(op, inner.numbers, depth + 1)))
    return failure();
  if (failed(writeRegions(op, inner, depth)))
    return failure();
  // The reader sizes the scope's value table before it reads the regions.
  ops.insertVarInt(countPosition, inner.numbers.getNumValues());
  inner.numbers.clear();
  return success();
}

LogicalResult Writer::writeRegions(Operation *op, WriteScope &scope, unsigned depth) {
  for (Region &region : op->getRegions()) {
    ops.writeVarInt(region.getNumBlocks());
    if (scope.numberOnWrite) {
      unsigned position = 0;
      for (Block &block : region)
        scope.numbers.blocks[&block] = position++;
    }
    for (Block &block : region)
      if (failed(writeBlock(block, scope, depth + 1)))
        return failure();
  }
  return success();
}

LogicalResult Writer::writeBlock(Block &block, WriteScope &scope, unsigned depth) {
  ops.writeVarInt(block.getNumArguments());
  for (BlockArgument arg : block.getArguments()) {
    if (scope.numberOnWrite)
      scope.numbers.define(arg);
    if (!arg.getType())
      return block.getParentOp()->emitError() << "bytecode: a block argument has no type";
    ops.writeVarInt(getTypeIndex(arg.getType()));
    ops.writeVarInt(getLocIndex(arg.getLoc()));
  }
  ops.writeVarInt(block.getOperations().size());
  for (Operation &op : block)
    if (failed(writeOp(&op, scope, depth)))
      return failure();
  return success();
}

// ----- The file --------------------------------------------------------------------------------

/// A section: its id, its length, then `parts` in order, each written as it stands.
static void writeSection(raw_ostream &os, Section id,
                         std::initializer_list<const ByteBuffer *> parts) {
  size_t length = 0;
  for (const ByteBuffer *part : parts)
    length += part->size();
  ByteBuffer header;
  header.writeByte(uint8_t(id));
  header.writeVarInt(length);
  os.write(reinterpret_cast<const char *>(header.data()), header.size());
  for (const ByteBuffer *part : parts)
    os.write(reinterpret_cast<const char *>(part->data()), part->size());
}

static ByteBuffer encodeCount(uint64_t count) {
  ByteBuffer encoded;
  encoded.writeVarInt(count);
  return encoded;
}

static void writeTable(raw_ostream &os, Section id, const EntryTable &table) {
  ByteBuffer count = encodeCount(table.count);
  writeSection(os, id, {&count, &table.entries});
}

LogicalResult Writer::writeRoot() {
  // The written operation is the one operation of the top-level scope, numbered by a walk: its
  // value count comes first.
  if (scopes.empty())
    scopes.emplace_back();
  WriteScope rootScope{scopes[0], 0};
  if (failed(numberOp(root, rootScope.numbers, 0)))
    return failure();
  ops.writeVarInt(rootScope.numbers.getNumValues());
  ops.writeVarInt(1);
  return writeOp(root, rootScope, 0);
}

LogicalResult Writer::write(raw_ostream &os) {
  if (failed(writeRoot())) {
    if (!forwardReference)
      return failure();
    // The tables keep what the first attempt interned: the second one needs it in the same
    // order, as it writes the same operations first.
    ops.clear();
    for (ScopeNumbers &numbers : scopes)
      numbers.clear();
    numberOnWrite = forwardReference = false;
    if (failed(writeRoot()))
      return failure();
  }

  ByteBuffer header;
  header.writeBytes(kMagic, kMagicSize);
  header.writeVarInt(kVersion);
  os.write(reinterpret_cast<const char *>(header.data()), header.size());

  ByteBuffer stringCount = encodeCount(numStrings);
  writeSection(os, Section::Strings, {&stringCount, &strings});
  ByteBuffer dialectCount = encodeCount(dialectIndices.size());
  ByteBuffer opNameCount = encodeCount(opNameIndices.size());
  writeSection(os, Section::Names, {&dialectCount, &dialects, &opNameCount, &opNames});

  writeTable(os, Section::Types, types);
  writeTable(os, Section::Attributes, attributes);
  writeTable(os, Section::Locations, locations);
  writeSection(os, Section::Operations, {&ops});
  return success();
}

LogicalResult norq::writeBytecodeToStream(Operation *op, raw_ostream &os) {
  Writer writer(op);
  return writer.write(os);
}
