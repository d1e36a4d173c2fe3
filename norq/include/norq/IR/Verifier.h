// The verifier: checks an operation and everything nested in it.
//
// For each operation, in this order:
//   1. each discardable attribute named "<dialect>.<name>" whose dialect is loaded goes to
//      that dialect's `verifyOperationAttribute`;
//   2. an unregistered operation must belong to a dialect that accepts unknown operations;
//   3. the registered class's invariants: its traits in list order, then its own `verify`;
//   4. the blocks of each region: a terminator at the end unless the operation has
//      `NoTerminator`, operands defined before their use within a block and in a region
//      that encloses it, then each nested operation (steps 1 to 6, recursively);
//   5. the region phase: the traits' region checks in list order, then `verifyRegions`.
// The first failure in steps 1 to 3 ends the checks of that operation; the checks of
// different sibling operations all run, so one pass reports every broken operation.
//
// What it does not check: dominance between different blocks of a region.
#pragma once

#include "norq/IR/Operation.h"

namespace norq {

LogicalResult verify(Operation *op);

} // namespace norq
