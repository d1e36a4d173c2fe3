// Blocks: arguments, operation lists, splitting, successors and predecessors.
#include "norq/IR/Block.h"
#include "norq/IR/OpDefinition.h"
#include "norq/IR/OpTraits.h"
#include "norq/IR/Region.h"

#include <limits>

using namespace norq;

// Keeps blocks consistent while they and their operations are linked, moved, split and destroyed.
// The list traits set the parent pointers on insertion and clear them on removal, and keep the
// cached operation order valid where that is cheap. Successor operands are threaded into a list
// that starts in the block they name, and predecessor queries walk that list, so control-flow
// edges need no separate table.
void Operation::ListTraits::added(IntrusiveList<Operation> &list, Operation *op) {
  auto *block = static_cast<Block *>(list.getOwner());
  op->block = block;
  // Appending keeps a valid order valid (parsing and building append), anything else
  // invalidates it until it is needed.
  if (block->isOpOrderValid() && !op->getNextNode()) {
    Operation *prev = op->getPrevNode();
    // At the largest unsigned value the next index would wrap to 0 and sort the new operation
    // first, so the order is invalidated instead. Otherwise, appending after index 6 gives 7, and
    // the first operation of an empty block gets 0.
    if (!prev || prev->orderIndex != std::numeric_limits<unsigned>::max()) {
      op->orderIndex = prev ? prev->orderIndex + 1 : 0;
      return;
    }
  }
  block->invalidateOpOrder();
}
// The order flag is left alone: taking the middle one out of 0, 1, 2 leaves 0, 2, which still
// increases.
void Operation::ListTraits::removed(IntrusiveList<Operation> &, Operation *op) {
  op->block = nullptr;
}

void Block::ListTraits::added(IntrusiveList<Block> &list, Block *block) {
  block->parent = static_cast<Region *>(list.getOwner());
}
void Block::ListTraits::removed(IntrusiveList<Block> &, Block *block) { block->parent = nullptr; }

Block::~Block() {
  assert(!parent && "destroying a block that is still in a region");
  // Operations may use values of later operations in other blocks of the region, so the
  // region drops references before destroying blocks; here the block's own operations may
  // still use each other and its arguments.
  dropAllReferences();
  operations.clear();
  // The block owns the argument objects that insertArgument allocates. They are freed last, when
  // the operations that could refer to them are gone.
  for (BlockArgument arg : arguments)
    delete arg.getArgImpl();
}

Operation *Block::getParentOp() const { return parent ? parent->getParentOp() : nullptr; }
bool Block::isEntryBlock() const { return parent && &parent->front() == this; }
void Block::erase() {
  assert(parent && "erasing a detached block");
  parent->getBlocks().erase(Region::iterator(this));
}
// Both blocks must be in a region, which may be two different ones, and other must not be this
// block: the removal clears parent, and other's parent is read after it.
void Block::moveBefore(Block *other) {
  Region *from = parent;
  from->getBlocks().remove(this);
  other->getParent()->getBlocks().insert(Region::iterator(other), this);
}

SmallVector<Type, 4> Block::getArgumentTypes() const {
  SmallVector<Type, 4> types;
  for (BlockArgument arg : arguments)
    types.push_back(arg.getType());
  return types;
}
BlockArgument Block::addArgument(Type type, Location loc) {
  return insertArgument(getNumArguments(), type, loc);
}
void Block::addArguments(TypeRange types, ArrayRef<Location> locs) {
  assert(types.size() == locs.size() && "one location per argument");
  for (size_t i = 0; i < types.size(); ++i)
    addArgument(types[i], locs[i]);
}
// Inserts at index, which may equal the number of arguments, and renumbers those behind it. With
// three arguments, inserting at 1 turns the old 1 and 2 into 2 and 3.
BlockArgument Block::insertArgument(unsigned index, Type type, Location loc) {
  auto *impl = new detail::BlockArgumentImpl(type, this, index, loc);
  arguments.insert(arguments.begin() + index, BlockArgument(impl));
  for (unsigned i = index + 1; i < arguments.size(); ++i)
    arguments[i].getArgImpl()->setIndex(i);
  return arguments[index];
}
void Block::eraseArgument(unsigned index) { eraseArguments(index, 1); }
// Every argument in the range must be unused, since its object is deleted here. Erasing two from
// position 1 of five leaves the old 3 and 4 with indices 1 and 2.
void Block::eraseArguments(unsigned start, unsigned count) {
  for (unsigned i = start; i < start + count; ++i) {
    assert(arguments[i].use_empty() && "erasing an argument that has uses");
    delete arguments[i].getArgImpl();
  }
  arguments.erase(arguments.begin() + start, arguments.begin() + start + count);
  for (unsigned i = start; i < arguments.size(); ++i)
    arguments[i].getArgImpl()->setIndex(i);
}

