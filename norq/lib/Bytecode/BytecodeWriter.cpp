// Writing operations as bytecode. Before a scope (the written operation's, or an isolated
// operation's regions) is written, a walk numbers its values in definition order (so that a
// use may precede its definition, as in graph regions and in blocks listed before the blocks
// that dominate them); then its operations are written while the tables fill up, and its
// numbers are dropped; the sections are written behind the header at the end. The walks
// recurse once per nesting level of regions, which is capped.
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

static bool isIsolated(Operation *op) { return op->hasTrait<OpTrait::IsIsolatedFromAbove>(); }

static InFlightDiagnostic emitTooDeep(Operation *op) {
  return op->emitError() << "bytecode: operations are nested deeper than " << kMaxNesting
                         << " levels";
}

// ----- Numbering -------------------------------------------------------------------------------

LogicalResult Writer::numberOp(Operation *op, unsigned scope, unsigned &counter, unsigned depth) {
  for (OpResult result : op->getResults())
    values[result] = (uint64_t(scope) << 32) | counter++;
  if (op->getNumRegions() == 0)
    return success();
  if (depth >= kMaxNesting)
    return emitTooDeep(op);
  // An isolated operation's values are numbered when it is written (see writeOp).
  if (!isIsolated(op))
    return numberRegions(op, scope, counter, depth + 1);
  return success();
}

void Writer::forgetScope(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region) {
      blocks.erase(&block);
      for (BlockArgument arg : block.getArguments())
        values.erase(arg);
      for (Operation &nested : block) {
        for (OpResult result : nested.getResults())
          values.erase(result);
        // Nested isolated operations forgot their own scopes when they were written.
        if (nested.getNumRegions() && !isIsolated(&nested))
          forgetScope(&nested);
      }
    }
}

LogicalResult Writer::numberRegions(Operation *op, unsigned scope, unsigned &counter,
                                    unsigned depth) {
  for (Region &region : op->getRegions()) {
    unsigned position = 0;
    for (Block &block : region) {
      blocks[&block] = position++;
      for (BlockArgument arg : block.getArguments())
        values[arg] = (uint64_t(scope) << 32) | counter++;
      for (Operation &nested : block)
        if (failed(numberOp(&nested, scope, counter, depth)))
          return failure();
    }
  }
  return success();
}

// ----- Operations ------------------------------------------------------------------------------

LogicalResult Writer::writeOperands(Operation *op, unsigned scope) {
  ops.writeVarInt(op->getNumOperands());
  for (unsigned i = 0, e = op->getNumOperands(); i < e; ++i) {
    Value operand = op->getOperand(i);
    if (!operand)
      return op->emitError() << "bytecode: operand #" << i << " is null";
    auto it = values.find(operand);
    if (it == values.end())
      return op->emitError() << "bytecode: operand #" << i
                             << " is not defined inside the operation being written";
    if (unsigned(it->second >> 32) != scope)
      return op->emitError() << "bytecode: operand #" << i
                             << " is defined outside its isolated-from-above scope";
    ops.writeVarInt(uint32_t(it->second));
  }
  return success();
}

LogicalResult Writer::writeSuccessors(Operation *op) {
  ops.writeVarInt(op->getNumSuccessors());
  Region *region = op->getBlock() ? op->getBlock()->getParent() : nullptr;
  for (unsigned i = 0, e = op->getNumSuccessors(); i < e; ++i) {
    Block *successor = op->getSuccessor(i);
    auto it = successor ? blocks.find(successor) : blocks.end();
    if (it == blocks.end() || !region || successor->getParent() != region)
      return op->emitError() << "bytecode: successor #" << i
                             << " is not a block of the operation's region";
    ops.writeVarInt(it->second);
  }
  return success();
}

void Writer::writeProperties(Operation *op, uint8_t &flags, unsigned &propertiesAttr) {
  if (const auto *concept_ = BytecodeOpInterface::getConceptFor(op->getName())) {
    properties.clear();
    PropertiesWriter propertiesWriter(*this, properties);
    concept_->writeProperties(op, propertiesWriter);
    flags |= kPropertiesBlob;
    return;
  }
  if (Attribute attr = op->getPropertiesAsAttribute()) {
    propertiesAttr = getAttrIndex(attr);
    flags |= kPropertiesAttribute;
  }
}

