// FunctionOpInterface: an operation that is a function, with a function type, one body
// region (empty for an external function) whose entry block takes the arguments, and one
// attribute dictionary per argument and per result. The helpers in `function_interface_impl`
// give every such operation one textual form:
//
//   func.func private @name(%arg0: type {attrs}, ...) -> (type {attrs}, ...) attributes {...} {
//     ...
//   }
//   func.func private @declaration(index) -> index
//
// Verification (at the trait's place in the class's trait list): the argument and result
// attribute arrays have one dictionary per argument and result and hold only dialect
// attributes (names with a '.'), which the attribute's dialect checks when it is loaded; a
// body that has blocks has an entry block whose arguments have the signature's types.
//
// The interface view owns nothing; it reads and writes the operation it wraps.
#pragma once

#include "norq/IR/Builders.h"
#include "norq/IR/OpImplementation.h"
#include "norq/Interfaces/CallInterfaces.h"

#include <string>

namespace norq {

namespace detail {
struct FunctionOpInterfaceConcept {
  Type (*getFunctionType)(Operation *);
  void (*setFunctionTypeAttr)(Operation *, TypeAttr);
  ArrayRef<Type> (*getArgumentTypes)(Operation *);
  ArrayRef<Type> (*getResultTypes)(Operation *);
  ArrayAttr (*getArgAttrsAttr)(Operation *);
  ArrayAttr (*getResAttrsAttr)(Operation *);
  void (*setArgAttrsAttr)(Operation *, ArrayAttr);
  void (*setResAttrsAttr)(Operation *, ArrayAttr);
};

/// The function checks described above.
LogicalResult verifyFunctionOpInterface(Operation *op);
} // namespace detail

/// The class defines `getFunctionType()`, `setFunctionTypeAttr(TypeAttr)`,
/// `getArgumentTypes()`, `getResultTypes()` and the argument and result attribute accessors
/// of `ArgAndResultAttrsOpInterface`. Its body is region 0.
class FunctionOpInterface
    : public OpInterface<FunctionOpInterface, detail::FunctionOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<FunctionOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{
          [](Operation *op) { return Type(ConcreteOp(op).getFunctionType()); },
          [](Operation *op, TypeAttr type) { ConcreteOp(op).setFunctionTypeAttr(type); },
          [](Operation *op) { return ArrayRef<Type>(ConcreteOp(op).getArgumentTypes()); },
          [](Operation *op) { return ArrayRef<Type>(ConcreteOp(op).getResultTypes()); },
          [](Operation *op) { return ConcreteOp(op).getArgAttrsAttr(); },
          [](Operation *op) { return ConcreteOp(op).getResAttrsAttr(); },
          [](Operation *op, ArrayAttr attrs) { ConcreteOp(op).setArgAttrsAttr(attrs); },
          [](Operation *op, ArrayAttr attrs) { ConcreteOp(op).setResAttrsAttr(attrs); }};
      return &table;
    }
    static LogicalResult verifyTrait(Operation *op) {
      return detail::verifyFunctionOpInterface(op);
    }
  };

  Type getFunctionType() const { return getImpl()->getFunctionType(getOperation()); }
  void setFunctionTypeAttr(TypeAttr type) { getImpl()->setFunctionTypeAttr(getOperation(), type); }
  ArrayRef<Type> getArgumentTypes() const { return getImpl()->getArgumentTypes(getOperation()); }
  ArrayRef<Type> getResultTypes() const { return getImpl()->getResultTypes(getOperation()); }
  unsigned getNumArguments() const { return unsigned(getArgumentTypes().size()); }
  unsigned getNumResults() const { return unsigned(getResultTypes().size()); }

  Region &getFunctionBody() const { return getOperation()->getRegion(0); }
  /// Whether the function has no body (it is only declared here).
  bool isExternal() const { return getFunctionBody().empty(); }
  /// The entry block's arguments (none for an external function).
  Block::BlockArgListType getArguments() const { return getFunctionBody().getArguments(); }
  BlockArgument getArgument(unsigned index) const { return getArguments()[index]; }

  ArrayAttr getArgAttrsAttr() const { return getImpl()->getArgAttrsAttr(getOperation()); }
  ArrayAttr getResAttrsAttr() const { return getImpl()->getResAttrsAttr(getOperation()); }
  void setArgAttrsAttr(ArrayAttr attrs) { getImpl()->setArgAttrsAttr(getOperation(), attrs); }
  void setResAttrsAttr(ArrayAttr attrs) { getImpl()->setResAttrsAttr(getOperation(), attrs); }

  /// The dictionary of argument `index` (empty when none is recorded).
  DictionaryAttr getArgAttrDict(unsigned index) const;
  DictionaryAttr getResultAttrDict(unsigned index) const;
  ArrayRef<NamedAttribute> getArgAttrs(unsigned index) const {
    return getArgAttrDict(index).getValue();
  }
  ArrayRef<NamedAttribute> getResultAttrs(unsigned index) const {
    return getResultAttrDict(index).getValue();
  }
  /// One attribute of an argument or result, or null.
  Attribute getArgAttr(unsigned index, StringRef name) const {
    return getArgAttrDict(index).get(name);
  }
  Attribute getResultAttr(unsigned index, StringRef name) const {
    return getResultAttrDict(index).get(name);
  }
};

