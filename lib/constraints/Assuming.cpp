// The hand-written hooks of "shape.assuming" and "shape.assuming_yield": the custom syntax,
// the body-builder build, the region-branch answers, the inlining of the body into the
// surrounding block and the canonicalization patterns. The rest of both classes is generated
// from Assuming.ops.
#include "shape/ShapeOps.h"

#include "Assuming.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.assuming ------------------------------------------------------------------===//

// %witness [-> (types)] { body } [attr-dict]
ParseResult AssumingOp::parse(OpAsmParser &parser, OperationState &result) {
  Region *body = result.addRegion();
  OpAsmParser::UnresolvedOperand witness;
  Type witnessType = WitnessType::get(result.getContext());
  if (parser.parseOperand(witness) ||
      parser.resolveOperand(witness, witnessType, result.operands) ||
      parser.parseOptionalArrowTypeList(result.types) ||
      parser.parseRegion(*body, /*arguments=*/{}))
    return failure();
  // Without results the body's terminator is left out of the text.
  impl::ensureRegionTerminator<AssumingYieldOp>(*body, parser.getBuilder(), result.location);
  return parser.parseOptionalAttrDict(result.attributes);
}

void AssumingOp::print(OpAsmPrinter &printer) {
  bool yieldsValues = !getResults().empty();
  printer << ' ' << getWitness();
  if (yieldsValues) {
    printer << " -> (";
    bool first = true;
    for (Type type : getOperation()->getResultTypes()) {
      if (!first)
        printer << ", ";
      printer << type;
      first = false;
    }
    printer << ')';
  }
  printer << ' ';
  printer.printRegion(getDoRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/yieldsValues);
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

void AssumingOp::build(OpBuilder &builder, OperationState &state, Value witness,
                       function_ref<SmallVector<Value, 2>(OpBuilder &, Location)> bodyBuilder) {
  OpBuilder::InsertionGuard guard(builder);
  state.addOperands(witness);
  Region *body = state.addRegion();
  builder.createBlock(body, body->end());
  SmallVector<Value, 2> yielded = bodyBuilder(builder, state.location);
  AssumingYieldOp::create(builder, state.location, ValueRange(yielded));
  for (Value value : yielded)
    state.addTypes(value.getType());
}

// Control enters the body from the operation and leaves it for the operation's results; the
// witness is not passed into the body.
void AssumingOp::getSuccessorRegions(RegionBranchPoint point,
                                     SmallVectorImpl<RegionSuccessor> &regions) {
  if (point.isParent())
    regions.push_back(RegionSuccessor(&getDoRegion()));
  else
    regions.push_back(RegionSuccessor(getResults()));
}

ValueRange AssumingOp::getSuccessorInputs(RegionSuccessor successor) {
  if (successor.isParent())
    return getResults();
  return ValueRange();
}

/// The terminator of a well-formed body; null unless the region has exactly one block and it
/// ends in "shape.assuming_yield" (the patterns then leave the operation alone).
static AssumingYieldOp getBodyYield(AssumingOp op) {
  Region &region = op.getDoRegion();
  if (!region.hasOneBlock() || region.front().empty())
    return AssumingYieldOp();
  return zeth::dyn_cast<AssumingYieldOp>(&region.front().back());
}

/// Whether the body ends in a yield of one value per result, which inlining needs.
static bool isInlinable(AssumingOp op) {
  AssumingYieldOp yield = getBodyYield(op);
  return yield && yield->getNumOperands() == op->getNumResults();
}

void AssumingOp::inlineRegionIntoParent(AssumingOp &op, PatternRewriter &rewriter) {
  if (!isInlinable(op) || !rewriter.getInsertionBlock())
    return;
  Block *blockBefore = rewriter.getInsertionBlock();
  Block::iterator insertionPoint = rewriter.getInsertionPoint();
  Block *body = &op.getDoRegion().front();
  Block *blockAfter = rewriter.splitBlock(blockBefore, insertionPoint);
  Operation *yield = body->getTerminator();
  rewriter.inlineRegionBefore(op.getDoRegion(), blockAfter);
  rewriter.replaceOp(op.getOperation(), yield->getOperands());
  rewriter.eraseOp(yield);
  rewriter.mergeBlocks(body, blockBefore);
  rewriter.mergeBlocks(blockAfter, blockBefore);
}

namespace {

/// Results without uses are dropped, together with the values the body yields for them.
struct AssumingOpRemoveUnusedResults : public OpRewritePattern<AssumingOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(AssumingOp op, PatternRewriter &rewriter) const override {
    // A body that yields fewer values than there are results has no value for some of them.
    AssumingYieldOp yield = getBodyYield(op);
    if (!yield || yield->getNumOperands() < op->getNumResults())
      return failure();
    Block *body = &op.getDoRegion().front();
    SmallVector<Value, 4> usedValues;
    unsigned count = std::min(op->getNumResults(), yield->getNumOperands());
    for (unsigned i = 0; i < count; ++i)
      if (!op->getResult(i).use_empty())
        usedValues.push_back(yield->getOperand(i));
    if (usedValues.size() == yield->getNumOperands())
      return failure();

    rewriter.setInsertionPointToEnd(body);
    auto newYield = AssumingYieldOp::create(rewriter, yield->getLoc(), ValueRange(usedValues));
    rewriter.replaceOp(yield.getOperation(), newYield.getOperation());

    rewriter.setInsertionPoint(op);
    SmallVector<Type, 4> types;
    for (Value value : usedValues)
      types.push_back(value.getType());
    auto newOp = AssumingOp::create(rewriter, op.getLoc(), TypeRange(types), op.getWitness());
    newOp.getDoRegion().takeBody(op.getDoRegion());

    SmallVector<Value, 4> replacements;
    unsigned next = 0;
    for (Value result : op->getResults())
      replacements.push_back(result.use_empty() ? Value() : newOp->getResult(next++));
    rewriter.replaceOp(op.getOperation(), ValueRange(replacements));
    return success();
  }
};

/// Under a passing constant witness the body runs in place of the region. A failing one
/// keeps the guard: inlining would run what it guards as if the requirement held.
struct AssumingWithTrue : public OpRewritePattern<AssumingOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(AssumingOp op, PatternRewriter &rewriter) const override {
    auto witness = op.getWitness().getDefiningOp<ConstWitnessOp>();
    if (!witness || !witness.getPassingAttr() || !witness.getPassing() || !isInlinable(op))
      return failure();
    AssumingOp::inlineRegionIntoParent(op, rewriter);
    return success();
  }
};

} // namespace

void AssumingOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<AssumingOpRemoveUnusedResults, AssumingWithTrue>();
}

//===-- shape.assuming_yield ------------------------------------------------------------===//

void AssumingYieldOp::build(OpBuilder &, OperationState &) {}
