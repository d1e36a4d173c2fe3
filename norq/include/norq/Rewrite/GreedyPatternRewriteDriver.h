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
// `maxIterations` passes. A pass visits at most `maxVisitsPerOperation` times as many
// operations as the scope held when the driver started (and then ends), so every run ends.
// The IR a run leaves is valid whether or not it reached the fixed point.
//
// Every erasure is heard of operation by operation, nested ones included: the driver takes
// each off its worklist and out of the folder's constant table before it is destroyed.
//
// The checking mode (on in Debug and sanitizer builds and in the fuzz targets) re-examines
// the IR after every fold and pattern that succeeded: no operation still uses one erased in
// that step, and neither the folder's constant table nor the worklist holds one; across the
// scope, no operand refers to an erased operation, the table and the worklist hold only
// operations that exist, and the scope still verifies if it did at the start (in scopes of
// more than a few hundred operations these scope-wide checks are spread out so that their
// cost stays linear). A violation stops the process with a fatal error naming the pattern or
// fold.
#pragma once

#include "norq/IR/PatternMatch.h"

namespace norq {

struct GreedyRewriteConfig {
  unsigned maxIterations = 10;
  /// The visits a pass may make, per operation in the scope when the driver started (and for
  /// some more, so that small scopes have room to grow).
  unsigned maxVisitsPerOperation = 16;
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
/// with the warning "canonicalization did not converge within N passes" on `root` (the IR is
/// valid all the same).
LogicalResult canonicalize(Operation *root);

/// Whether this build re-checks the IR after every rewrite (see above).
bool expensiveRewriteChecksEnabled();

} // namespace norq