namespace function_interface_impl {
/// Makes the function type from the parsed argument and result types; on failure returns
/// null and explains why in `error`.
using FuncTypeBuilder = function_ref<Type(Builder &, ArrayRef<Type>, ArrayRef<Type>, bool variadic,
                                          std::string &error)>;

/// Parses, after the operation name: an optional visibility keyword, the symbol name, the
/// argument list (named arguments `%x: type {attrs}` or, for a declaration, types with
/// optional dictionaries; `...` last when `allowVariadic`), an optional `->` and result list
/// (one type, or a parenthesized list of types with optional dictionaries), an optional
/// `attributes {...}` and an optional body region whose entry block takes the arguments.
/// Stores "sym_name", "sym_visibility" (when written), `typeAttrName` and the argument and
/// result dictionaries (when any is not empty) in `state`, and adds the one body region.
ParseResult parseFunctionOp(OpAsmParser &parser, OperationState &state, bool allowVariadic,
                            StringAttr typeAttrName, FuncTypeBuilder buildFuncType,
                            StringAttr argAttrsName, StringAttr resAttrsName);

/// Prints the form that `parseFunctionOp` reads. The attribute dictionary leaves out
/// "sym_name", "sym_visibility", `typeAttrName` and the two dictionary arrays.
void printFunctionOp(OpAsmPrinter &printer, FunctionOpInterface op, bool isVariadic,
                     StringRef typeAttrName, StringAttr argAttrsName, StringAttr resAttrsName);

/// Replaces every argument dictionary of `op`: one per argument, null ones taken as empty.
/// When all are empty the array is removed.
void setAllArgAttrDicts(FunctionOpInterface op, ArrayRef<DictionaryAttr> attrs);
void setAllArgAttrDicts(FunctionOpInterface op, ArrayRef<Attribute> attrs);

/// The names a function operation keeps its type and its argument and result dictionaries
/// under.
inline constexpr StringRef kFunctionTypeAttrName = "function_type";
inline constexpr StringRef kArgAttrsName = "arg_attrs";
inline constexpr StringRef kResAttrsName = "res_attrs";

/// The build of a function operation from its name and type: "sym_name", the type (both
/// moved into the record when the operation is created), `attrs`, one region, and the
/// argument dictionaries unless `argAttrs` is empty.
void buildFunctionOp(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                     ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs);

/// A function operation of class `FuncOpT` that no block holds, built as `buildFunctionOp`
/// does; with `argAttrs`, the argument dictionaries are set after creation.
template <typename FuncOpT>
FuncOpT createDetachedFunction(Location location, StringRef name, FunctionType type,
                               ArrayRef<NamedAttribute> attrs,
                               ArrayRef<DictionaryAttr> argAttrs = {}) {
  OpBuilder builder(location.getContext());
  OperationState state(location, FuncOpT::getOperationName());
  FuncOpT::build(builder, state, name, type, attrs);
  FuncOpT function(Operation::create(state));
  if (!argAttrs.empty())
    setAllArgAttrDicts(function, argAttrs);
  return function;
}
void setAllResultAttrDicts(FunctionOpInterface op, ArrayRef<DictionaryAttr> attrs);
} // namespace function_interface_impl

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::FunctionOpInterface)
