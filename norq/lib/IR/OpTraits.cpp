// The checks of the framework's traits.
#include "norq/IR/OpTraits.h"
#include "norq/IR/Verifier.h"

using namespace norq;
using namespace norq::OpTrait;

// Checks the structural rules that traits put on an operation: counts of operands, results,
// regions and successors, its place in a block, its parent, and the shape of its regions. The
// exact-count checks all end in expectCount, which words the message. A check reports an error on
// the operation at the first violation and returns the diagnostic as its failing result. The
// checks read the operation and leave it unchanged.
static LogicalResult expectCount(Operation *op, unsigned actual, unsigned expected,
                                 StringRef what) {
  if (actual == expected)
    return success();
  return op->emitOpError() << "requires " << expected << " " << what << (expected == 1 ? "" : "s")
                           << ", but found " << actual;
}

LogicalResult impl::verifyZeroOperands(Operation *op) {
  return expectCount(op, op->getNumOperands(), 0, "operand");
}
LogicalResult impl::verifyOneOperand(Operation *op) {
  return expectCount(op, op->getNumOperands(), 1, "operand");
}
LogicalResult impl::verifyNOperands(Operation *op, unsigned count) {
  return expectCount(op, op->getNumOperands(), count, "operand");
}
LogicalResult impl::verifyAtLeastNOperands(Operation *op, unsigned count) {
  // A minimum needs its own message, since expectCount accepts exact matches only.
  if (op->getNumOperands() >= count)
    return success();
  return op->emitOpError() << "requires at least " << count << " operand" << (count == 1 ? "" : "s")
                           << ", but found " << op->getNumOperands();
}
LogicalResult impl::verifyZeroRegions(Operation *op) {
  return expectCount(op, op->getNumRegions(), 0, "region");
}
LogicalResult impl::verifyOneRegion(Operation *op) {
  return expectCount(op, op->getNumRegions(), 1, "region");
}
LogicalResult impl::verifyNRegions(Operation *op, unsigned count) {
  return expectCount(op, op->getNumRegions(), count, "region");
}
LogicalResult impl::verifyZeroResults(Operation *op) {
  return expectCount(op, op->getNumResults(), 0, "result");
}
LogicalResult impl::verifyOneResult(Operation *op) {
  return expectCount(op, op->getNumResults(), 1, "result");
}
LogicalResult impl::verifyNResults(Operation *op, unsigned count) {
  return expectCount(op, op->getNumResults(), count, "result");
}
LogicalResult impl::verifyAtLeastNResults(Operation *op, unsigned count) {
  if (op->getNumResults() >= count)
    return success();
  return op->emitOpError() << "requires at least " << count << " result" << (count == 1 ? "" : "s")
                           << ", but found " << op->getNumResults();
}
LogicalResult impl::verifyZeroSuccessors(Operation *op) {
  return expectCount(op, op->getNumSuccessors(), 0, "successor");
}
LogicalResult impl::verifyOneSuccessor(Operation *op) {
  return expectCount(op, op->getNumSuccessors(), 1, "successor");
}

LogicalResult impl::verifyIsTerminator(Operation *op) {
  Block *block = op->getBlock();
  // An operation outside any block fails too, as it can end none.
  if (!block || &block->back() != op)
    return op->emitOpError("must be the last operation in the parent block");
  return success();
}

LogicalResult impl::verifyNoRegionArguments(Operation *op) {
  // Looks at the entry block only. Arguments of later blocks are allowed, and a region without
  // blocks passes.
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    if (region.front().getNumArguments() != 0) {
      // The region number is named only when there are several regions to tell apart.
      if (op->getNumRegions() > 1)
        return op->emitOpError("region #")
               << region.getRegionNumber() << " should have no arguments";
      return op->emitOpError("requires a single region with no arguments");
    }
  }
  return success();
}

LogicalResult impl::verifySingleBlock(Operation *op) {
  for (unsigned i = 0, e = op->getNumRegions(); i < e; ++i) {
    Region &region = op->getRegion(i);
    // A region without blocks is valid, so a declaration without a body passes.
    if (region.empty())
      continue;
    if (!region.hasOneBlock())
      return op->emitOpError("expects region #") << i << " to have 0 or 1 blocks";
    // A block without operations cannot have a terminator, so it is accepted only from an
    // operation that declares it needs none.
    if (!op->hasTrait<OpTrait::NoTerminator>() && region.front().empty())
      return op->emitOpError("expects a non-empty block");
  }
  return success();
}

LogicalResult impl::verifyHasParent(Operation *op, ArrayRef<StringRef> parentNames) {
  Operation *parent = op->getParentOp();
  // A top-level operation has no parent and fails here, whatever names are listed. Names are
  // compared as text, so the parent need not be registered.
  if (parent && zeth::is_contained(parentNames, parent->getName().getStringRef()))
    return success();
  // One name: 'a'; several: to be one of 'a, b' (one pair of quotes around the list).
  InFlightDiagnostic diag = op->emitOpError() << "expects parent op ";
  if (parentNames.size() > 1)
    diag << "to be one of ";
  diag << "'";
  for (size_t i = 0; i < parentNames.size(); ++i)
    diag << (i ? ", " : "") << parentNames[i];
  diag << "'";
  return diag;
}

LogicalResult impl::verifyIsIsolatedFromAbove(Operation *isolated) {
  // Every operand of every operation nested in `isolated` must be defined inside it. The
  // verifier checks this while it walks the regions; called on its own, this walks them.
  if (norq::detail::isIsolationProvenByVerifier(isolated))
    return success();
  for (Region &region : isolated->getRegions()) {
    WalkResult result = region.walk([&](Operation *op) {
      for (Value operand : op->getOperands()) {
        // A value of the user's own block is inside, as the user is.
        if (!operand || operand.getParentBlock() == op->getBlock())
          continue;
        // Each region is checked on its own: a value defined in the first region of the isolated
        // operation may not be used in the second. Definitions in regions nested deeper in the
        // same region are accepted here.
        Region *defRegion = operand.getParentRegion();
        if (defRegion && region.isAncestor(defRegion))
          continue;
        InFlightDiagnostic diag = op->emitOpError("using value defined outside the region");
        // The error points at the user of the value, which may be far from the operation that
        // demands isolation, so the note adds the latter's location.
        diag.attachNote(isolated->getLoc()) << "required by region isolation constraints";
        return WalkResult::interrupt();
      }
      return WalkResult::advance();
    });
    // The callback can only stop the walk; the interruption is what carries the failure out to
    // here.
    if (result.wasInterrupted())
      return failure();
  }
  return success();
}

LogicalResult impl::verifyImplicitTerminator(Operation *op, StringRef terminatorName,
                                             TypeID terminatorID) {
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    // Only the first block of each region is examined.
    Block &block = region.front();
    Operation *last = block.empty() ? nullptr : &block.back();
    // Compares ids, not names. An unregistered operation has an empty TypeID, so it is rejected
    // even when its name is the expected one.
    if (last && last->getName().getTypeID() == terminatorID)
      continue;
    InFlightDiagnostic diag = op->emitOpError("expects regions to end with '")
                              << terminatorName << "', found '"
                              << (last ? last->getName().getStringRef() : StringRef("<none>"))
                              << "'";
    diag.attachNote() << "in custom textual format, the absence of terminator implies '"
                      << terminatorName << "'";
    return diag;
  }
  return success();
}