LogicalResult Writer::writeOp(Operation *op, unsigned scope, unsigned depth) {
  // Everything the header refers to is interned first, so that interning (which may print a
  // dialect type) never interleaves with the bytes of the operation.
  unsigned name = getOpNameIndex(op->getName());
  unsigned location = getLocIndex(op->getLoc());
  uint8_t flags = 0;
  unsigned attrs = 0;
  if (DictionaryAttr dict = op->getDiscardableAttrDictionary(); dict && !dict.empty()) {
    attrs = getAttrIndex(dict);
    flags |= kHasAttributes;
  }
  unsigned propertiesAttr = 0;
  writeProperties(op, flags, propertiesAttr);
  if (op->getNumResults())
    flags |= kHasResults;
  if (op->getNumOperands())
    flags |= kHasOperands;
  if (op->getNumSuccessors())
    flags |= kHasSuccessors;
  bool isolated = false;
  if (op->getNumRegions()) {
    flags |= kHasRegions;
    isolated = isIsolated(op);
    if (isolated)
      flags |= kIsolated;
  }

  ops.writeVarInt(name);
  ops.writeByte(flags);
  ops.writeVarInt(location);
  if (flags & kHasAttributes)
    ops.writeVarInt(attrs);
  if (flags & kHasResults) {
    ops.writeVarInt(op->getNumResults());
    for (unsigned i = 0, e = op->getNumResults(); i < e; ++i) {
      Type type = op->getResult(i).getType();
      if (!type)
        return op->emitError() << "bytecode: result #" << i << " has no type";
      ops.writeVarInt(getTypeIndex(type));
    }
  }
  if ((flags & kHasOperands) && failed(writeOperands(op, scope)))
    return failure();
  if ((flags & kHasSuccessors) && failed(writeSuccessors(op)))
    return failure();
  if (flags & kPropertiesBlob)
    ops.writeBlob(properties);
  if (flags & kPropertiesAttribute)
    ops.writeVarInt(propertiesAttr);
  if (tableTooDeep)
    return emitTooDeep(op);
  if (!(flags & kHasRegions))
    return success();

  ops.writeVarInt(op->getNumRegions());
  unsigned innerScope = scope;
  if (isolated) {
    if (depth >= kMaxNesting)
      return emitTooDeep(op);
    innerScope = ++numScopes;
    unsigned size = 0;
    if (failed(numberRegions(op, innerScope, size, depth + 1)))
      return failure();
    ops.writeVarInt(size);
  }
  for (Region &region : op->getRegions()) {
    ops.writeVarInt(region.getNumBlocks());
    for (Block &block : region)
      if (failed(writeBlock(block, innerScope, depth + 1)))
        return failure();
  }
  if (isolated)
    forgetScope(op);
  return success();
}

LogicalResult Writer::writeBlock(Block &block, unsigned scope, unsigned depth) {
  ops.writeVarInt(block.getNumArguments());
  for (BlockArgument arg : block.getArguments()) {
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

static void writeSection(raw_ostream &os, Section id, const ByteBuffer &payload) {
  ByteBuffer header;
  header.writeByte(uint8_t(id));
  header.writeVarInt(payload.size());
  os.write(reinterpret_cast<const char *>(header.data()), header.size());
  os.write(reinterpret_cast<const char *>(payload.data()), payload.size());
}

static void writeTable(raw_ostream &os, Section id, const EntryTable &table) {
  ByteBuffer payload;
  payload.writeVarInt(table.count);
  payload.writeBytes(table.entries.data(), table.entries.size());
  writeSection(os, id, payload);
}

LogicalResult Writer::write(raw_ostream &os) {
  // The written operation is the one operation of the top-level scope (scope 0).
  unsigned rootValues = 0;
  if (failed(numberOp(root, 0, rootValues, 0)))
    return failure();
  ops.writeVarInt(rootValues);
  ops.writeVarInt(1);
  if (failed(writeOp(root, 0, 0)))
    return failure();

  ByteBuffer header;
  header.writeBytes(kMagic, kMagicSize);
  header.writeVarInt(kVersion);
  os.write(reinterpret_cast<const char *>(header.data()), header.size());

  ByteBuffer stringSection;
  stringSection.writeVarInt(numStrings);
  stringSection.writeBytes(strings.data(), strings.size());
  writeSection(os, Section::Strings, stringSection);

  ByteBuffer names;
  names.writeVarInt(dialectIndices.size());
  names.writeBytes(dialects.data(), dialects.size());
  names.writeVarInt(opNameIndices.size());
  names.writeBytes(opNames.data(), opNames.size());
  writeSection(os, Section::Names, names);

  writeTable(os, Section::Types, types);
  writeTable(os, Section::Attributes, attributes);
  writeTable(os, Section::Locations, locations);
  writeSection(os, Section::Operations, ops);
  return success();
}

LogicalResult norq::writeBytecodeToStream(Operation *op, raw_ostream &os) {
  Writer writer(op);
  return writer.write(os);
}
