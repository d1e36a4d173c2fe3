// The hand-written hooks of "shape.func" and "shape.return"; the rest of their classes is
// generated from ShapeFunctions.ops.
#include "shape/ShapeOps.h"

#include "ShapeFunctions.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.func ----------------------------------------------------------------------===//

static constexpr StringRef kFunctionTypeName = "function_type";
static constexpr StringRef kArgAttrsName = "arg_attrs";
static constexpr StringRef kResAttrsName = "res_attrs";

void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                   ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  // Creating the operation moves the inherent attributes into the properties record.
  state.addAttribute(SymbolTable::getSymbolAttrName(), builder.getStringAttr(name));
  state.addAttribute(kFunctionTypeName, TypeAttr::get(type));
  state.addAttributes(attrs);
  state.addRegion();
  if (argAttrs.empty())
    return;
  call_interface_impl::addArgAndResultAttrs(builder, state, argAttrs, /*resultAttrs=*/{},
                                            builder.getStringAttr(kArgAttrsName),
                                            builder.getStringAttr(kResAttrsName));
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs) {
  OpBuilder builder(location.getContext());
  OperationState state(location, getOperationName());
  build(builder, state, name, type, attrs);
  return FuncOp(Operation::create(state));
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      const SmallVectorImpl<NamedAttribute> &dialectAttrs) {
  SmallVector<NamedAttribute, 8> attrs(dialectAttrs.begin(), dialectAttrs.end());
  return create(location, name, type, ArrayRef<NamedAttribute>(attrs));
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  FuncOp function = create(location, name, type, attrs);
  function_interface_impl::setAllArgAttrDicts(function, argAttrs);
  return function;
}

// Empty when "function_type" is unset or holds no function type (the invariants report it).
ArrayRef<Type> FuncOp::getArgumentTypes() {
  FunctionType type = getFunctionType();
  return type ? type.getInputs() : ArrayRef<Type>();
}

ArrayRef<Type> FuncOp::getResultTypes() {
  FunctionType type = getFunctionType();
  return type ? type.getResults() : ArrayRef<Type>();
}

Attribute FuncOp::removeArgAttrsAttr() {
  Attribute old = getArgAttrsAttr();
  setArgAttrsAttr(ArrayAttr());
  return old;
}

Attribute FuncOp::removeResAttrsAttr() {
  Attribute old = getResAttrsAttr();
  setResAttrsAttr(ArrayAttr());
  return old;
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &result) {
  auto buildFuncType = [](Builder &builder, ArrayRef<Type> argTypes, ArrayRef<Type> resultTypes,
                          bool, std::string &) -> Type {
    return builder.getFunctionType(argTypes, resultTypes);
  };
  Builder &builder = parser.getBuilder();
  return function_interface_impl::parseFunctionOp(
      parser, result, /*allowVariadic=*/false, builder.getStringAttr(kFunctionTypeName),
      buildFuncType, builder.getStringAttr(kArgAttrsName), builder.getStringAttr(kResAttrsName));
}

void FuncOp::print(OpAsmPrinter &printer) {
  function_interface_impl::printFunctionOp(printer, *this, /*isVariadic=*/false, kFunctionTypeName,
                                           StringAttr::get(getContext(), kArgAttrsName),
                                           StringAttr::get(getContext(), kResAttrsName));
}
