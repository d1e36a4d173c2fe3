// The "func" dialect: `func.func` and `func.return`.
#include "norq/Dialect/Func/FuncOps.h"

using namespace norq;
using namespace norq::func;

// Defines a function operation and its terminator around a signature kept as an attribute. The
// accessors of `FuncOp` read and write the property slots inherited from `AttributeProperties`,
// treating an attribute of an unexpected kind as unset, while the invariant check reports such
// kinds as errors. Building, parsing and printing functions go through the shared
// `function_interface_impl` helpers. `ReturnOp` has no signature of its own: its verifier looks up
// the parent function and compares operands with the result types found there.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::func::FuncDialect)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::func::FuncOp)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::func::ReturnOp)

FuncDialect::FuncDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<FuncDialect>()) {
  addOperations<FuncOp, ReturnOp>();
}

// ----- func.func ------------------------------------------------------------------------------

using function_interface_impl::kArgAttrsName;
using function_interface_impl::kFunctionTypeAttrName;
using function_interface_impl::kResAttrsName;

void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef name, FunctionType type,
                   ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  function_interface_impl::buildFunctionOp(builder, state, name, type, attrs, argAttrs);
}

// Takes a `Location` first, where the inherited `create` overloads take a builder; that first
// argument selects between making a detached function and inserting one.
FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs) {
  return function_interface_impl::createDetachedFunction<FuncOp>(location, name, type, attrs);
}

FuncOp FuncOp::create(Location location, StringRef name, FunctionType type,
                      ArrayRef<NamedAttribute> attrs, ArrayRef<DictionaryAttr> argAttrs) {
  return function_interface_impl::createDetachedFunction<FuncOp>(location, name, type, attrs,
                                                                 argAttrs);
}

// Gives an empty name when the slot is unset or holds something other than a string, so
// diagnostics such as those of `ReturnOp::verify` can call it on a malformed function.
StringRef FuncOp::getSymName() const {
  auto name = dyn_cast_or_null<StringAttr>(getPropertyAttr(SymName));
  return name ? name.getValue() : StringRef();
}

void FuncOp::setSymName(StringRef name) {
  setPropertyAttr(SymName, StringAttr::get(getContext(), name));
}

// Null covers three cases: no attribute, an attribute that is not a `TypeAttr`, and a `TypeAttr`
// around a type that is not a function type.
FunctionType FuncOp::getFunctionType() const {
  if (auto type = dyn_cast_or_null<TypeAttr>(getPropertyAttr(FunctionTypeSlot)))
    return dyn_cast_or_null<FunctionType>(type.getValue());
  return FunctionType();
}

// Changes only the type slot. Entry block arguments and the argument and result dictionaries stay
// as they were, so a caller that changes the signature must update them too.
void FuncOp::setFunctionType(FunctionType type) { setFunctionTypeAttr(TypeAttr::get(type)); }

std::optional<StringRef> FuncOp::getSymVisibility() const {
  if (auto visibility = dyn_cast_or_null<StringAttr>(getPropertyAttr(SymVisibility)))
    return visibility.getValue();
  return std::nullopt;
}

void FuncOp::setSymVisibility(std::optional<StringRef> visibility) {
  // A null attribute marks the slot as unset, which also keeps `sym_visibility` out of the
  // dictionary form of the properties.
  setPropertyAttr(SymVisibility,
                  visibility ? StringAttr::get(getContext(), *visibility) : Attribute());
}

Attribute FuncOp::removeArgAttrsAttr() {
  // Read before the slot is cleared, since the old value is the return value; it is null when
  // nothing was set.
  Attribute old = getPropertyAttr(ArgAttrs);
  setPropertyAttr(ArgAttrs, Attribute());
  return old;
}

Attribute FuncOp::removeResAttrsAttr() {
  Attribute old = getPropertyAttr(ResAttrs);
  setPropertyAttr(ResAttrs, Attribute());
  return old;
}

ArrayRef<Type> FuncOp::getArgumentTypes() const {
  FunctionType type = getFunctionType();
  return type ? type.getInputs() : ArrayRef<Type>();
}

ArrayRef<Type> FuncOp::getResultTypes() const {
  FunctionType type = getFunctionType();
  return type ? type.getResults() : ArrayRef<Type>();
}

/// Whether `attr` is an array of dictionaries.
static bool isDictionaryArray(Attribute attr) {
  // `dyn_cast` needs a non-null attribute, so callers test for null first. An empty array passes,
  // and the length is not compared with the signature.
  auto array = dyn_cast<ArrayAttr>(attr);
  if (!array)
    return false;
  for (Attribute element : array)
    if (!isa<DictionaryAttr>(element))
      return false;
  return true;
}

