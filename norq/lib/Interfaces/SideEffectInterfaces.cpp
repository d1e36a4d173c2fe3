// Effect queries used to decide whether an operation may be erased or moved.
#include "norq/Interfaces/SideEffectInterfaces.h"

using namespace norq;

// Answers whether an operation can be dropped or moved without changing what memory holds. isPure
// and wouldOpBeTriviallyDead add their own condition and then rely on isMemoryEffectFree, which
// walks nested operations with a worklist. An operation that states nothing about its effects
// counts as having some.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ConditionallySpeculatable)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::MemoryEffectOpInterface)

bool MemoryEffectOpInterface::hasNoEffect() {
  SmallVector<SideEffects::EffectInstance<MemoryEffects::Effect>, 4> effects;
  getEffects(effects);
  return effects.empty();
}

bool norq::isMemoryEffectFree(Operation *op) {
  // Iterative over nested operations: a recursive-effects operation is effect-free when
  // every operation inside it is.
  SmallVector<Operation *, 8> worklist = {op};
  while (!worklist.empty()) {
    Operation *current = worklist.pop_back_val();
    if (auto effects = zeth::dyn_cast<MemoryEffectOpInterface>(current)) {
      if (!effects.hasNoEffect())
        return false;
      // Its own effects are empty, but with the recursive trait the nested operations still have
      // to be checked; without it the answer stands for the whole operation.
      if (!current->hasTrait<OpTrait::HasRecursiveMemoryEffects>())
        continue;
    } else if (!current->hasTrait<OpTrait::HasRecursiveMemoryEffects>()) {
      return false;
    }
    for (Region &region : current->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          worklist.push_back(&nested);
  }
  return true;
}

bool norq::isPure(Operation *op) {
  auto speculatable = zeth::dyn_cast<ConditionallySpeculatable>(op);
  if (!speculatable || speculatable.getSpeculatability() == Speculatability::NotSpeculatable)
    return false;
  return isMemoryEffectFree(op);
}

bool norq::wouldOpBeTriviallyDead(Operation *op) {
  // A terminator is kept even with no uses, because its block needs it.
  if (!op->use_empty() || op->hasTrait<OpTrait::IsTerminator>())
    return false;
  return isMemoryEffectFree(op);
}
