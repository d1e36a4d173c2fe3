// The verification of region control flow: what the regions hand back must fit the parent.
#include "norq/Interfaces/ControlFlowInterfaces.h"

using namespace norq;

// Checks, for an operation that branches among its regions, that the values handed back on leaving
// a region agree with what the parent takes in. For each region the operation names its
// successors, and where the parent is among them, the last operation of each non-empty block is
// asked which operands it passes out. Count and types are then compared, and the first mismatch
// ends the check with an error on the branching operation. Edges between sibling regions are
// skipped.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::RegionBranchOpInterface)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::RegionBranchTerminatorOpInterface)

/// Checks what a terminator of region #regionIndex passes back against the parent's inputs.
static LogicalResult verifyEdgeToParent(RegionBranchOpInterface branch, unsigned regionIndex,
                                        OperandRange sourceValues, ValueRange targetValues) {
  // Counts must agree first, because the loop below indexes both ranges with one bound.
  if (sourceValues.size() != targetValues.size())
    return branch.emitOpError("region control flow edge from Region #")
           << regionIndex << " to parent results: source has " << sourceValues.size()
           << " operands, but target successor needs " << targetValues.size();
  for (size_t i = 0, e = sourceValues.size(); i != e; ++i) {
    Type sourceType = sourceValues[i].getType();
    Type targetType = targetValues[i].getType();
    // The operation itself decides what counts as compatible; this code does not demand equal
    // types.
    if (!branch.areTypesCompatible(sourceType, targetType))
      return branch.emitOpError("along control flow edge from Region #")
             << regionIndex << " to parent results: source type #" << i << " " << sourceType
             << " should match input type #" << i << " " << targetType;
  }
  return success();
}

LogicalResult norq::verifyRegionBranchOpInterface(Operation *op) {
  auto branch = dyn_cast<RegionBranchOpInterface>(op);
  if (!branch)
    return success();
  SmallVector<RegionSuccessor, 2> successors;
  for (Region &region : op->getRegions()) {
    // The list is shared by all rounds and emptied here, so one region's successors are not
    // charged to the next.
    successors.clear();
    branch.getSuccessorRegions(RegionBranchPoint(region), successors);
    for (const RegionSuccessor &successor : successors) {
      if (!successor.isParent())
        continue;
      ValueRange targetValues = branch.getSuccessorInputs(successor);
      for (Block &block : region) {
        if (block.empty())
          continue;
        auto terminator = dyn_cast<RegionBranchTerminatorOpInterface>(&block.back());
        // A block may end in an operation without this interface; it offers nothing to compare and
        // is passed over.
        if (!terminator)
          continue;
        OperandRange sourceValues = terminator.getSuccessorOperands(RegionBranchPoint::parent());
        if (failed(
                verifyEdgeToParent(branch, region.getRegionNumber(), sourceValues, targetValues)))
          return failure();
      }
    }
  }
  return success();
}
