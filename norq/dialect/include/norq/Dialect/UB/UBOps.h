// The "ub" dialect: poison, a value that stands for the result of a computation that went
// wrong and that anything computed from it may also be.
//
//   %p = ub.poison : index
//
// `#ub.poison` is the poison attribute; folders return it to say "this result is poison", and
// constant materialization turns it back into a `ub.poison` operation of the needed type.
// `ub.poison` is a pure constant whose value (property "value") is a poison attribute,
// `#ub.poison` unless another is given.
#pragma once

#include "norq/Dialect/Common/OpHelpers.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

namespace norq::ub {

class UBDialect : public Dialect {
public:
  explicit UBDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "ub"; }

  /// `poison` is the only attribute body.
  Attribute parseAttribute(DialectAsmParser &parser, Type type) const override;
  void printAttribute(Attribute attr, DialectAsmPrinter &printer) const override;
  /// A `ub.poison` of `type` for a poison attribute, else null.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

/// The poison attribute, `#ub.poison`. It has no parameters and carries no type.
class PoisonAttr : public Attribute::AttrBase<PoisonAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ub.poison";
};

/// Any attribute that stands for poison. `PoisonAttr` is the only one.
class PoisonAttrInterface : public Attribute {
public:
  using Attribute::Attribute;
  PoisonAttrInterface() = default;
  PoisonAttrInterface(PoisonAttr attr) : Attribute(attr) {}
  explicit PoisonAttrInterface(Attribute attr) : Attribute(attr.getImpl()) {}
  static bool classof(Attribute attr) { return zeth::isa<PoisonAttr>(attr); }
};

/// A poison value of any type.
class PoisonOp : public Op<PoisonOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                           OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors,
                           OpTrait::ZeroOperands, OpTrait::OpInvariants, OpTrait::ConstantLike,
                           ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait,
                           MemoryEffectOpInterface::Trait, BytecodeOpInterface::Trait>,
                 public dialect_support::AttributeProperties<PoisonOp, 1>,
                 public dialect_support::OpCreators<PoisonOp> {
public:
  using Op::Op;
  using Properties = Record;
  static StringRef getOperationName() { return "ub.poison"; }
  static ArrayRef<StringRef> getAttributeNames() {
    static constexpr StringRef names[] = {"value"};
    return names;
  }

  /// A poison of `type` whose value is `value` (`#ub.poison` when null).
  static void build(OpBuilder &builder, OperationState &state, Type type,
                    PoisonAttrInterface value = {});
  using OpCreators::create;
  static PoisonOp create(OpBuilder &builder, Location location, Type type,
                         PoisonAttrInterface value);

  /// The value; `#ub.poison` when none is stored.
  PoisonAttrInterface getValue() const;

  OpFoldResult fold(FoldAdaptor) { return getValue(); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  LogicalResult verifyInvariantsImpl();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace norq::ub

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ub::UBDialect)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ub::PoisonAttr)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ub::PoisonOp)
