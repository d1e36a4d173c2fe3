// The greedy pattern driver and canonicalization.
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"
#include "norq/IR/Dialect.h"
#include "norq/Interfaces/SideEffectInterfaces.h"
#include "norq/Rewrite/FoldUtils.h"

#include <algorithm>

using namespace norq;

namespace {

/// The patterns of a set, arranged by root: benefit order, and at equal benefit the order in
/// which they were added to the set, whether they name a root or match any operation.
class PatternApplicator {
public:
  // Splits the set by root kind and merges the any-root patterns into each root's list once, so a
  // lookup for an operation is a single map access. For example, root patterns with benefits 5 and
  // 1 and an any-root pattern with 3 give the order 5, 3, 1.
  explicit PatternApplicator(const RewritePatternSet &set) {
    DenseMap<const void *, Entries> byRoot;
    Entries anyRoot;
    unsigned index = 0;
    for (const auto &pattern : set.getPatterns()) {
      Entry entry{pattern.get(), index++};
      if (auto root = pattern->getRootKind())
        byRoot[root->getAsOpaquePointer()].push_back(entry);
      else
        anyRoot.push_back(entry);
    }
    sortInOrder(anyRoot);
    anyRootPatterns = toPatterns(anyRoot);
    for (auto &entry : byRoot) {
      Entries &forRoot = entry.second;
      sortInOrder(forRoot);
      Entries merged;
      // std::merge writes through an iterator and does not grow the vector, so the slots must
      // exist first. Both inputs are already sorted by the same `before`, which the merge
      // requires.
      merged.append(forRoot.size() + anyRoot.size(), Entry{nullptr, 0});
      std::merge(forRoot.begin(), forRoot.end(), anyRoot.begin(), anyRoot.end(), merged.begin(),
                 before);
      rootPatterns[entry.first] = toPatterns(merged);
    }
  }

  ArrayRef<const RewritePattern *> getPatterns(Operation *op) const {
    auto it = rootPatterns.find(op->getName().getAsOpaquePointer());
    return it == rootPatterns.end() ? ArrayRef<const RewritePattern *>(anyRootPatterns)
                                    : ArrayRef<const RewritePattern *>(it->second);
  }

private:
  struct Entry {
    // Not owned: the pattern set must outlive the applicator.
    const RewritePattern *pattern;
    unsigned index; // position in the set
  };
  using Entries = SmallVector<Entry, 4>;
  using Patterns = SmallVector<const RewritePattern *, 4>;

  // Higher benefit first. The index breaks ties, so no two entries compare equal and the unstable
  // std::sort still gives a fixed order.
  static bool before(const Entry &a, const Entry &b) {
    if (a.pattern->getBenefit() != b.pattern->getBenefit())
      return b.pattern->getBenefit() < a.pattern->getBenefit();
    return a.index < b.index;
  }
  static void sortInOrder(Entries &entries) { std::sort(entries.begin(), entries.end(), before); }
  static Patterns toPatterns(const Entries &entries) {
    Patterns patterns;
    for (const Entry &entry : entries)
      patterns.push_back(entry.pattern);
    return patterns;
  }

  DenseMap<const void *, Patterns> rootPatterns;
  Patterns anyRootPatterns;
};

// Drives one scope until a full round changes nothing. The folder and the rewriter both report to
// this object as listener, and the callbacks for IR changes set `changed`, keep the worklist
// current and pass the event on to the configured listener. Direct IR edits that bypass the
// rewriter are not seen.
class GreedyDriver : public RewriterBase::Listener {
public:
  GreedyDriver(Operation *scope, const PatternApplicator &applicator, GreedyRewriteConfig config)
      : root(scope), applicator(applicator), config(config), folder(scope->getContext(), this),
        rewriter(scope->getContext(), this) {}

  LogicalResult run(bool *changedOut) {
    bool everChanged = false;
    bool converged = false;
    // Convergence needs a round without changes within the limit. With maxIterations 1, a run that
    // changes anything returns failure even if nothing is left to do.
    for (unsigned iteration = 0; iteration < config.maxIterations; ++iteration) {
      populateWorklist();
      folder.clear();
      bool changed = processWorklist();
      everChanged |= changed;
      if (!changed) {
        converged = true;
        break;
      }
    }
    if (changedOut)
      *changedOut = everChanged;
    return success(converged);
  }

