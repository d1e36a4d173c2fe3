// The hand-written hooks of "shape.assuming_all": the operand count, the folder and the
// canonicalization patterns. The rest of the class, and the AssumingAllOneOp rule, are
// generated from AssumingAll.ops.
#include "shape/ShapeOps.h"

#include "AssumingAll.cpp.inc"

#include "shape_ops/OperandListPatterns.h"

#include "zeth/DenseSet.h"

#include <algorithm>

using namespace norq;
using namespace norq::shape;

LogicalResult AssumingAllOp::verify() {
  if (getInputs().empty())
    return emitOpError("no operands specified");
  return success();
}

// Known-passing inputs are dropped from the operation, from the last one down, so that what
// stays is what is still unknown. A failing input decides the whole conjunction.
OpFoldResult AssumingAllOp::fold(FoldAdaptor adaptor) {
  ArrayRef<Attribute> constants = adaptor.getInputs();
  for (size_t index = constants.size(); index-- > 0;) {
    // A constant that is no boolean (a poison value, say) is as good as none.
    auto passing = zeth::dyn_cast_or_null<BoolAttr>(constants[index]);
    if (!passing)
      return {};
    getOperation()->eraseOperand(unsigned(index));
    if (!passing.getValue())
      return passing;
  }
  return BoolAttr::get(getContext(), true);
}

namespace {

/// Inputs that are conjunctions themselves give way to their inputs, one level at a time.
struct MergeAssumingAllOps : public OpRewritePattern<AssumingAllOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(AssumingAllOp op, PatternRewriter &rewriter) const override {
    if (op.getInputs().empty())
      return failure();
    SmallVector<Value, 8> inputs;
    for (Value input : op.getInputs()) {
      if (auto nested = input.getDefiningOp<AssumingAllOp>())
        inputs.append(nested.getInputs().begin(), nested.getInputs().end());
      else
        inputs.push_back(input);
    }
    if (inputs.size() == op.getInputs().size())
      return failure();
    auto merged = AssumingAllOp::create(rewriter, op.getLoc(), ValueRange(inputs),
                                        ArrayRef<NamedAttribute>{});
    rewriter.replaceOp(op.getOperation(), merged.getOperation());
    return success();
  }
};

/// A broadcastability constraint whose shapes are all among those of another one is implied
/// by it: broadcastable shapes stay broadcastable when some are left out. Constraints with
/// more operands are tried as the covering ones first.
struct AssumingAllOfCstrBroadcastable : public OpRewritePattern<AssumingAllOp> {
  using OpRewritePattern::OpRewritePattern;

  struct Constraint {
    CstrBroadcastableOp op;
    zeth::DenseSet<Value> shapes;
  };

  static bool isSubset(const zeth::DenseSet<Value> &subset, const zeth::DenseSet<Value> &set) {
    if (subset.size() > set.size())
      return false;
    for (Value value : subset)
      if (!set.contains(value))
        return false;
    return true;
  }

  LogicalResult matchAndRewrite(AssumingAllOp op, PatternRewriter &rewriter) const override {
    if (op.getInputs().empty())
      return failure();
    SmallVector<Constraint, 8> constraints;
    zeth::DenseSet<Operation *> seen;
    for (Value input : op.getInputs()) {
      auto constraint = input.getDefiningOp<CstrBroadcastableOp>();
      if (!constraint)
        return failure();
      if (!seen.insert(constraint.getOperation()).second)
        continue;
      Constraint &entry = constraints.emplace_back();
      entry.op = constraint;
      for (Value shape : constraint.getShapes())
        entry.shapes.insert(shape);
    }
    if (constraints.size() < 2)
      return failure();

    // A stable sort keeps first-seen order among equal operand counts.
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Constraint &lhs, const Constraint &rhs) {
                       return lhs.op->getNumOperands() > rhs.op->getNumOperands();
                     });

    SmallVector<CstrBroadcastableOp, 8> removed;
    for (size_t i = 0; i + 1 < constraints.size(); ++i) {
      const zeth::DenseSet<Value> &covering = constraints[i].shapes;
      auto kept = std::stable_partition(
          constraints.begin() + ptrdiff_t(i) + 1, constraints.end(),
          [&](const Constraint &later) { return !isSubset(later.shapes, covering); });
      for (auto it = kept; it != constraints.end(); ++it)
        removed.push_back(it->op);
      constraints.erase(kept, constraints.end());
    }
    if (removed.empty())
      return failure();

    SmallVector<Value, 8> inputs;
    for (Constraint &constraint : constraints)
      inputs.push_back(constraint.op.getResult());
    auto remaining = AssumingAllOp::create(rewriter, op.getLoc(), ValueRange(inputs),
                                           ArrayRef<NamedAttribute>{});
    rewriter.replaceOp(op.getOperation(), remaining.getOperation());
    for (CstrBroadcastableOp constraint : removed)
      if (constraint->use_empty())
        rewriter.eraseOp(constraint.getOperation());
    return success();
  }
};

/// Equality constraints that share a shape with what came before chain into one.
struct AssumingAllToCstrEqCanonicalization : public OpRewritePattern<AssumingAllOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(AssumingAllOp op, PatternRewriter &rewriter) const override {
    SmallVector<Value, 8> shapes;
    zeth::DenseSet<Value> listed;
    for (Value input : op.getInputs()) {
      auto equality = input.getDefiningOp<CstrEqOp>();
      if (!equality)
        return failure();
      OperandRange operands = equality.getShapes();
      bool sharesShape = std::any_of(operands.begin(), operands.end(),
                                     [&](Value shape) { return listed.contains(shape); });
      if (!shapes.empty() && !operands.empty() && !sharesShape)
        return failure();
      shapes.append(operands.begin(), operands.end());
      listed.insert(operands.begin(), operands.end());
    }
    auto fused =
        CstrEqOp::create(rewriter, op.getLoc(), ValueRange(shapes), ArrayRef<NamedAttribute>{});
    rewriter.replaceOp(op.getOperation(), fused.getOperation());
    return success();
  }
};

} // namespace

void AssumingAllOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns
      .add<MergeAssumingAllOps, AssumingAllOneOp, AssumingAllOfCstrBroadcastable,
           AssumingAllToCstrEqCanonicalization, RemoveDuplicateOperandsPattern<AssumingAllOp>>();
}
