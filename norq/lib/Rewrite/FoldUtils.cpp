// Folding with shared, hoisted constants.
#include "norq/Rewrite/FoldUtils.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/Matchers.h"

using namespace norq;

// Folds operations and keeps one constant per scope, dialect, value and type, placed at the start
// of the scope's entry block where the whole scope can use it. A scope is the nearest enclosing
// region whose parent is isolated from above, unregistered or absent. `constants` finds a constant
// by its key and `keyOf` leads back from the operation to the key, so both maps must change
// together. Whoever erases a tabled constant elsewhere has to call notifyRemoval, or lookups would
// return a dead operation.
Region *OperationFolder::getScope(Operation *op) {
  for (Region *region = op->getParentRegion(); region; region = region->getParentRegion()) {
    Operation *parent = region->getParentOp();
    if (!parent || parent->hasTrait<OpTrait::IsIsolatedFromAbove>() || !parent->isRegistered())
      return region;
  }
  return nullptr;
}

void OperationFolder::notifyRemoval(Operation *op) {
  auto it = keyOf.find(op);
  if (it == keyOf.end())
    return;
  // The key is read out of the `keyOf` entry, so that entry has to go second.
  constants.erase(it->second);
  keyOf.erase(it);
}

void OperationFolder::clear() {
  constants.clear();
  keyOf.clear();
}

/// Moves `op` to the start of `region`'s entry block, behind the constants already there.
static void hoistToScopeStart(Operation *op, Region *region) {
  Block &entry = region->front();
  Operation *position = entry.empty() ? nullptr : &entry.front();
  // The walk stops at `op` too, so a constant already in the leading run stays put. With c1, c2,
  // add, c3 in the block, c3 moves to just before add.
  while (position && position != op && position->hasTrait<OpTrait::ConstantLike>())
    position = position->getNextNode();
  if (position == op)
    return;
  op->moveBefore(&entry, Block::iterator(position));
}

bool OperationFolder::insertKnownConstant(Operation *op, Attribute value) {
  Region *scope = getScope(op);
  if (!scope)
    return false;
  // A caller that already knows the value can pass it; otherwise it is read from the operation.
  if (!value)
    value = detail::getConstantValue(op);
  if (!value || keyOf.contains(op))
    return false;
  Key key{scope, op->getDialect(), value, op->getResult(0).getType()};
  auto it = constants.find(key);
  if (it != constants.end() && it->second != op) {
    Operation *existing = it->second;
    IRRewriter rewriter(context, listener);
    rewriter.replaceOp(op, existing);
    // True tells the caller that `op` has been replaced and must not be used again.
    return true;
  }
  hoistToScopeStart(op, scope);
  constants[key] = op;
  keyOf[op] = key;
  return false;
}

Operation *OperationFolder::materialize(Block &entry, Dialect *dialect, Attribute value, Type type,
                                        Location loc) {
  // This builder carries no listener, so the constant stays unannounced until adopt, and tryToFold
  // can still discard it quietly.
  OpBuilder builder(context);
  Operation *position = entry.empty() ? nullptr : &entry.front();
  while (position && position->hasTrait<OpTrait::ConstantLike>())
    position = position->getNextNode();
  builder.setInsertionPoint(&entry, Block::iterator(position));
  Operation *constant = dialect->materializeConstant(builder, value, type, loc);
  if (!constant)
    return nullptr;
  if (constant->getNumResults() != 1 || constant->getResult(0).getType() != type ||
      !constant->hasTrait<OpTrait::ConstantLike>()) {
    // A constant that does not stand for `value` with `type` cannot replace anything.
    constant->erase();
    return nullptr;
  }
  return constant;
}

void OperationFolder::adopt(Operation *constant, const Key &key) {
  constants[key] = constant;
  keyOf[constant] = key;
  if (listener)
    listener->notifyOperationInserted(constant, nullptr);
}

Value OperationFolder::getOrCreateConstant(Block *scopeBlock, Dialect *dialect, Attribute value,
                                           Type type, Location loc) {
  // The block's own region is taken as the scope without a call to getScope, so the block should
  // lie directly in a scope region; otherwise its constants are not shared with those of the other
  // methods.
  Region *scope = scopeBlock->getParent();
  Key key{scope, dialect, value, type};
  if (Operation *existing = constants.lookup(key))
    return existing->getResult(0);
  Operation *constant = materialize(scope->front(), dialect, value, type, loc);
  if (!constant)
    return {};
  adopt(constant, key);
  return constant->getResult(0);
}

LogicalResult OperationFolder::tryToFold(Operation *op, bool *inPlaceUpdate) {
  if (inPlaceUpdate)
    *inPlaceUpdate = false;
  SmallVector<OpFoldResult, 4> results;
  if (failed(op->fold(results)))
    return failure();
  // Success without results means that the fold changed `op` itself, which stays in place.
  if (results.empty()) {
    if (inPlaceUpdate)
      *inPlaceUpdate = true;
    if (listener)
      listener->notifyOperationModified(op);
    return success();
  }
  if (results.size() != op->getNumResults())
    return failure();

  // Every result needs its replacement before anything is announced: the constants made
  // here stay unknown to the listener and the table until all of them exist, so that a fold
  // dropped halfway leaves the IR as it was and is no change.
  Region *scope = getScope(op);
  Dialect *dialect = op->getDialect();
  SmallVector<Value, 4> replacements;
  SmallVector<std::pair<Operation *, Key>, 2> created;
  bool ok = scope != nullptr;
  for (unsigned i = 0; ok && i < results.size(); ++i) {
    Type type = op->getResult(i).getType();
    if (Value value = results[i].getValue()) {
      ok = value.getType() == type;
      replacements.push_back(value);
      continue;
    }
    Key key{scope, dialect, results[i].getAttribute(), type};
    Operation *constant = constants.lookup(key);
    // Two results may fold to the same value and type. The first one's constant is not in the
    // table yet, so `created` is searched as well, and both results share it.
    for (auto &[made, madeKey] : created)
      if (!constant && madeKey == key)
        constant = made;
    if (!constant && dialect) {
      constant = materialize(scope->front(), dialect, key.value, type, op->getLoc());
      if (constant)
        created.push_back({constant, key});
    }
    ok = constant != nullptr;
    replacements.push_back(ok ? constant->getResult(0) : Value());
  }
  if (!ok) {
    // Nothing uses these constants yet, since the replacements were only collected, so they can
    // simply be erased.
    for (auto &entry : created)
      entry.first->erase();
    return failure();
  }
  for (auto &[constant, key] : created)
    adopt(constant, key);
  IRRewriter rewriter(context, listener);
  // `op` may be a tabled constant itself. Its entry is dropped here because the listener, which
  // could do so on erasure, may be null.
  notifyRemoval(op);
  rewriter.replaceOp(op, replacements);
  return success();
}
