// Rewrite patterns and the rewriter they change IR through.
//
// A pattern matches a root operation (by name, or any operation) and, on success, rewrites
// it through a `PatternRewriter`. Every change goes through the rewriter so that its listener
// (the greedy driver, or a test) hears of each created, modified, replaced and erased
// operation, and of each match failure with its location and reason.
//
// Ownership: a `RewritePatternSet` owns its patterns and keeps them in insertion order.
#pragma once

#include "norq/IR/Builders.h"
#include "norq/IR/OpDefinition.h"

#include <memory>
#include <vector>

namespace norq {

/// The benefit of a pattern: higher runs first.
class PatternBenefit {
public:
  PatternBenefit(unsigned benefit = 1) : benefit(benefit) {}
  unsigned getBenefit() const { return benefit; }
  bool operator<(const PatternBenefit &other) const { return benefit < other.benefit; }
  bool operator==(const PatternBenefit &other) const { return benefit == other.benefit; }

private:
  unsigned benefit;
};

class PatternRewriter;

class Pattern {
public:
  virtual ~Pattern();
  /// The root operation name, or none when the pattern matches any operation.
  std::optional<OperationName> getRootKind() const { return rootKind; }
  PatternBenefit getBenefit() const { return benefit; }
  NORQContext *getContext() const { return context; }
  /// The operations the pattern may create.
  ArrayRef<OperationName> getGeneratedOps() const { return generatedOps; }
  /// A name for debugging and listeners (the class name by default).
  StringRef getDebugName() const { return debugName; }
  void setDebugName(StringRef name) { debugName = name.str(); }

protected:
  struct MatchAnyOpTypeTag {};
  Pattern(StringRef rootName, PatternBenefit benefit, NORQContext *context,
          ArrayRef<StringRef> generatedNames = {});
  Pattern(MatchAnyOpTypeTag, PatternBenefit benefit, NORQContext *context,
          ArrayRef<StringRef> generatedNames = {});

private:
  std::optional<OperationName> rootKind;
  PatternBenefit benefit;
  NORQContext *context;
  SmallVector<OperationName, 2> generatedOps;
  std::string debugName;
};

class RewritePattern : public Pattern {
public:
  /// Tries to match `op` and rewrite it; on failure nothing has changed.
  virtual LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const = 0;

protected:
  using Pattern::Pattern;
};

/// A pattern whose root is the operation class `SourceOp`.
template <typename SourceOp> class OpRewritePattern : public RewritePattern {
public:
  using OpType = SourceOp;
  OpRewritePattern(NORQContext *context, PatternBenefit benefit = 1,
                   ArrayRef<StringRef> generatedNames = {})
      : RewritePattern(SourceOp::getOperationName(), benefit, context, generatedNames) {}

  LogicalResult matchAndRewrite(Operation *op, PatternRewriter &rewriter) const final {
    return matchAndRewrite(zeth::cast<SourceOp>(op), rewriter);
  }
  virtual LogicalResult matchAndRewrite(SourceOp op, PatternRewriter &rewriter) const = 0;
};

class RewritePatternSet {
public:
  explicit RewritePatternSet(NORQContext *context) : context(context) {}
  NORQContext *getContext() const { return context; }

  /// Adds patterns constructed with (context, args...), in order.
  template <typename... Patterns, typename... Args> RewritePatternSet &add(Args &&...args) {
    (addOne<Patterns>(std::forward<Args>(args)...), ...);
    return *this;
  }
  RewritePatternSet &add(std::unique_ptr<RewritePattern> pattern) {
    patterns.push_back(std::move(pattern));
    return *this;
  }
  /// A pattern from a function `LogicalResult(OpTy, PatternRewriter&)`.
  template <typename OpTy>
  RewritePatternSet &add(LogicalResult (*fn)(OpTy, PatternRewriter &), PatternBenefit benefit = 1) {
    struct FnPattern : public OpRewritePattern<OpTy> {
      FnPattern(NORQContext *c, PatternBenefit b, LogicalResult (*fn)(OpTy, PatternRewriter &))
          : OpRewritePattern<OpTy>(c, b), fn(fn) {}
      LogicalResult matchAndRewrite(OpTy op, PatternRewriter &rewriter) const override {
        return fn(op, rewriter);
      }
      LogicalResult (*fn)(OpTy, PatternRewriter &);
    };
    patterns.push_back(std::make_unique<FnPattern>(context, benefit, fn));
    return *this;
  }

