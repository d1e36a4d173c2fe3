// The test dialect's operations, folds and patterns.
#include "TestDialect.h"
#include "norq/IR/CommonFolders.h"
#include "norq/IR/Matchers.h"

using namespace norq;
using namespace norq::test;

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::test::TestDialect)

TestDialect::TestDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
  // An operation class missing from this list is not registered with the dialect, so a new test
  // operation has to be added here as well as defined.
  addOperations<ConstantOp, AddOp, ForwardOp, OpaqueOp, PatternOp, VerifyOrderOp, IsolatedOp,
                RegionOp, TerminatorOp, PropsOp>();
}

// Turns a folded attribute back into an operation. A null result means that no constant can be
// built: the value carries no type, or its type differs from the requested one, which
// ConstantOp::verify would reject anyway.
Operation *TestDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                            Location loc) {
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed || typed.getType() != type)
    return nullptr;
  return builder.create<ConstantOp>(loc, typed).getOperation();
}

// Empty because the patterns here belong to one operation and are added by
// PatternOp::getCanonicalizationPatterns.
void TestDialect::getCanonicalizationPatterns(RewritePatternSet &) const {}

void ConstantOp::build(OpBuilder &, OperationState &state, TypedAttr value) {
  state.addAttribute("value", value);
  state.addTypes(value.getType());
}
LogicalResult ConstantOp::verify() {
  // The attribute can be absent or of another kind, so the null check must come before getType()
  // is called on it.
  auto value = dyn_cast_or_null<TypedAttr>(getValue());
  if (!value)
    return emitOpError("requires a typed 'value' attribute");
  if (value.getType() != getOperation()->getResult(0).getType())
    return emitOpError("requires the value's type to be the result type");
  return success();
}

void AddOp::build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
  state.addOperands({lhs, rhs});
  // The result takes its type from the left operand; the right operand's type is not looked at
  // here.
  state.addTypes(lhs.getType());
}
// Tries two folds in turn. With a zero on the right, x + 0 yields the existing value x, so x need
// not be constant; a zero on the left is not caught by this step. Otherwise two constant operands
// are summed as APInt, which wraps at the bit width: in i8, 200 + 100 gives 44.
OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  if (matchPattern(getOperation()->getOperand(1), m_Zero()))
    return getOperation()->getOperand(0);
  return constFoldBinaryOp<IntegerAttr, APInt, void>(
      adaptor.getOperands(), [](const APInt &a, const APInt &b) { return a + b; });
}

// ----- Patterns of test.pattern, chosen by its "rewrite" attribute ----------------------------

namespace {
// The shared guard of the patterns below. Once "applied" is set no pattern matches the operation
// again, which is what makes Mark stop after one rewrite.
bool wants(Operation *op, StringRef what) {
  auto attr = op->getAttrOfType<StringAttr>("rewrite");
  return attr && attr.getValue() == what && !op->hasAttr("applied");
}

struct CreateConstant : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    // The replacement supplies exactly one value, so an operation with any other number of results
    // is left alone.
    if (!wants(op, "create") || op->getNumResults() != 1)
      return failure();
    auto value = IntegerAttr::get(op->getResult(0).getType(), 42);
    auto constant = rewriter.create<ConstantOp>(op.getLoc(), TypedAttr(value));
    rewriter.replaceOp(op, ValueRange(constant->getResults()));
    return success();
  }
};

struct EraseOp : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    // An operation whose results still have uses stays; EraseUsed is the variant without this
    // guard.
    if (!wants(op, "erase") || !op->use_empty())
      return failure();
    rewriter.eraseOp(op);
    return success();
  }
};

/// Marks the operation with `mark` when its "rewrite" attribute is `what`.
struct Mark : public OpRewritePattern<PatternOp> {
  Mark(NORQContext *context, PatternBenefit benefit, StringRef what, StringRef mark)
      : OpRewritePattern(context, benefit), what(what), mark(mark) {}
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    if (!wants(op, what))
      return failure();
    // The attribute is changed through the rewriter, not directly on the operation, so that the
    // rewriter is told of the modification.
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("applied", rewriter.getStringAttr(mark)); });
    return success();
  }
  // Owned copies, since the StringRef arguments of the constructor do not keep their text alive.
  std::string what, mark;
};

struct FailWithReason : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    if (!wants(op, "fail"))
      return failure();
    // Matches but changes nothing: the outcome is a failure that carries a reason, unlike the
    // silent failure above.
    return rewriter.notifyMatchFailure(op, "test.pattern asked to fail");
  }
};
/// Flips a "state" attribute on every match: a rewrite that never reaches a fixed point.
struct Toggle : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    if (!wants(op, "toggle"))
      return failure();
    auto state = op->getAttrOfType<StringAttr>("state");
    // A missing "state" counts as off, so the sequence is on, off, on and so forth. "applied" is
    // never set, hence wants() keeps accepting the operation.
    StringRef next = state && state.getValue() == "on" ? "off" : "on";
    rewriter.modifyOpInPlace(op, [&] { op->setAttr("state", rewriter.getStringAttr(next)); });
    return success();
  }
};

