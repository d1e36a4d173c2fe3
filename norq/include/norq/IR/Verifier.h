// The verifier: checks an operation and everything nested in it.
//
// For each operation, in this order:
//   1. each discardable attribute named "<dialect>.<name>" whose dialect is loaded goes to
//      that dialect's `verifyOperationAttribute`;
//   2. an unregistered operation must belong to a dialect that accepts unknown operations;
//   3. the registered class's invariants: its traits in list order, then its own `verify`;
//   4. the blocks of each region: for each operation in the block, its operands must be
//      defined before it within the block or in a region that encloses it, and then the
//      operation is checked (steps 1 to 5, recursively); the block must end in a terminator
//      unless the operation has `NoTerminator` or is a single-block operation (those name
//      their terminator through their own traits);
//   5. the region phase: the traits' region checks in list order, then `verifyRegions`.
// The first failure in steps 1 to 3 ends the checks of that operation, and a failure inside
// its regions skips its region phase; sibling operations are all checked, so one pass
// reports every broken operation.
//
// What it does not check: dominance between different blocks of a region.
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
