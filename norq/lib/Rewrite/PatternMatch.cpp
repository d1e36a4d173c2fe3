// Patterns and the rewriter's IR changes.
#include "norq/IR/PatternMatch.h"

using namespace norq;

// Builds patterns and applies the rewriter's changes to the IR, telling the listener, when one is
// set, about the changes made here. The larger operations are built from a few primitives:
// replacement redirects uses and then erases, and merging blocks goes through inlining, which ends
// by erasing the emptied source. Replacements and erasures are announced before they happen, while
// the old IR can still be inspected; modifications, moves and insertions are announced afterwards.
Pattern::~Pattern() = default;

Pattern::Pattern(StringRef rootName, PatternBenefit benefit, NORQContext *context,
                 ArrayRef<StringRef> generatedNames)
    : rootKind(OperationName(rootName, context)), benefit(benefit), context(context) {
  for (StringRef name : generatedNames)
    generatedOps.push_back(OperationName(name, context));
}
// Leaves rootKind at its default, so the pattern is not tied to one operation name.
Pattern::Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, NORQContext *context,
                 ArrayRef<StringRef> generatedNames)
    : benefit(benefit), context(context) {
  for (StringRef name : generatedNames)
    generatedOps.push_back(OperationName(name, context));
}

// Empty defaults let a listener override only the notifications it needs.
void RewriterBase::Listener::notifyOperationModified(Operation *) {}
void RewriterBase::Listener::notifyOperationReplaced(Operation *, ValueRange) {}
void RewriterBase::Listener::notifyOperationErased(Operation *) {}
void RewriterBase::Listener::notifyBlockErased(Block *) {}
void RewriterBase::Listener::notifyMatchFailure(Location, StringRef) {}

void RewriterBase::replaceOp(Operation *op, ValueRange values) {
  assert(op->getNumResults() == values.size() && "replacing results with a range of another size");
  if (Listener *l = getRewriteListener())
    l->notifyOperationReplaced(op, values);
  for (unsigned i = 0; i < op->getNumResults(); ++i) {
    Value result = op->getResult(i);
    // A null entry is accepted only for a result without uses, so a caller need not invent a value
    // for a dead result.
    if (values[i])
      replaceAllUsesWith(result, values[i]);
    else
      assert(result.use_empty() && "a null replacement for a result that has uses");
  }
  eraseOp(op);
}

void RewriterBase::replaceOp(Operation *op, Operation *newOp) {
  replaceOp(op, ValueRange(newOp->getResults()));
}

void RewriterBase::eraseOp(Operation *op) {
  if (Listener *l = getRewriteListener()) {
    // Every operation destroyed is announced, the nested ones before the operation that
    // holds them, while all of them still stand.
    SmallVector<Operation *, 8> nested;
    for (Region &region : op->getRegions())
      region.walk([&](Operation *inner) { nested.push_back(inner); });
    for (Operation *inner : nested)
      l->notifyOperationErased(inner);
    l->notifyOperationErased(op);
  }
  // Operands and uses go first, so operations that refer to each other can be destroyed in any
  // order. Uses of the results that should survive must be redirected before this call.
  op->dropAllReferences();
  op->dropAllDefinedValueUses();
  op->erase();
}

void RewriterBase::eraseBlock(Block *block) {
  // The block's operations may use each other (and its arguments) in any order; uses from
  // outside the block stay, so that erasing a block whose values are still used is seen.
  for (Operation &op : *block)
    op.dropAllReferences();
  for (BlockArgument arg : block->getArguments())
    arg.dropAllUses();
  // Erasing through eraseOp, from the back, announces each operation; the block itself is
  // announced once it is empty but not yet destroyed.
  while (!block->empty()) {
    Operation &last = block->back();
    eraseOp(&last);
  }
  if (Listener *l = getRewriteListener())
    l->notifyBlockErased(block);
  block->erase();
}

void RewriterBase::replaceAllUsesWith(Value from, Value to) {
  replaceUsesWithIf(from, to, [](OpOperand &) { return true; });
}

void RewriterBase::replaceUsesWithIf(Value from, Value to,
                                     function_ref<bool(OpOperand &)> shouldReplace) {
  if (from == to)
    return;
  for (OpOperand *use = from.use_begin().operator->(); use;) {
    // Setting the operand takes it off the use list of `from`, so the successor must be read
    // first. A user is notified once per replaced operand: an operation that takes `from` twice is
    // reported twice.
    OpOperand *next = use->getNextOperandUsingThisValue();
    if (shouldReplace(*use)) {
      Operation *user = use->getOwner();
      use->set(to);
      if (Listener *l = getRewriteListener())
        l->notifyOperationModified(user);
    }
    use = next;
  }
}

void RewriterBase::modifyOpInPlace(Operation *op, function_ref<void()> callback) {
  startOpModification(op);
  callback();
  finalizeOpModification(op);
}
void RewriterBase::finalizeOpModification(Operation *op) {
  if (Listener *l = getRewriteListener())
    l->notifyOperationModified(op);
}

LogicalResult RewriterBase::notifyMatchFailure(Location loc, const Twine &reason) {
  // The reason is rendered to a string only when someone listens. The result is failure either
  // way, so a pattern can return this call directly.
  if (Listener *l = getRewriteListener())
    l->notifyMatchFailure(loc, reason.str());
  return failure();
}

Block *RewriterBase::splitBlock(Block *block, Block::iterator before) {
  Block *newBlock = block->splitBlock(before);
  if (Listener *l = getRewriteListener())
    l->notifyBlockInserted(newBlock, block->getParent());
  return newBlock;
}

void RewriterBase::inlineRegionBefore(Region &region, Region &parent, Region::iterator before) {
  while (!region.empty()) {
    Block *block = &region.front();
    region.getBlocks().remove(block);
    parent.getBlocks().insert(before, block);
    // The second argument is the region the block came from, not its new parent.
    if (Listener *l = getRewriteListener())
      l->notifyBlockInserted(block, &region);
  }
}
void RewriterBase::inlineRegionBefore(Region &region, Block *before) {
  inlineRegionBefore(region, *before->getParent(), Region::iterator(before));
}

void RewriterBase::inlineBlockBefore(Block *source, Block *dest, Block::iterator before,
                                     ValueRange arguments) {
  assert(arguments.size() == source->getNumArguments() && "one value per block argument");
  assert(source->hasNoPredecessors() && "inlining a block that is still a successor");
  for (unsigned i = 0; i < source->getNumArguments(); ++i)
    replaceAllUsesWith(source->getArgument(i), arguments[i]);
  while (!source->empty()) {
    Operation *op = &source->front();
    // The insertion point stays fixed while the front is taken each time, which keeps the order:
    // a, b moved before x gives a, b, x.
    op->moveBefore(dest, before);
    if (Listener *l = getRewriteListener())
      l->notifyOperationInserted(op, source);
  }
  // The source is destroyed here, so callers must not use it afterwards.
  eraseBlock(source);
}

void RewriterBase::mergeBlocks(Block *source, Block *dest, ValueRange arguments) {
  inlineBlockBefore(source, dest, dest->end(), arguments);
}
