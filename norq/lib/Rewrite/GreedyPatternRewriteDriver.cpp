// The greedy pattern driver and canonicalization.
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/SideEffectInterfaces.h"
#include "norq/Rewrite/FoldUtils.h"
#include "zeth/ErrorHandling.h"

#include <algorithm>
#include <string>

#ifndef NORQ_EXPENSIVE_REWRITE_CHECKS
#define NORQ_EXPENSIVE_REWRITE_CHECKS 0
#endif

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

class GreedyDriver : public RewriterBase::Listener {
public:
  GreedyDriver(Operation *scope, const PatternApplicator &applicator, GreedyRewriteConfig config)
      : root(scope), applicator(applicator), config(config), folder(scope->getContext(), this),
        rewriter(scope->getContext(), this) {}

  LogicalResult run(bool *changedOut) {
    bool everChanged = false;
    bool converged = false;
    // The work of a pass is bounded by the size of the scope when the driver started (with
    // room for small scopes that grow legitimately), so that patterns that keep undoing each
    // other, or keep growing the IR, cannot keep a pass (or the IR's size) going without end.
    size_t initialSize = populateWorklist();
    visitBudget = size_t(config.maxVisitsPerOperation) * (initialSize + kSmallScope);
    if (checking)
      verifiedAtStart = succeeded(verifyQuietly(root, nullptr));
    for (unsigned iteration = 0; iteration < config.maxIterations; ++iteration) {
      if (iteration)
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
    // A new operation may reuse the address of one erased earlier in the step.
    if (!erasedInStep.empty())
      op->walk([&](Operation *nested) { erasedInStep.erase(nested); });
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
    addIfInScope(op);
    if (config.listener)
      config.listener->notifyOperationModified(op);
  }
  void notifyOperationReplaced(Operation *op, ValueRange values) override {
    changed = true;
    for (OpResult result : op->getResults())
      for (Operation *user : result.getUsers())
        addIfInScope(user);
    if (config.listener)
      config.listener->notifyOperationReplaced(op, values);
  }
  void notifyOperationErased(Operation *op) override {
    changed = true;
    removeFromWorklist(op);
    folder.notifyRemoval(op);
    erasedInStep.insert(op);
    // Uses that remain now are faults unless their owners go in the same erasure.
    if (checking)
      for (OpResult result : op->getResults())
        for (Operation *user : result.getUsers())
          stillUsing.push_back(user);
    // The defining operations may go in the same erasure (the operands of operations nested
    // in an erased one): they are revisited once the step is over, if they still exist.
    for (Value operand : op->getOperands())
      if (Operation *def = operand ? operand.getDefiningOp() : nullptr)
        revisit.push_back(def);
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
  /// isolated operations, which are scopes of their own. Returns how many there are.
  size_t populateWorklist() {
    worklist.clear();
    positions.clear();
    SmallVector<Operation *, 64> ops;
    for (Region &region : root->getRegions())
      region.walk(
          [&](Operation *op) {
            ops.push_back(op);
            return op->hasTrait<OpTrait::IsIsolatedFromAbove>() ? WalkResult::skip()
                                                                : WalkResult::advance();
          },
          WalkOrder::PreOrder);
    // A stack: push in reverse so that operations come off in program order.
    for (size_t i = ops.size(); i > 0; --i)
      addToWorklist(ops[i - 1]);
    return ops.size();
  }
  void addNested(Operation *op) {
    op->walk([&](Operation *nested) { addToWorklist(nested); });
  }
  void addToWorklist(Operation *op) {
    if (op == root || positions.contains(op))
      return;
    positions[op] = unsigned(worklist.size());
    worklist.push_back(op);
  }
  /// Users and definitions may lie outside the root when it is not isolated from above.
  void addIfInScope(Operation *op) {
    if (root->isProperAncestor(op))
      addToWorklist(op);
  }
  void removeFromWorklist(Operation *op) {
    auto it = positions.find(op);
    if (it == positions.end())
      return;
    worklist[it->second] = nullptr;
    positions.erase(it);
  }
  Operation *popWorklist() {
    while (!worklist.empty()) {
      Operation *op = worklist.pop_back_val();
      if (!op)
        continue;
      positions.erase(op);
      return op;
    }
    return nullptr;
  }
  /// Ends the step of one operation: the defining operations of what was erased go back on
  /// the worklist unless they were erased too.
  void finishStep() {
    for (Operation *def : revisit)
      if (!erasedInStep.contains(def))
        addIfInScope(def);
    revisit.clear();
    erasedInStep.clear();
    stillUsing.clear();
  }

  bool processWorklist() {
    changed = false;
    size_t visits = 0;
    while (Operation *op = popWorklist()) {
      if (++visits > visitBudget) {
        // The pass has done all the work it may: the next pass starts afresh.
        changed = true;
        break;
      }
      processOne(op);
      finishStep();
    }
    return changed;
  }

  void processOne(Operation *op) {
    if (config.fold && wouldOpBeTriviallyDead(op)) {
      rewriter.eraseOp(op);
      return check([] { return std::string("the removal of a dead operation"); });
    }
    if (config.fold) {
      if (op->hasTrait<OpTrait::ConstantLike>()) {
        if (folder.insertKnownConstant(op))
          return check([] { return std::string("the sharing of a constant"); });
      } else {
        std::string name = checking ? op->getName().getStringRef().str() : std::string();
        bool inPlace = false;
        if (succeeded(folder.tryToFold(op, &inPlace))) {
          if (inPlace)
            addToWorklist(op);
          return check([&] { return "the fold of '" + name + "'"; });
        }
      }
    }
    for (const RewritePattern *pattern : applicator.getPatterns(op)) {
      rewriter.setInsertionPoint(op);
      if (succeeded(pattern->matchAndRewrite(op, rewriter))) {
        changed = true;
        return check([&] { return "the pattern '" + pattern->getDebugName().str() + "'"; });
      }
    }
  }

  // ----- Checking mode ----------------------------------------------------------------------
  /// After a step that changed the IR: no operation that remains uses one erased in the step,
  /// and neither the constant table nor the worklist holds one. Then, over the whole scope:
  /// every operand refers to an operation that exists, the table and the worklist hold only
  /// such operations, and the scope still verifies (when it did at the start). The scope-wide
  /// checks follow every step in scopes of up to `kFullCheckSize` operations; in larger ones
  /// (as large as the last such check found) they follow every (size / kFullCheckSize)-th
  /// step, so that their cost stays linear in the work done. `describe` names what made the step.
  static constexpr size_t kFullCheckSize = 256;
  template <typename Describe> void check(Describe describe) {
    if (!checking)
      return;
    std::string fault;
    for (Operation *user : stillUsing)
      if (fault.empty() && !erasedInStep.contains(user) && hasNullOperand(user))
        fault = "'" + user->getName().getStringRef().str() + "' still uses an erased operation";
    for (Operation *op : erasedInStep) {
      if (fault.empty() && folder.knows(op))
        fault = "the constant table holds an erased operation";
      if (fault.empty() && positions.contains(op))
        fault = "the worklist holds an erased operation";
    }
    if (fault.empty() && ++stepsSinceFullCheck >= fullCheckInterval) {
      stepsSinceFullCheck = 0;
      fullCheckInterval = std::max<size_t>(1, checkScope(fault) / kFullCheckSize);
    }
    if (!fault.empty())
      zeth::report_fatal_error("rewrite check failed after " + describe() + ": " + fault);
  }
  static bool hasNullOperand(Operation *op) {
    for (Value operand : op->getOperands())
      if (!operand)
        return true;
    return false;
  }
  /// Returns the number of operations in the scope.
  size_t checkScope(std::string &fault) {
    DenseSet<Operation *> live;
    bool isolated = root->hasTrait<OpTrait::IsIsolatedFromAbove>();
    root->walk([&](Operation *op) { live.insert(op); });
    root->walk([&](Operation *op) {
      for (Value operand : op->getOperands()) {
        Operation *def = operand ? operand.getDefiningOp() : nullptr;
        if (fault.empty() && (!operand || (isolated && def && !live.contains(def))))
          fault = "an operand of '" + op->getName().getStringRef().str() +
                  "' refers to an erased operation";
      }
    });
    folder.forEachConstant([&](Operation *constant) {
      if (fault.empty() && !live.contains(constant))
        fault = "the constant table holds an erased operation";
    });
    for (Operation *op : worklist)
      if (fault.empty() && op && !live.contains(op))
        fault = "the worklist holds an erased operation";
    if (fault.empty() && verifiedAtStart && failed(verifyQuietly(root, &fault)))
      fault = "'" + root->getName().getStringRef().str() + "' no longer verifies: " + fault;
    return live.size();
  }
  /// Verifies `op` without reporting; the first message goes to `message`.
  static LogicalResult verifyQuietly(Operation *op, std::string *message) {
    ScopedDiagnosticHandler handler(op->getContext(), [&](Diagnostic &diag) {
      if (message && message->empty())
        *message = diag.str();
      return success();
    });
    return verify(op);
  }

  Operation *root;
  const PatternApplicator &applicator;
  GreedyRewriteConfig config;
  OperationFolder folder;
  PatternRewriter rewriter;
  SmallVector<Operation *, 64> worklist;
  DenseMap<Operation *, unsigned> positions;
  /// Of the current step: the operations erased (addresses only: they no longer exist unless
  /// inserted again), and the defining operations of their operands.
  DenseSet<Operation *> erasedInStep;
  SmallVector<Operation *, 8> revisit;
  /// Of the current step, in the checking mode: the users of erased operations' results at
  /// the moment of erasure.
  SmallVector<Operation *, 8> stillUsing;
  size_t fullCheckInterval = 1, stepsSinceFullCheck = 0;
  /// The visits a pass may make; every scope has the budget of at least `kSmallScope` more
  /// operations than it holds.
  static constexpr size_t kSmallScope = 64;
  size_t visitBudget = 0;
  bool changed = false;
  // A constant, so that a build without the checks carries none of their work.
  static constexpr bool checking = NORQ_EXPENSIVE_REWRITE_CHECKS;
  bool verifiedAtStart = false;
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

bool norq::expensiveRewriteChecksEnabled() { return NORQ_EXPENSIVE_REWRITE_CHECKS; }

LogicalResult norq::canonicalize(Operation *root) {
  RewritePatternSet patterns(root->getContext());
  populateCanonicalizationPatterns(root->getContext(), patterns);
  GreedyRewriteConfig config;
  if (succeeded(applyPatternsGreedily(root, patterns, config)))
    return success();
  root->emitWarning("canonicalization did not converge within ")
      << config.maxIterations << " passes";
  return failure();
}