LogicalResult FuncOp::verifyInvariantsImpl() {
  Attribute type = getPropertyAttr(FunctionTypeSlot);
  Attribute name = getPropertyAttr(SymName);
  // Presence is tested before kind, so a missing attribute gets its own message instead of a
  // constraint failure.
  if (!type)
    return emitOpError("requires attribute 'function_type'");
  if (!name)
    return emitOpError("requires attribute 'sym_name'");
  if (!isa<StringAttr>(name))
    return emitOpError("attribute 'sym_name' failed to satisfy constraint: string attribute");
  // The slot is known to be set here, so a null result means the wrong kind of attribute or a type
  // such as `index` in place of a function type.
  if (!getFunctionType())
    return emitOpError(
        "attribute 'function_type' failed to satisfy constraint: type attribute of function type");
  if (Attribute argAttrs = getPropertyAttr(ArgAttrs); argAttrs && !isDictionaryArray(argAttrs))
    return emitOpError(
        "attribute 'arg_attrs' failed to satisfy constraint: Array of dictionary attributes");
  if (Attribute resAttrs = getPropertyAttr(ResAttrs); resAttrs && !isDictionaryArray(resAttrs))
    return emitOpError(
        "attribute 'res_attrs' failed to satisfy constraint: Array of dictionary attributes");
  if (Attribute visibility = getPropertyAttr(SymVisibility);
      visibility && !isa<StringAttr>(visibility))
    return emitOpError("attribute 'sym_visibility' failed to satisfy constraint: string attribute");
  return success();
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &state) {
  // The variadic flag and error string go unused, because variadic signatures are disabled in the
  // call below.
  auto buildType = [](Builder &builder, ArrayRef<Type> inputs, ArrayRef<Type> results, bool,
                      std::string &) -> Type { return builder.getFunctionType(inputs, results); };
  Builder &builder = parser.getBuilder();
  return function_interface_impl::parseFunctionOp(
      parser, state, /*allowVariadic=*/false, builder.getStringAttr(kFunctionTypeAttrName),
      buildType, builder.getStringAttr(kArgAttrsName), builder.getStringAttr(kResAttrsName));
}

void FuncOp::print(OpAsmPrinter &printer) {
  function_interface_impl::printFunctionOp(
      printer, *this, /*isVariadic=*/false, kFunctionTypeAttrName,
      StringAttr::get(getContext(), kArgAttrsName), StringAttr::get(getContext(), kResAttrsName));
}

// ----- func.return ----------------------------------------------------------------------------

void ReturnOp::build(OpBuilder &, OperationState &state, ValueRange operands) {
  state.addOperands(operands);
}

LogicalResult ReturnOp::verify() {
  auto function = dyn_cast_or_null<FuncOp>(getOperation()->getParentOp());
  if (!function)
    return success(); // the parent check has reported it
  ArrayRef<Type> results = function.getResultTypes();
  OperandRange operands = getOperation()->getOperands();
  // Comparing counts first keeps the indexing below in range. With results `(index, f32)` and one
  // operand, the message says 1 operands against 2 and no type is compared.
  if (operands.size() != results.size())
    return emitOpError("has ") << operands.size() << " operands, but enclosing function (@"
                               << function.getSymName() << ") returns " << results.size();
  for (unsigned i = 0, e = unsigned(results.size()); i != e; ++i)
    if (operands[i].getType() != results[i])
      return emitOpError("type of return operand ")
             << i << " (" << operands[i].getType() << ") doesn't match function result type ("
             << results[i] << ") in function @" << function.getSymName();
  return success();
}

ParseResult ReturnOp::parse(OpAsmParser &parser, OperationState &state) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  SmallVector<Type, 4> types;
  if (parser.parseOptionalAttrDict(state.attributes))
    return failure();
  // Taken before the operands are parsed, so errors from resolving them point at the start of the
  // list.
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands))
    return failure();
  // Types follow only when there are operands: a bare `func.return` ends here, while `func.return
  // %a : index` must have the colon and type.
  if (!operands.empty() && parser.parseColonTypeList(types))
    return failure();
  return parser.resolveOperands(operands, types, operandsLoc, state.operands);
}

void ReturnOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  // The dictionary comes before the operands because `parse` reads them in that order; the early
  // return likewise omits the colon that `parse` does not expect without operands.
  printer.printOptionalAttrDict(op->getAttrs());
  if (op->getNumOperands() == 0)
    return;
  printer << ' ' << op->getOperands() << " : " << op->getOperandTypes();
}
