// Folding with shared, hoisted constants.
#include "norq/Rewrite/FoldUtils.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/Matchers.h"

using namespace norq;

// Folds operations and keeps one shared constant per scope, dialect, value and type at the start
// of the scope's entry block. tryToFold turns attribute results into constants through
// getOrCreateConstant, and insertKnownConstant adds or merges constants already in the IR. Two
// maps hold the state, `constants` from key to operation and `keyOf` back again, and they must
// change together. Whoever erases a constant by other means has to call notifyRemoval first, or
// the maps keep a dangling pointer.
Region *OperationFolder::getScope(Operation *op) {
  for (Region *region = op->getParentRegion(); region; region = region->getParentRegion()) {
    // The search stops at a region with no parent, an isolated parent or an unregistered one,
    // whose traits cannot be known.
    Operation *parent = region->getParentOp();
    if (!parent || parent->hasTrait<OpTrait::IsIsolatedFromAbove>() || !parent->isRegistered())
      return region;
  }
  return nullptr;
}

void OperationFolder::notifyRemoval(Operation *op) {
  auto it = keyOf.find(op);
  // An operation that is not a tracked constant is ignored. keyOf is erased last because `it`
  // supplies the key.
  if (it == keyOf.end())
    return;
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
  // Stops at the first non-constant or at `op` itself; in the second case `op` already stands in
  // the leading run and stays.
  while (position && position != op && position->hasTrait<OpTrait::ConstantLike>())
    position = position->getNextNode();
  if (position == op)
    return;
  op->moveBefore(&entry, Block::iterator(position));
}

// Returns true when `op` was a duplicate and has been replaced, so the caller must not touch it
// again. False leaves it in place or hoisted, possibly now tracked.
bool OperationFolder::insertKnownConstant(Operation *op, Attribute value) {
  Region *scope = getScope(op);
  if (!scope)
    return false;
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
    return true;
  }
  hoistToScopeStart(op, scope);
  constants[key] = op;
  keyOf[op] = key;
  return false;
}

Operation *OperationFolder::materialize(Block &entry, Dialect *dialect, Attribute value, Type type,
                                        Location loc) {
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
  // The builder has no listener, so the insertion is reported here, after the checks, and a
  // rejected constant is not announced.
  if (listener)
    listener->notifyOperationInserted(constant, nullptr);
  return constant;
}

Value OperationFolder::getOrCreateConstant(Block *scopeBlock, Dialect *dialect, Attribute value,
                                           Type type, Location loc) {
  Region *scope = scopeBlock->getParent();
  Key key{scope, dialect, value, type};
  if (Operation *existing = constants.lookup(key))
    return existing->getResult(0);
  Operation *constant = materialize(scope->front(), dialect, value, type, loc);
  if (!constant)
    return {};
  constants[key] = constant;
  keyOf[constant] = key;
  return constant->getResult(0);
}

LogicalResult OperationFolder::tryToFold(Operation *op, bool *inPlaceUpdate) {
  if (inPlaceUpdate)
    *inPlaceUpdate = false;
  SmallVector<Attribute, 4> operandConstants;
  for (Value operand : op->getOperands())
    operandConstants.push_back(detail::getConstantValue(operand.getDefiningOp()));

  SmallVector<OpFoldResult, 4> results;
  if (failed(op->fold(operandConstants, results)))
    return failure();
  // Success with no results means that the operation was changed in place and remains.
  if (results.empty()) {
    if (inPlaceUpdate)
      *inPlaceUpdate = true;
    if (listener)
      listener->notifyOperationModified(op);
    return success();
  }
  if (results.size() != op->getNumResults())
    return failure();

  Region *scope = getScope(op);
  SmallVector<Value, 4> replacements;
  SmallVector<Operation *, 2> created;
  bool ok = scope != nullptr;
  for (unsigned i = 0; ok && i < results.size(); ++i) {
    Type type = op->getResult(i).getType();
    if (Value value = results[i].getValue()) {
      ok = value.getType() == type;
      replacements.push_back(value);
      continue;
    }
    Attribute attr = results[i].getAttribute();
    Dialect *dialect = op->getDialect();
    Key key{scope, dialect, attr, type};
    // Asked before the call below can create it: constants made in this attempt may be undone on
    // failure, shared ones may not.
    bool existed = constants.contains(key);
    Value constant = dialect ? getOrCreateConstant(&scope->front(), dialect, attr, type,
                                                   op->getLoc())
                             : Value();
    ok = bool(constant);
    if (constant && !existed)
      created.push_back(constant.getDefiningOp());
    replacements.push_back(constant);
  }
  if (!ok) {
    // Leave the IR as it was: constants made for this attempt go again.
    for (Operation *constant : created)
      if (constant->use_empty()) {
        notifyRemoval(constant);
        if (listener)
          listener->notifyOperationErased(constant);
        constant->erase();
      }
    return failure();
  }
  IRRewriter rewriter(context, listener);
  // The operation leaves the maps before replaceOp destroys it.
  notifyRemoval(op);
  rewriter.replaceOp(op, replacements);
  return success();
}
