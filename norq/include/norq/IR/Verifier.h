// The verifier: checks an operation and everything nested in it.
//
// For each operation, in this order:
//   1. each discardable attribute named "<dialect>.<name>" whose dialect is loaded goes to
//      that dialect's `verifyOperationAttribute`;
//   2. an unregistered operation must belong to a dialect that accepts unknown operations;
//   3. the registered class's invariants: its traits in list order, then its own `verify`;
//   4. the blocks of each region: for each operation in the block, each operand must be
//      defined in its region or one that encloses it, and dominate it: defined before it
//      (or before its ancestor) in the same block, or in a block that dominates that block
//      through the region's control flow (the successors of each block's last operation;
//      a block that control never reaches is dominated by every block). Then the operation
//      is checked (steps 1 to 5, recursively); the block must end in a terminator
//      unless the operation has `NoTerminator` or is a single-block operation (those name
//      their terminator through their own traits);
//   5. the region phase: the traits' region checks in list order, then `verifyRegions`.
// The first failure in steps 1 to 3 ends the checks of that operation, and a failure inside
// its regions skips its region phase; sibling operations are all checked, so one pass
// reports every broken operation. The dominator tree of a region with more than one block
// is built once per verification, when an operand first crosses its blocks.
#pragma once

#include "norq/IR/Operation.h"

namespace norq {

LogicalResult verify(Operation *op);

namespace detail {
/// True while the verifier runs the region phase of `isolated` after its walk of the regions
/// found no use of a value defined outside it: the isolation check then needs no walk of its
/// own. Always false outside the verifier.
bool isIsolationProvenByVerifier(Operation *isolated);
} // namespace detail

} // namespace norq
