// The "arith" dialect: scalar and tensor constants, and casts between index and integers.
//
//   %c = arith.constant 7 : index
//   %t = arith.constant true
//   %d = arith.constant dense<[1, 2]> : tensor<2xindex>
//   %i = arith.index_cast %x : tensor<2xi32> to tensor<?xindex>
//
// A constant's result has the type of its value attribute, which must be typed. An index cast
// converts between `index` and an integer type (sign-extending or truncating), elementwise
// for tensors of compatible shapes. Both operations are pure.
//
// The classes are views of operations owned by their blocks.
#pragma once

#include "norq/Dialect/Common/OpHelpers.h"
#include "norq/Interfaces/CastInterfaces.h"
#include "norq/Interfaces/OpAsmInterface.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

namespace norq::arith {

class ArithDialect : public Dialect {
public:
  explicit ArithDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "arith"; }
  /// An "arith.constant" of `value` when its type is `type`, else null.
  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
};

/// A constant: its result is the value attribute.
class ConstantOp
    : public Op<ConstantOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::ZeroOperands,
                OpTrait::OpInvariants, OpTrait::ConstantLike, ConditionallySpeculatable::Trait,
                OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait,
                OpAsmOpInterface::Trait, BytecodeOpInterface::Trait>,
      public dialect_support::AttributeProperties<ConstantOp, 1>,
      public dialect_support::OpCreators<ConstantOp> {
public:
  using Op::Op;
  using Properties = Record;
  static StringRef getOperationName() { return "arith.constant"; }
  static ArrayRef<StringRef> getAttributeNames() {
    static constexpr StringRef names[] = {"value"};
    return names;
  }

  /// A constant of `value`, typed as the attribute.
  static void build(OpBuilder &builder, OperationState &state, TypedAttr value);
  /// A constant of `value` with result type `type` (which must be the attribute's type to
  /// verify).
  static void build(OpBuilder &builder, OperationState &state, Type type, TypedAttr value);
  /// Creates a constant of `value` at the builder's insertion point when `value` is a typed
  /// attribute of type `type`; returns null otherwise.
  static ConstantOp materialize(OpBuilder &builder, Attribute value, Type type, Location loc);

  TypedAttr getValue() const { return dyn_cast_or_null<TypedAttr>(getPropertyAttr(0)); }
  void setValue(TypedAttr value) { setPropertyAttr(0, value); }

  OpFoldResult fold(FoldAdaptor) { return getPropertyAttr(0); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}
  /// %c7, %c-1 for integers and indices; %true, %false for i1; %cst otherwise.
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn);

  LogicalResult verifyInvariantsImpl();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// An "arith.constant" of `index` type, seen with its integer value.
class ConstantIndexOp : public ConstantOp {
public:
  using ConstantOp::ConstantOp;
  static bool classof(const Operation *op);

  static void build(OpBuilder &builder, OperationState &state, int64_t value);
  static ConstantIndexOp create(OpBuilder &builder, Location location, int64_t value);
  static ConstantIndexOp create(ImplicitLocOpBuilder &builder, int64_t value);

  int64_t value() const;
};

/// Converts between `index` and integers, or between tensors of them.
class IndexCastOp
    : public Op<IndexCastOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors, OpTrait::OneOperand,
                CastOpInterface::Trait, ConditionallySpeculatable::Trait,
                OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait>,
      public dialect_support::OpCreators<IndexCastOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "arith.index_cast"; }

  static void build(OpBuilder &builder, OperationState &state, Type resultType, Value in);
  Value getIn() { return getOperation()->getOperand(0); }

  /// One input and one output: `index` and an integer type (in either order), or tensors of
  /// them whose shapes can describe the same tensor.
  static bool areCastCompatible(TypeRange inputs, TypeRange outputs);
  /// An integer or index constant operand becomes a constant of the result type.
  OpFoldResult fold(FoldAdaptor adaptor);
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace norq::arith

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::arith::ArithDialect)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::arith::ConstantOp)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::arith::IndexCastOp)