  ArrayRef<std::unique_ptr<RewritePattern>> getPatterns() const { return patterns; }
  std::vector<std::unique_ptr<RewritePattern>> takePatterns() { return std::move(patterns); }
  size_t size() const { return patterns.size(); }

private:
  template <typename T, typename... Args> void addOne(Args &&...args) {
    auto pattern = std::make_unique<T>(context, std::forward<Args>(args)...);
    if (pattern->getDebugName().empty())
      pattern->setDebugName(detail::getTypeName<T>());
    patterns.push_back(std::move(pattern));
  }
  NORQContext *context;
  std::vector<std::unique_ptr<RewritePattern>> patterns;
};

/// A builder whose every change to existing IR is announced to its listener.
class RewriterBase : public OpBuilder {
public:
  struct Listener : public OpBuilder::Listener {
    virtual void notifyOperationModified(Operation *op);
    /// `op`'s results are about to be replaced by `values`.
    virtual void notifyOperationReplaced(Operation *op, ValueRange values);
    /// `op` is about to be erased.
    virtual void notifyOperationErased(Operation *op);
    virtual void notifyBlockErased(Block *block);
    /// A pattern failed to match, with its reason.
    virtual void notifyMatchFailure(Location loc, StringRef reason);
  };

  /// Replaces every use of `op`'s results with `values` and erases `op`. A null value is
  /// allowed for a result that has no uses.
  void replaceOp(Operation *op, ValueRange values);
  void replaceOp(Operation *op, Operation *newOp);
  template <typename OpTy, typename... Args>
  OpTy replaceOpWithNewOp(Operation *op, Args &&...args) {
    auto newOp = create<OpTy>(op->getLoc(), std::forward<Args>(args)...);
    replaceOp(op, newOp.getOperation());
    return newOp;
  }
  /// Erases an operation whose results have no uses, announcing it and every operation nested
  /// in it (those first). Uses that remain are dropped, leaving their operands null: a fault
  /// of the caller, which the greedy driver's checking mode reports.
  void eraseOp(Operation *op);
  void eraseBlock(Block *block);
  void replaceAllUsesWith(Value from, Value to);
  void replaceUsesWithIf(Value from, Value to, function_ref<bool(OpOperand &)> shouldReplace);

  /// Runs `callback`, which changes `op` in place, and announces the change.
  void modifyOpInPlace(Operation *op, function_ref<void()> callback);
  void startOpModification(Operation *) {}
  void finalizeOpModification(Operation *op);

  /// Reports why a match failed to the listener; always returns failure.
  LogicalResult notifyMatchFailure(Location loc, const Twine &reason);
  LogicalResult notifyMatchFailure(Operation *op, const Twine &reason) {
    return notifyMatchFailure(op->getLoc(), reason);
  }

  /// Splits `block` before `before`; the new block holds the operations from there on.
  Block *splitBlock(Block *block, Block::iterator before);
  /// Moves the blocks of `region` before `before` in `parent` (or at its end).
  void inlineRegionBefore(Region &region, Region &parent, Region::iterator before);
  void inlineRegionBefore(Region &region, Block *before);
  /// Moves `source`'s operations to the end of `dest`, replacing `source`'s arguments by
  /// `arguments`, and erases `source`, which must have no predecessors.
  void mergeBlocks(Block *source, Block *dest, ValueRange arguments = {});
  /// Moves `source`'s operations before `before`, replacing its arguments; erases `source`.
  void inlineBlockBefore(Block *source, Block *dest, Block::iterator before,
                         ValueRange arguments = {});

  Listener *getRewriteListener() const { return static_cast<Listener *>(listener); }

protected:
  explicit RewriterBase(NORQContext *context, Listener *listener = nullptr)
      : OpBuilder(context, listener) {}
};

class PatternRewriter : public RewriterBase {
public:
  explicit PatternRewriter(NORQContext *context, Listener *listener = nullptr)
      : RewriterBase(context, listener) {}
};

/// A rewriter for code outside pattern application.
class IRRewriter : public RewriterBase {
public:
  explicit IRRewriter(NORQContext *context, Listener *listener = nullptr)
      : RewriterBase(context, listener) {}
  explicit IRRewriter(const OpBuilder &builder) : RewriterBase(builder.getContext()) {
    restoreInsertionPoint(builder.saveInsertionPoint());
  }
};

} // namespace norq