// Returns null for an empty block and for one whose last operation cannot be a terminator.
Operation *Block::getTerminator() {
  if (empty())
    return nullptr;
  Operation *last = &back();
  return last->mightHaveTrait<OpTrait::IsTerminator>() ? last : nullptr;
}
bool Block::mightHaveTerminator() { return getTerminator() != nullptr; }

// Moves the operations from splitBefore to the end into a new block placed directly after this
// one, which must be in a region. A terminator in that range moves along, so the caller has to
// give this block a new one. The new block has no arguments.
Block *Block::splitBlock(iterator splitBefore) {
  Block *newBlock = new Block();
  parent->getBlocks().insert(Region::iterator(getNextNode()), newBlock);
  newBlock->getOperations().splice(newBlock->end(), operations, splitBefore, end());
  return newBlock;
}

SmallVector<Block *, 2> Block::getSuccessors() {
  // The last operation is asked whether or not it has the terminator trait.
  if (Operation *terminator = empty() ? nullptr : &back())
    return terminator->getSuccessors();
  return {};
}
// Yields one entry per use, not per block: a branch naming this block as both of its targets lists
// its own block twice. The latest use comes first, because BlockOperand::set links at the head.
SmallVector<Block *, 2> Block::getPredecessors() {
  SmallVector<Block *, 2> result;
  for (BlockOperand *use = firstPredecessorUse; use; use = use->getNextOperandUsingThisValue())
    result.push_back(use->getOwner()->getBlock());
  return result;
}
Block *Block::getSinglePredecessor() {
  // Two uses from the same block also count as more than one and give null.
  if (!firstPredecessorUse || firstPredecessorUse->getNextOperandUsingThisValue())
    return nullptr;
  return firstPredecessorUse->getOwner()->getBlock();
}

void Block::dropAllReferences() {
  for (Operation &op : *this)
    op.dropAllReferences();
}
void Block::dropAllDefinedValueUses() {
  for (BlockArgument arg : arguments)
    arg.dropAllUses();
  for (Operation &op : *this)
    op.dropAllDefinedValueUses();
}

void Block::recomputeOpOrder() {
  unsigned index = 0;
  for (Operation &op : *this)
    op.orderIndex = index++;
  orderValid = true;
}

WalkResult Block::walk(function_ref<WalkResult(Operation *)> callback, WalkOrder order) {
  for (Operation *op = empty() ? nullptr : &front(); op;) {
    // The successor is read before the callback runs, so the loop can go on after op is erased.
    // The callback must not erase that next operation, and one inserted directly after op is not
    // visited.
    Operation *next = op->getNextNode();
    if (op->walk(callback, order).wasInterrupted())
      return WalkResult::interrupt();
    op = next;
  }
  return WalkResult::advance();
}
void Block::walk(function_ref<void(Operation *)> callback, WalkOrder order) {
  for (Operation *op = empty() ? nullptr : &front(); op;) {
    Operation *next = op->getNextNode();
    op->walk(callback, order);
    op = next;
  }
}

// ----- Successor uses ------------------------------------------------------------------------

void BlockOperand::set(Block *newBlock) {
  // back points at whichever pointer leads to this use, the block's head or the previous use's
  // nextUse, so unlinking needs no search and no special case for the head. It must happen before
  // block is overwritten and the links are reset.
  if (block) {
    *back = nextUse;
    if (nextUse)
      nextUse->back = back;
  }
  block = newBlock;
  nextUse = nullptr;
  back = nullptr;
  if (newBlock) {
    nextUse = newBlock->firstPredecessorUse;
    if (nextUse)
      nextUse->back = &nextUse;
    back = &newBlock->firstPredecessorUse;
    newBlock->firstPredecessorUse = this;
  }
}
unsigned BlockOperand::getOperandNumber() const {
  // The operands lie in one array of the owner, so the distance from its start is the number.
  return unsigned(this - owner->getBlockOperands().data());
}
