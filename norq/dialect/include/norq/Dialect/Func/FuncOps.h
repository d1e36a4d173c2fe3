// The "func" dialect: functions to hold IR, and the terminator that returns from them.
//
//   func.func @f(%arg0: tensor<?xf32> {some.attr = 1}, %arg1: index) -> (index {other.attr}) {
//     func.return %arg1 : index
//   }
//   func.func private @declaration(index) -> index
//
// A function is a symbol (its name is "sym_name"); its signature is the function type in
// "function_type"; "arg_attrs" and "res_attrs" hold one dictionary per argument and result;
// "sym_visibility" is "private" or "nested" when set. A function without blocks is a
// declaration and must not be public. The body's entry block takes the arguments, and every
// `func.return` hands back values of the result types.
//
// Operations are owned by their blocks as usual; the classes are views.
#pragma once

#include "norq/Dialect/Common/OpHelpers.h"
#include "norq/Interfaces/ControlFlowInterfaces.h"
#include "norq/Interfaces/FunctionInterfaces.h"
#include "norq/Interfaces/SideEffectInterfaces.h"
#include "norq/Interfaces/SymbolInterfaces.h"

namespace norq::func {

class FuncDialect : public Dialect {
public:
  explicit FuncDialect(NORQContext *context);
  static StringRef getDialectNamespace() { return "func"; }
};

/// A function: a symbol with a signature and a body region (empty for a declaration).
class FuncOp : public Op<FuncOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                         OpTrait::ZeroOperands, OpTrait::OpInvariants, OpTrait::AffineScope,
                         OpTrait::AutomaticAllocationScope, SymbolOpInterface::Trait,
                         ArgAndResultAttrsOpInterface::Trait, CallableOpInterface::Trait,
                         FunctionOpInterface::Trait, OpTrait::IsIsolatedFromAbove,
                         BytecodeOpInterface::Trait>,
               public dialect_support::AttributeProperties<FuncOp, 5>,
               public dialect_support::OpCreators<FuncOp> {
  enum Slot { ArgAttrs, FunctionTypeSlot, ResAttrs, SymName, SymVisibility };

public:
  using Op::Op;
  using Properties = Record;
  static StringRef getOperationName() { return "func.func"; }
  static ArrayRef<StringRef> getAttributeNames() {
    static constexpr StringRef names[] = {"arg_attrs", "function_type", "res_attrs", "sym_name",
                                          "sym_visibility"};
    return names;
  }

  /// A function named `name` of type `type` with an empty body region; `attrs` are added as
  /// they are, and `argAttrs` (one dictionary per argument) when not empty.
  static void build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                    ArrayRef<NamedAttribute> attrs = {}, ArrayRef<DictionaryAttr> argAttrs = {});
  using OpCreators::create;
  /// A detached function that no block holds; the caller inserts or destroys it.
  static FuncOp create(Location location, StringRef name, FunctionType type,
                       ArrayRef<NamedAttribute> attrs = {});
  static FuncOp create(Location location, StringRef name, FunctionType type,
                       ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs);

  // Properties.
  StringRef getSymName() const;
  void setSymName(StringRef name);
  FunctionType getFunctionType() const;
  void setFunctionType(FunctionType type);
  void setFunctionTypeAttr(TypeAttr type) { setPropertyAttr(FunctionTypeSlot, type); }
  std::optional<StringRef> getSymVisibility() const;
  void setSymVisibility(std::optional<StringRef> visibility);
  ArrayAttr getArgAttrsAttr() const {
    return dyn_cast_or_null<ArrayAttr>(getPropertyAttr(ArgAttrs));
  }
  ArrayAttr getResAttrsAttr() const {
    return dyn_cast_or_null<ArrayAttr>(getPropertyAttr(ResAttrs));
  }
  void setArgAttrsAttr(ArrayAttr attrs) { setPropertyAttr(ArgAttrs, attrs); }
  void setResAttrsAttr(ArrayAttr attrs) { setPropertyAttr(ResAttrs, attrs); }
  Attribute removeArgAttrsAttr();
  Attribute removeResAttrsAttr();

  // Interfaces.
  bool isDeclaration() { return getBody().empty(); }
  Region &getBody() { return getOperation()->getRegion(0); }
  Region *getCallableRegion() { return isDeclaration() ? nullptr : &getBody(); }
  ArrayRef<Type> getArgumentTypes() const;
  ArrayRef<Type> getResultTypes() const;

  LogicalResult verifyInvariantsImpl();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

/// Returns its operands from the enclosing function.
class ReturnOp
    : public Op<ReturnOp, OpTrait::ZeroRegions, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::VariadicOperands, OpTrait::HasParent<FuncOp>::Impl,
                ConditionallySpeculatable::Trait, OpTrait::AlwaysSpeculatableImplTrait,
                MemoryEffectOpInterface::Trait, RegionBranchTerminatorOpInterface::Trait,
                OpTrait::ReturnLike, OpTrait::IsTerminator>,
      public dialect_support::OpCreators<ReturnOp> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "func.return"; }

  static void build(OpBuilder &builder, OperationState &state, ValueRange operands = {});
  MutableOperandRange getOperandsMutable() { return MutableOperandRange(getOperation()); }
  void getEffects(MemoryEffectOpInterface::EffectList &) {}

  /// The operands against the enclosing function's result types.
  LogicalResult verify();
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
};

} // namespace norq::func

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::func::FuncDialect)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::func::FuncOp)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::func::ReturnOp)
