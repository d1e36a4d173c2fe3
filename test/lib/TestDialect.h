// The "test" dialect: small operations that exercise the framework's machinery (folding,
// patterns, verification order) in unit and IR tests. Not part of the product.
#pragma once

#include "norq/Bytecode/BytecodeOpInterface.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/OpTraits.h"
#include "norq/IR/PatternMatch.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

namespace norq::test {

class TestDialect : public Dialect {
public:
  explicit TestDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "test"; }
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
  void getCanonicalizationPatterns(RewritePatternSet &patterns) const override;
};

/// Pure: no effects, always speculatable.
#define NORQ_TEST_PURE                                                                         \
  ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait,                    \
      MemoryEffectOpInterface::Trait

/// A constant: folds to its "value" attribute.
class ConstantOp : public Op<ConstantOp, OpTrait::ZeroOperands, OpTrait::OneResult,
                             OpTrait::ConstantLike, NORQ_TEST_PURE> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.constant"; }
  static void build(OpBuilder &builder, OperationState &state, TypedAttr value);
  Attribute getValue() { return getOperation()->getAttr("value"); }
  OpFoldResult fold(FoldAdaptor) { return getValue(); }
  LogicalResult verify();
  void getEffects(MemoryEffectOpInterface::EffectList &) {}
};

/// Integer addition: folds constants, `x + 0` to `x`, and moves constants behind.
class AddOp : public Op<AddOp, OpTrait::NOperands<2>::Impl, OpTrait::OneResult,
                        OpTrait::IsCommutative, NORQ_TEST_PURE> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.add"; }
  static void build(OpBuilder &builder, OperationState &state, Value lhs, Value rhs);
  OpFoldResult fold(FoldAdaptor adaptor);
  void getEffects(MemoryEffectOpInterface::EffectList &) {}
};

/// Folds to its operand, whatever its type: the framework must refuse a type change.
class ForwardOp : public Op<ForwardOp, OpTrait::OneOperand, OpTrait::OneResult, NORQ_TEST_PURE> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.forward"; }
  OpFoldResult fold(FoldAdaptor) { return getOperation()->getOperand(0); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}
};

/// Tells nothing about its effects: never erased as dead.
class OpaqueOp : public Op<OpaqueOp, OpTrait::VariadicOperands, OpTrait::VariadicResults> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.opaque"; }
};

/// A pure operation that patterns rewrite according to its "rewrite" attribute.
class PatternOp : public Op<PatternOp, OpTrait::VariadicOperands, OpTrait::VariadicResults,
                            NORQ_TEST_PURE> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.pattern"; }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}
  static void getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *context);
};

/// Fails its trait check when it has the "fail_trait" attribute and its own `verify` when it
/// has "fail_verify"; its region phase fails with "fail_region". With a "trace" string
/// attribute, each step reports a remark "<step> <trace>" so tests can see the order.
class VerifyOrderOp;
template <typename ConcreteType>
class FailingTrait : public OpTrait::TraitBase<ConcreteType, FailingTrait> {
public:
  static LogicalResult verifyTrait(Operation *op);
  static LogicalResult verifyRegionTrait(Operation *op);
};
class VerifyOrderOp
    : public Op<VerifyOrderOp, OpTrait::VariadicOperands, OpTrait::ZeroResults,
                OpTrait::VariadicRegions, OpTrait::NoTerminator, FailingTrait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.verify_order"; }
  LogicalResult verify();
};

/// An isolated region holder whose body needs no terminator.
class IsolatedOp : public Op<IsolatedOp, OpTrait::OneRegion, OpTrait::ZeroResults,
                             OpTrait::ZeroOperands, OpTrait::NoTerminator,
                             OpTrait::IsIsolatedFromAbove> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.isolated"; }
  static void build(OpBuilder &builder, OperationState &state);
};

/// A region holder that is not isolated, whose blocks end in "test.terminator".
class RegionOp : public Op<RegionOp, OpTrait::OneRegion, OpTrait::VariadicResults,
                           OpTrait::VariadicOperands> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.region"; }
};
class TerminatorOp : public Op<TerminatorOp, OpTrait::VariadicOperands, OpTrait::ZeroResults,
                               OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.terminator"; }
  static void build(OpBuilder &, OperationState &, ValueRange operands = {});
};

/// An operation with one inherent attribute, "count", kept in its properties record (in
/// bytecode too, as the record itself).
class PropsOp : public Op<PropsOp, OpTrait::ZeroOperands, OpTrait::ZeroResults,
                          BytecodeOpInterface::Trait> {
public:
  using Op::Op;
  struct Properties {
    IntegerAttr count;
    bool operator==(const Properties &other) const { return count == other.count; }
  };
  static StringRef getOperationName() { return "test.props"; }
  static ArrayRef<StringRef> getAttributeNames() {
    static StringRef names[] = {"count"};
    return names;
  }
  static std::optional<Attribute> getInherentAttr(NORQContext *, const Properties &props,
                                                  StringRef name);
  static void setInherentAttr(Properties &props, StringRef name, Attribute value);
  static void populateInherentAttrs(NORQContext *context, const Properties &props,
                                    NamedAttrList &attrs);
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) {
    return success();
  }
  static LogicalResult setPropertiesFromAttr(Properties &props, Attribute attr,
                                             EmitErrorFn emitError);
  static Attribute getPropertiesAsAttr(NORQContext *context, const Properties &props);
  static uint64_t computePropertiesHash(const Properties &props) {
    return zeth::hash_combine(props.count);
  }
  static LogicalResult readProperties(DialectBytecodeReader &reader, OperationState &state) {
    return reader.readOptionalAttribute(state.getOrAddProperties<Properties>().count);
  }
  void writeProperties(DialectBytecodeWriter &writer) { writer.writeOptionalAttribute(getCount()); }
  IntegerAttr getCount() { return getOperation()->getProperties<Properties>().count; }
};

} // namespace norq::test

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::test::TestDialect)
