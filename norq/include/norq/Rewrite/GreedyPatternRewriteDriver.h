// The greedy driver: applies folds and patterns to every operation under a root until
// nothing changes.
//
// A worklist holds the operations in program order. For each: an operation whose results are
// unused and that has no memory effects is erased; otherwise it is folded (constants are
// shared and hoisted, see FoldUtils.h); otherwise the patterns whose root matches are tried,
// by benefit from high to low and, at equal benefit, in insertion order, with the insertion
// point directly before the operation. Operations the rewriter creates or changes, and the
// defining operations of the operands of erased ones, go back on the worklist. After the
// worklist empties, a new full pass confirms the fixed point; the driver gives up after
// `maxIterations` passes.
#pragma once

#include "norq/IR/PatternMatch.h"

namespace norq {

struct GreedyRewriteConfig {
  unsigned maxIterations = 10;
  /// Fold operations (and erase dead ones) besides applying patterns.
  bool fold = true;
  /// Told of every change and of match failures, besides the driver's own bookkeeping.
  RewriterBase::Listener *listener = nullptr;
};

/// Applies `patterns` (and folding) to the operations nested in `root` (not `root` itself).
/// Returns success when a fixed point was reached; `changed` tells whether IR changed.
LogicalResult applyPatternsGreedily(Operation *root, const RewritePatternSet &patterns,
                                    GreedyRewriteConfig config = {}, bool *changed = nullptr);

/// Adds every loaded dialect's and every registered operation's canonicalization patterns.
void populateCanonicalizationPatterns(NORQContext *context, RewritePatternSet &patterns);

/// Canonicalizes the operations nested in `root`; fails only when no fixed point was reached,
/// reporting that on `root`.
LogicalResult canonicalize(Operation *root);

} // namespace norq
