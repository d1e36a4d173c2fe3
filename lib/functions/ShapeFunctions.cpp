// The hand-written hooks of "shape.func" and "shape.return"; the rest of their classes is
// generated from ShapeFunctions.ops.
#include "shape/ShapeOps.h"

#include "ShapeFunctions.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.func ----------------------------------------------------------------------===//

using function_interface_impl::kArgAttrsName;
using function_interface_impl::kFunctionTypeAttrName;
using function_interface_impl::kResAttrsName;

// Forwards to the shared function-interface helper, so the name, type and attribute lists are laid
// out there and not in this class.
void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                   ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  function_interface_impl::buildFunctionOp(builder, state, name, type, attrs, argAttrs);
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs) {
  return function_interface_impl::createDetachedFunction<FuncOp>(location, name, type, attrs);
}

// Overload for callers that hold their attributes in a SmallVector of any inline size.
FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      const SmallVectorImpl<NamedAttribute> &dialectAttrs) {
  SmallVector<NamedAttribute, 8> attrs(dialectAttrs.begin(), dialectAttrs.end());
  // The explicit ArrayRef picks the four-parameter overload above. Passing `attrs` itself would
  // bind to the SmallVectorImpl overload again, a closer match than a conversion, and recurse
  // without end.
  return create(location, name, type, ArrayRef<NamedAttribute>(attrs));
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  return function_interface_impl::createDetachedFunction<FuncOp>(location, name, type, attrs,
                                                                 argAttrs);
}

// Empty when "function_type" is unset or holds no function type (the invariants report it).
ArrayRef<Type> FuncOp::getArgumentTypes() {
  // The type is tested before its inputs are read, because calling getInputs() on a null type is
  // not allowed.
  FunctionType type = getFunctionType();
  return type ? type.getInputs() : ArrayRef<Type>();
}

ArrayRef<Type> FuncOp::getResultTypes() {
  FunctionType type = getFunctionType();
  return type ? type.getResults() : ArrayRef<Type>();
}

Attribute FuncOp::removeArgAttrsAttr() {
  // Read before the setter runs; in the opposite order the caller would get the null ArrayAttr
  // back instead of the previous value.
  Attribute old = getArgAttrsAttr();
  setArgAttrsAttr(ArrayAttr());
  return old;
}

Attribute FuncOp::removeResAttrsAttr() {
  // The same order as for the argument attributes: fetch the old value first, then overwrite it.
  Attribute old = getResAttrsAttr();
  setResAttrsAttr(ArrayAttr());
  return old;
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &result) {
  // Turns the parsed signature into the type to store: two index arguments and one index result
  // give (index, index) -> index. The variadic flag is ignored, as allowVariadic is false below,
  // and the error string is never filled.
  auto buildFuncType = [](Builder &builder, ArrayRef<Type> argTypes, ArrayRef<Type> resultTypes,
                          bool, std::string &) -> Type {
    return builder.getFunctionType(argTypes, resultTypes);
  };
  Builder &builder = parser.getBuilder();
  return function_interface_impl::parseFunctionOp(
      parser, result, /*allowVariadic=*/false, builder.getStringAttr(kFunctionTypeAttrName),
      buildFuncType, builder.getStringAttr(kArgAttrsName), builder.getStringAttr(kResAttrsName));
}

void FuncOp::print(OpAsmPrinter &printer) {
  // These three attribute names must stay the same as those given to parseFunctionOp, so that
  // printed text reads back into the same attributes.
  function_interface_impl::printFunctionOp(
      printer, *this, /*isVariadic=*/false, kFunctionTypeAttrName,
      StringAttr::get(getContext(), kArgAttrsName), StringAttr::get(getContext(), kResAttrsName));
}
