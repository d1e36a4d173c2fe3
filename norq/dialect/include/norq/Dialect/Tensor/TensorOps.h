// The "tensor" dialect: the few tensor operations that shape computations meet.
//
//   %r = tensor.cast %a : tensor<3xindex> to tensor<?xindex>
//   %e = tensor.extract %t[%i] : tensor<?xindex>
//   %s = tensor.reshape %src(%shape) : (tensor<6xf32>, tensor<2xindex>) -> tensor<2x3xf32>
//   %n = tensor.dim %t, %i : tensor<?x3xf32>
//
// A cast changes only what is statically known about a tensor's shape: the element types
// match and every static extent known on both sides agrees. An extract reads one element (one
// index per dimension); a reshape gives the source's elements the shape held by a 1-D tensor
// of extents; a dim reads one extent. All four are pure.
//
// Loading this dialect loads "arith", whose index constants `DimOp`'s builder creates.
#pragma once

#include "norq/Dialect/Common/OpHelpers.h"
#include "norq/Interfaces/CastInterfaces.h"
#include "norq/Interfaces/SideEffectInterfaces.h"

namespace norq::tensor {

class TensorDialect : public Dialect {
public:
  explicit TensorDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "tensor"; }
};

/// The same tensor, with more or less static shape information.
class CastOp
    : public Op<CastOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                OpTrait::OneTypedResult<TensorType>::Impl, OpTrait::ZeroSuccessors,
                OpTrait::OneOperand, CastOpInterface::Trait, ConditionallySpeculatable::Trait,
                OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait>,
      public dialect_support::OpCreators<CastOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "tensor.cast"; }

  static void build(OpBuilder &builder, OperationState &state, Type resultType, Value source);
  Value getSource() { return getOperation()->getOperand(0); }

  /// One tensor input and one tensor output with equal element types and compatible shapes.
  static bool areCastCompatible(TypeRange inputs, TypeRange outputs);
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// One element of a tensor, at one index per dimension.
class ExtractOp : public Op<ExtractOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                            OpTrait::OneTypedResult<Type>::Impl, OpTrait::ZeroSuccessors,
                            OpTrait::AtLeastNOperands<1>::Impl, ConditionallySpeculatable::Trait,
                            OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait>,
                  public dialect_support::OpCreators<ExtractOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "tensor.extract"; }

  /// The result type is the tensor's element type.
  static void build(OpBuilder &builder, OperationState &state, Value tensor,
                    ValueRange indices = {});
  Value getTensor() { return getOperation()->getOperand(0); }
  OperandRange getIndices() { return getOperation()->getOperands().drop_front(); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// The source's elements under the shape that a 1-D tensor of extents holds.
class ReshapeOp : public Op<ReshapeOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                            OpTrait::OneTypedResult<TensorType>::Impl, OpTrait::ZeroSuccessors,
                            OpTrait::NOperands<2>::Impl, ConditionallySpeculatable::Trait,
                            OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait>,
                  public dialect_support::OpCreators<ReshapeOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "tensor.reshape"; }

  static void build(OpBuilder &builder, OperationState &state, Type resultType, Value source,
                    Value shape);
  Value getSource() { return getOperation()->getOperand(0); }
  Value getShape() { return getOperation()->getOperand(1); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// The extent of one dimension of a tensor.
class DimOp : public Op<DimOp, OpTrait::ZeroRegions, OpTrait::OneResult,
                        OpTrait::OneTypedResult<IndexType>::Impl, OpTrait::ZeroSuccessors,
                        OpTrait::NOperands<2>::Impl, ConditionallySpeculatable::Trait,
                        OpTrait::AlwaysSpeculatableImplTrait, MemoryEffectOpInterface::Trait>,
              public dialect_support::OpCreators<DimOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "tensor.dim"; }

  static void build(OpBuilder &builder, OperationState &state, Value source, Value index);
  /// Creates an "arith" index constant of `index` at the builder's insertion point first.
  static void build(OpBuilder &builder, OperationState &state, Value source, int64_t index);
  /// The generic forms: result types, operands and attributes as given.
  static void build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                    ValueRange operands, ArrayRef<NamedAttribute> attributes = {});
  static void build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                    ValueRange operands, EmptyProperties properties,
                    ArrayRef<NamedAttribute> attributes = {});
  Value getSource() { return getOperation()->getOperand(0); }
  Value getIndex() { return getOperation()->getOperand(1); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace norq::tensor

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::tensor::TensorDialect)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::tensor::CastOp)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::tensor::ExtractOp)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::tensor::ReshapeOp)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::tensor::DimOp)