/// Replaces itself by a "grown" operation of a new "grow" operation: a chain that grows on
/// every match, the worklist with it.
struct Grow : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    if (!wants(op, "grow") || op->getNumResults() != 1)
      return failure();
    Type type = op->getResult(0).getType();
    OperationState seed(op.getLoc(), PatternOp::getOperationName());
    seed.addAttribute("rewrite", rewriter.getStringAttr("grow"));
    seed.addTypes(type);
    // The new "grow" operation must exist first because the "grown" one uses its result. No
    // pattern asks for "grown", while the new "grow" matches again: after three matches there are
    // three "grown" operations chained behind one "grow".
    Operation *next = rewriter.create(seed);
    OperationState grown(op.getLoc(), PatternOp::getOperationName());
    grown.addAttribute("rewrite", rewriter.getStringAttr("grown"));
    grown.addOperands(next->getResult(0));
    grown.addTypes(type);
    rewriter.replaceOp(op, rewriter.create(grown));
    return success();
  }
};

/// A faulty pattern: erases the operation although its results are used.
struct EraseUsed : public OpRewritePattern<PatternOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(PatternOp op, PatternRewriter &rewriter) const override {
    if (!wants(op, "erase-used"))
      return failure();
    rewriter.eraseOp(op);
    return success();
  }
};
} // namespace

void PatternOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *context) {
  patterns.add<CreateConstant, EraseOp, FailWithReason, Toggle, Grow, EraseUsed>();
  // Both "benefit" marks accept the same operation, and whichever runs first sets "applied" and
  // shuts out the other. The higher benefit is added last, so "high" shows that benefit decided
  // and "low" that registration order did.
  patterns.add<Mark>(PatternBenefit(1), "benefit", "low");
  patterns.add<Mark>(PatternBenefit(2), "benefit", "high");
  // Equal benefits here, so the mark left behind reveals how the tie was broken. Swapping these
  // two lines changes what the test observes.
  patterns.add<Mark>(PatternBenefit(1), "order", "first");
  patterns.add<Mark>(PatternBenefit(1), "order", "second");
  (void)context;
}

// ----- Verification order ----------------------------------------------------------------------

static void trace(Operation *op, StringRef step) {
  if (auto name = op->getAttrOfType<StringAttr>("trace"))
    op->emitRemark() << step << " " << name.getValue();
}

template <typename ConcreteType>
LogicalResult FailingTrait<ConcreteType>::verifyTrait(Operation *op) {
  trace(op, "trait");
  if (op->hasAttr("fail_trait"))
    return op->emitOpError("failed its trait");
  return success();
}
template <typename ConcreteType>
LogicalResult FailingTrait<ConcreteType>::verifyRegionTrait(Operation *op) {
  trace(op, "region");
  if (op->hasAttr("fail_region"))
    return op->emitOpError("failed its region phase");
  return success();
}
// The trait's member templates are defined in this source file, so other files can link against
// them only through this instantiation. Another operation using the trait needs its own line.
template class norq::test::FailingTrait<VerifyOrderOp>;

LogicalResult VerifyOrderOp::verify() {
  trace(getOperation(), "verify");
  if (getOperation()->hasAttr("fail_verify"))
    return emitOpError("failed its verify");
  return success();
}

void IsolatedOp::build(OpBuilder &, OperationState &state) {
  state.addRegion()->push_back(new Block());
}

void TerminatorOp::build(OpBuilder &, OperationState &state, ValueRange operands) {
  state.addOperands(operands);
}

// An empty optional means the name is not an inherent attribute; a present but null Attribute
// means "count" is known and unset.
std::optional<Attribute> PropsOp::getInherentAttr(NORQContext *, const Properties &props,
                                                  StringRef name) {
  if (name == "count")
    return Attribute(props.count);
  return std::nullopt;
}
void PropsOp::setInherentAttr(Properties &props, StringRef name, Attribute value) {
  // A null or non-integer value clears the count, and other names are ignored.
  if (name == "count")
    props.count = dyn_cast_or_null<IntegerAttr>(value);
}
void PropsOp::populateInherentAttrs(NORQContext *context, const Properties &props,
                                    NamedAttrList &attrs) {
  if (props.count)
    attrs.append(StringAttr::get(context, "count"), props.count);
}
// Anything but a dictionary, null included, is a failure, reported only if the caller passed an
// emitter. A dictionary without "count" succeeds and leaves the current count untouched.
LogicalResult PropsOp::setPropertiesFromAttr(Properties &props, Attribute attr,
                                             EmitErrorFn emitError) {
  auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
  if (!dict) {
    if (emitError)
      emitError() << "expected DictionaryAttr to set properties";
    return failure();
  }
  if (Attribute count = dict.get("count"))
    props.count = dyn_cast<IntegerAttr>(count);
  return success();
}
Attribute PropsOp::getPropertiesAsAttr(NORQContext *context, const Properties &props) {
  // An unset count gives a null attribute, not an empty dictionary.
  if (!props.count)
    return {};
  NamedAttrList attrs;
  populateInherentAttrs(context, props, attrs);
  return attrs.getDictionary(context);
}
