// Values: definitions, parents and use-list rewiring.
#include "norq/IR/Value.h"
#include "norq/IR/Block.h"
#include "norq/IR/Region.h"

using namespace norq;

// A value without a defining operation is a block argument, and its block is the one that owns it.
Block *Value::getParentBlock() const {
  if (Operation *op = getDefiningOp())
    return op->getBlock();
  return BlockArgument(*this).getOwner();
}
Region *Value::getParentRegion() const {
  if (Operation *op = getDefiningOp())
    return op->getParentRegion();
  return BlockArgument(*this).getOwner()->getParent();
}
Location Value::getLoc() const {
  if (Operation *op = getDefiningOp())
    return op->getLoc();
  return BlockArgument(*this).getLoc();
}

void Value::replaceAllUsesWith(Value newValue) const {
  // Setting a use to a new value takes it off this list, which is how the loop below ends. With
  // the same value the list would never empty.
  if (newValue == *this)
    return;
  while (OpOperand *use = impl->firstUse)
    use->set(newValue);
}
void Value::replaceAllUsesExcept(Value newValue, Operation *exceptedUser) const {
  replaceUsesWithIf(newValue, [&](OpOperand &use) { return use.getOwner() != exceptedUser; });
}
void Value::replaceUsesWithIf(Value newValue,
                              function_ref<bool(OpOperand &)> shouldReplace) const {
  if (newValue == *this)
    return;
  for (OpOperand *use = impl->firstUse; use;) {
    // Read before the callback and set, since set moves the use to the new value's list and its
    // link would then lead there.
    OpOperand *next = use->getNextOperandUsingThisValue();
    if (shouldReplace(*use))
      use->set(newValue);
    use = next;
  }
}
void Value::dropAllUses() const {
  while (OpOperand *use = impl->firstUse)
    use->drop();
}
