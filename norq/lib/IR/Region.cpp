// Regions: ownership of blocks, ancestry, bodies taken and cloned.
#include "norq/IR/Region.h"
#include "norq/IR/IRMapping.h"

using namespace norq;

// Manages the blocks a region owns and its place in the nesting of operations. The ancestry
// queries climb parent links one level at a time until they meet this region or run out. Bodies
// change hands by relinking blocks, or are copied through an IRMapping that ends up holding the
// pairs of old and new blocks and values. References are dropped before blocks are destroyed, so
// the order of destruction does not matter.
Region::~Region() {
  // Blocks may refer to each other's values and to each other as successors.
  dropAllReferences();
  blocks.clear();
}

Region *Region::getParentRegion() const {
  return container ? container->getParentRegion() : nullptr;
}
NORQContext *Region::getContext() const { return container->getContext(); }
unsigned Region::getRegionNumber() const {
  // Offset of this region in its container's contiguous array of regions, so a container is
  // required.
  return unsigned(this - container->getRegions().data());
}
// The climb starts at `other` itself, so a region counts as its own ancestor; a null `other` gives
// false.
bool Region::isAncestor(Region *other) const {
  for (; other; other = other->getParentRegion())
    if (other == this)
      return true;
  return false;
}
Operation *Region::findAncestorOpInRegion(Operation &op) const {
  for (Operation *current = &op; current; current = current->getParentOp())
    if (current->getParentRegion() == this)
      return current;
  return nullptr;
}
Block *Region::findAncestorBlockInRegion(Block &block) const {
  for (Block *current = &block; current;) {
    if (current->getParent() == this)
      return current;
    Operation *parentOp = current->getParentOp();
    current = parentOp ? parentOp->getBlock() : nullptr;
  }
  return nullptr;
}

Block &Region::emplaceBlock() {
  push_back(new Block());
  return back();
}

void Region::takeBody(Region &other) {
  dropAllReferences();
  blocks.clear();
  // Relinks the blocks of `other` without cloning them and leaves it empty; the old blocks must be
  // gone by now.
  blocks.splice(blocks.end(), other.blocks);
}

void Region::dropAllReferences() {
  for (Block &block : *this)
    block.dropAllReferences();
}

void Region::cloneInto(Region *dest, Region::iterator position, IRMapping &mapper) {
  if (empty())
    return;
  // First the blocks and their arguments, so that successors and uses of later blocks map.
  SmallVector<Block *, 4> newBlocks;
  for (Block &block : *this) {
    Block *newBlock = new Block();
    mapper.map(&block, newBlock);
    for (BlockArgument arg : block.getArguments())
      mapper.map(arg, newBlock->addArgument(arg.getType(), arg.getLoc()));
    dest->getBlocks().insert(position, newBlock);
    newBlocks.push_back(newBlock);
  }
  unsigned i = 0;
  for (Block &block : *this) {
    Block *newBlock = newBlocks[i++];
    for (Operation &op : block)
      newBlock->push_back(op.clone(mapper));
  }
  // Values defined in later blocks were unknown when their users were cloned.
  for (Block *newBlock : newBlocks)
    newBlock->walk([&](Operation *op) {
      // An operand with no entry in the mapper, such as a value defined outside the cloned region,
      // keeps what it has.
      for (OpOperand &operand : op->getOpOperands())
        if (Value mapped = mapper.lookupOrNull(operand.get()))
          operand.set(mapped);
    });
}

WalkResult Region::walk(function_ref<WalkResult(Operation *)> callback, WalkOrder order) {
  for (Block &block : *this)
    if (block.walk(callback, order).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}
void Region::walk(function_ref<void(Operation *)> callback, WalkOrder order) {
  for (Block &block : *this)
    block.walk(callback, order);
}