  // ----- Listener ---------------------------------------------------------------------------
  void notifyOperationInserted(Operation *op, Block *previous) override {
    changed = true;
    addNested(op);
    if (config.listener)
      config.listener->notifyOperationInserted(op, previous);
  }
  void notifyBlockInserted(Block *block, Region *previous) override {
    changed = true;
    if (config.listener)
      config.listener->notifyBlockInserted(block, previous);
  }
  void notifyOperationModified(Operation *op) override {
    changed = true;
    addToWorklist(op);
    if (config.listener)
      config.listener->notifyOperationModified(op);
  }
  void notifyOperationReplaced(Operation *op, ValueRange values) override {
    changed = true;
    // Users are read from the old results, so this has to run while they still use them. Their new
    // operands may let them match or fold.
    for (OpResult result : op->getResults())
      for (Operation *user : result.getUsers())
        addToWorklist(user);
    if (config.listener)
      config.listener->notifyOperationReplaced(op, values);
  }
  void notifyOperationErased(Operation *op) override {
    changed = true;
    removeFromWorklist(op);
    folder.notifyRemoval(op);
    // With this use gone, an operand's definition may have become dead, so it is queued again. The
    // operands must still be readable at this point.
    for (Value operand : op->getOperands())
      if (Operation *def = operand ? operand.getDefiningOp() : nullptr)
        addToWorklist(def);
    if (config.listener)
      config.listener->notifyOperationErased(op);
  }
  void notifyBlockErased(Block *block) override {
    changed = true;
    if (config.listener)
      config.listener->notifyBlockErased(block);
  }
  void notifyMatchFailure(Location loc, StringRef reason) override {
    if (config.listener)
      config.listener->notifyMatchFailure(loc, reason);
  }

private:
  /// The operations of this scope: everything nested in `root` except the insides of nested
  /// isolated operations, which are scopes of their own.
  void populateWorklist() {
    worklist.clear();
    positions.clear();
    SmallVector<Operation *, 64> ops;
    for (Region &region : root->getRegions())
      region.walk(
          [&](Operation *op) {
            ops.push_back(op);
            // A nested isolated operation is itself on the list; its contents are not.
            return op->hasTrait<OpTrait::IsIsolatedFromAbove>() ? WalkResult::skip()
                                                                : WalkResult::advance();
          },
          WalkOrder::PreOrder);
    // A stack: push in reverse so that operations come off in program order.
    for (size_t i = ops.size(); i > 0; --i)
      addToWorklist(ops[i - 1]);
  }
  void addNested(Operation *op) {
    op->walk([&](Operation *nested) { addToWorklist(nested); });
  }
  void addToWorklist(Operation *op) {
    // The root is never rewritten by its own driver, and a queued operation is not queued twice.
    if (op == root || positions.contains(op))
      return;
    positions[op] = unsigned(worklist.size());
    worklist.push_back(op);
  }
  void removeFromWorklist(Operation *op) {
    auto it = positions.find(op);
    if (it == positions.end())
      return;
    // The slot is nulled, not removed, so the other stored positions stay right: in [a, b, c],
    // dropping b leaves c at 2. popWorklist skips the hole.
    worklist[it->second] = nullptr;
    positions.erase(it);
  }
  Operation *popWorklist() {
    while (!worklist.empty()) {
      Operation *op = worklist.pop_back_val();
      if (!op)
        continue;
      // Forgotten before processing so that the operation can be queued again while it is handled.
      positions.erase(op);
      return op;
    }
    return nullptr;
  }

  bool processWorklist() {
    changed = false;
    while (Operation *op = popWorklist()) {
      if (config.fold && wouldOpBeTriviallyDead(op)) {
        rewriter.eraseOp(op);
        continue;
      }
      if (config.fold) {
        if (op->hasTrait<OpTrait::ConstantLike>()) {
          // True means the operation was a duplicate and is gone, so patterns must not see it.
          if (folder.insertKnownConstant(op))
            continue;
        } else {
          bool inPlace = false;
          if (succeeded(folder.tryToFold(op, &inPlace))) {
            if (inPlace)
              addToWorklist(op);
            // After a successful fold the operation is either gone or queued again, so its
            // patterns wait for that later visit.
            continue;
          }
        }
      }
      for (const RewritePattern *pattern : applicator.getPatterns(op)) {
        // Set again for each pattern, since an earlier one may have moved the insertion point
        // before it failed.
        rewriter.setInsertionPoint(op);
        if (succeeded(pattern->matchAndRewrite(op, rewriter))) {
          changed = true;
          // The pattern may have erased or replaced `op`, so the rest of the list is not tried on
          // it.
          break;
        }
      }
    }
    return changed;
  }

  Operation *root;
  const PatternApplicator &applicator;
  GreedyRewriteConfig config;
  OperationFolder folder;
  PatternRewriter rewriter;
  SmallVector<Operation *, 64> worklist;
  DenseMap<Operation *, unsigned> positions;
  bool changed = false;
};

} // namespace

LogicalResult norq::applyPatternsGreedily(Operation *root, const RewritePatternSet &patterns,
                                          GreedyRewriteConfig config, bool *changed) {
  // Each isolated-from-above operation is a scope of its own, driven to its fixed point
  // before the scopes around it: its worklist and constants stay the size of one function,
  // however large the module.
  SmallVector<Operation *, 16> scopes;
  for (Region &region : root->getRegions())
    region.walk([&](Operation *op) {
      if (op->hasTrait<OpTrait::IsIsolatedFromAbove>())
        scopes.push_back(op);
    });
  // Pushed last, whether or not it is isolated, so the root scope sees finished inner scopes.
  scopes.push_back(root);
  PatternApplicator applicator(patterns);
  bool converged = true, anyChange = false;
  for (Operation *scope : scopes) {
    bool scopeChanged = false;
    GreedyDriver driver(scope, applicator, config);
    // `&=` does not short-circuit, so a scope that fails to converge does not stop later ones.
    converged &= succeeded(driver.run(&scopeChanged));
    anyChange |= scopeChanged;
  }
  if (changed)
    *changed = anyChange;
  return success(converged);
}

// Dialect-wide patterns are added before those of single operations, so they come first where
// benefits are equal.
void norq::populateCanonicalizationPatterns(NORQContext *context, RewritePatternSet &patterns) {
  for (Dialect *dialect : context->getLoadedDialects())
    dialect->getCanonicalizationPatterns(patterns);
  for (RegisteredOperationName name : context->getRegisteredOperations())
    name.getCanonicalizationPatterns(patterns, context);
}

// On failure the rewrites made so far stay in the IR.
LogicalResult norq::canonicalize(Operation *root) {
  RewritePatternSet patterns(root->getContext());
  populateCanonicalizationPatterns(root->getContext(), patterns);
  if (succeeded(applyPatternsGreedily(root, patterns)))
    return success();
  return root->emitError("canonicalization did not converge");
}
