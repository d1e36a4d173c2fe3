// The verifier driver.
#include "norq/IR/Verifier.h"
#include "RegionDominance.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/OpTraits.h"
#include "norq/IR/Region.h"
#include "zeth/Compiler.h"

#include <utility>

using namespace norq;

namespace {
/// The innermost isolated-from-above operation whose regions the verifier is checking, and
/// whether an operand inside them comes from outside it. Checking this beside the dominance
/// of each operand spares the isolation check a walk of its own over every nested operation;
/// the innermost one is enough, because an isolated operation nested in another is checked,
/// and must pass, before the outer one's region phase.
struct IsolationFrame {
  Operation *isolated;
  bool valueFromAbove = false;
};

/// The operation whose region phase is running with its isolation already shown. The trait's
/// check runs inside that phase, behind the operation's class, so it learns it from here.
ZETH_INITIAL_EXEC_TLS thread_local Operation *isolationProven = nullptr;

/// Whether a value of `defRegion` (null for a detached block) is inside `isolated`.
bool isInside(Region *defRegion, Operation *isolated) {
  return defRegion && isolated->isAncestor(defRegion->getParentOp());
}
} // namespace

bool detail::isIsolationProvenByVerifier(Operation *isolated) {
  return isolated && isolationProven == isolated;
}

static LogicalResult verifyDialectAttributes(Operation *op) {
  for (const NamedAttribute &attr : op->getDiscardableAttrs()) {
    StringRef prefix = attr.getNameStr().split('.').first;
    if (prefix.size() == attr.getNameStr().size())
      continue;
    if (Dialect *dialect = op->getContext()->getLoadedDialect(prefix))
      if (failed(dialect->verifyOperationAttribute(op, attr)))
        return failure();
  }
  return success();
}

static LogicalResult verifyRegistration(Operation *op) {
  if (op->isRegistered())
    return success();
  Dialect *dialect = op->getDialect();
  if (!dialect) {
    if (op->getContext()->allowsUnregisteredDialects())
      return success();
    return op->emitOpError("created with unregistered dialect");
  }
  if (dialect->allowsUnknownOperations() || op->getContext()->allowsUnregisteredDialects())
    return success();
  return op->emitError("unregistered operation '")
         << op->getName().getStringRef() << "' found in dialect ('" << dialect->getNamespace()
         << "') that does not allow unknown operations";
}

/// What one verification carries down its walk: the innermost isolation frame (null outside
/// any isolated operation) and the dominance of the regions with more than one block.
struct VerifyState {
  IsolationFrame *isolation;
  detail::DominanceCache &dominance;
};

/// Operands must be defined in an enclosing region, before their use in a shared block, and
/// in a block that dominates the user's (or its ancestor's) block otherwise.
static LogicalResult verifyOperandDefinitions(Operation &op, const VerifyState &verifier) {
  IsolationFrame *isolation = verifier.isolation;
  for (OpOperand &operand : op.getOpOperands()) {
    Value value = operand.get();
    if (!value)
      return op.emitOpError("operand #") << operand.getOperandNumber() << " is null";
    // Most operands come from the user's own block: then only the order matters.
    Operation *def = value.getDefiningOp();
    Block *defBlock = def ? def->getBlock() : BlockArgument(value).getOwner();
    bool visible;
    if (defBlock == op.getBlock()) {
      visible = !def || (def != &op && def->isBeforeInBlock(&op));
    } else {
      Region *defRegion = defBlock ? defBlock->getParent() : nullptr;
      visible = defRegion && defRegion->isAncestor(op.getParentRegion());
      if (isolation && !isInside(defRegion, isolation->isolated))
        isolation->valueFromAbove = true;
      if (visible) {
        // The user, or its ancestor in the defining region, must follow the definition in
        // the same block, or sit in a block that the definition's block dominates.
        Operation *ancestor = defRegion->findAncestorOpInRegion(op);
        if (!ancestor)
          visible = false;
        else if (defBlock == ancestor->getBlock())
          visible = !def || def->isBeforeInBlock(ancestor);
        else
          visible = verifier.dominance.dominates(*defRegion, defBlock, ancestor->getBlock());
      }
    }
    if (!visible)
      return op.emitOpError("operand #")
             << operand.getOperandNumber() << " does not dominate this use";
  }
  return success();
}

static LogicalResult verifyOperation(Operation *op, const VerifyState &verifier);

static LogicalResult verifyBlock(Operation *owner, Block &block, const VerifyState &verifier) {
  bool ok = true;
  for (Operation &op : block) {
    if (failed(verifyOperandDefinitions(op, verifier))) {
      ok = false;
      continue;
    }
    if (failed(verifyOperation(&op, verifier)))
      ok = false;
  }
  // Single-block operations name their terminator themselves (or need none).
  if (!owner->isRegistered() || owner->hasTrait<OpTrait::NoTerminator>() ||
      owner->hasTrait<OpTrait::SingleBlock>())
    return success(ok);
  if (block.empty())
    return owner->emitOpError("has an empty block: expected a terminator at its end");
  Operation &last = block.back();
  if (!last.mightHaveTrait<OpTrait::IsTerminator>())
    return last.emitOpError("does not end its block, which needs a terminator");
  return success(ok);
}

static LogicalResult verifyOperation(Operation *op, const VerifyState &verifier) {
  if (failed(verifyDialectAttributes(op)) || failed(verifyRegistration(op)))
    return failure();
  std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
  if (info && failed(info->verifyInvariants(op)))
    return failure();
  IsolationFrame frame{op};
  bool isolated = info && info->getImpl()->isIsolatedFromAbove();
  VerifyState inner{isolated ? &frame : verifier.isolation, verifier.dominance};
  bool ok = true;
  if (op->getNumRegions() != 0)
    for (Region &region : op->getRegions())
      for (Block &block : region)
        if (failed(verifyBlock(op, block, inner)))
          ok = false;
  if (!ok)
    return failure();
  if (!info || !info->getImpl()->hasRegionVerifier())
    return success();
  Operation *enclosingProven = isolationProven;
  isolationProven = isolated && !frame.valueFromAbove ? op : nullptr;
  LogicalResult regions = info->verifyRegionInvariants(op);
  isolationProven = enclosingProven;
  return regions;
}

LogicalResult norq::verify(Operation *op) {
  // A verification started by a hook of another one must not see that one's proof.
  Operation *enclosingProven = std::exchange(isolationProven, nullptr);
  detail::DominanceCache dominance;
  LogicalResult result = verifyOperation(op, VerifyState{/*isolation=*/nullptr, dominance});
  isolationProven = enclosingProven;
  return result;
}
