// The builtin dialect and `builtin.module`.
#include "norq/IR/BuiltinDialect.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Location.h"

using namespace norq;

// Registers the builtin types, attributes and the module operation when a context constructs the
// dialect, and implements how a module is built, named and checked. A module is made by filling an
// operation state and turning it into an operation; its optional name is kept as an attribute that
// is read back later.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::BuiltinDialect)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ModuleOp)

BuiltinDialect::BuiltinDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<BuiltinDialect>()) {
  addTypes<IndexType, NoneType, TokenType, IntegerType, FloatType, RankedTensorType,
           UnrankedTensorType, MemRefType, VectorType, FunctionType>();
  addAttributes<IntegerAttr, FloatAttr, StringAttr, ArrayAttr, DictionaryAttr, TypeAttr, UnitAttr,
                SymbolRefAttr, DenseElementsAttr, UnknownLoc, FileLineColLoc, NameLoc, FusedLoc>();
  addOperations<ModuleOp>();
}

void ModuleOp::build(OpBuilder &builder, OperationState &state, std::optional<StringRef> name) {
  // The one region gets its block here, so a new module already has a body to insert into.
  state.addRegion()->push_back(new Block());
  if (name)
    state.addAttribute(kSymNameAttrName, builder.getStringAttr(*name));
}

ModuleOp ModuleOp::create(Location loc, std::optional<StringRef> name) {
  OpBuilder builder(loc.getContext());
  OperationState state(loc, getOperationName());
  build(builder, state, name);
  return ModuleOp(Operation::create(state));
}

std::optional<StringRef> ModuleOp::getName() {
  // A name attribute that is not a string reads as no name here; verify is what reports it, while
  // an absent name passes.
  if (auto name = getOperation()->getAttrOfType<StringAttr>(kSymNameAttrName))
    return name.getValue();
  return std::nullopt;
}

LogicalResult ModuleOp::verify() {
  if (Attribute name = getOperation()->getAttr(kSymNameAttrName); name && !isa<StringAttr>(name))
    return emitOpError("requires attribute 'sym_name' to be a string");
  return success();
}
