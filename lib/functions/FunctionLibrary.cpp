// The hand-written hooks of "shape.function_library", and the check of the "shape.lib"
// attribute; the rest of the class is generated from FunctionLibrary.ops.
#include "functions/ShapeLibAttribute.h"
#include "shape/ShapeOps.h"

#include "FunctionLibrary.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.function_library ----------------------------------------------------------===//

static constexpr StringRef kMappingName = "mapping";

void FunctionLibraryOp::build(OpBuilder &builder, OperationState &state, StringRef name) {
  state.addAttribute(::norq::SymbolTable::getSymbolAttrName(), builder.getStringAttr(name));
  state.addRegion();
}

FuncOp FunctionLibraryOp::getShapeFunction(Operation *op) {
  // A library whose mapping is unset (not verified yet) maps nothing. Inside the class,
  // `SymbolTable` names the trait; the lookups are the framework's class.
  DictionaryAttr mapping = getMapping();
  if (!mapping)
    return FuncOp();
  auto reference = dyn_cast_or_null<SymbolRefAttr>(mapping.get(op->getName().getStringRef()));
  if (!reference || !reference.getNestedReferences().empty())
    return FuncOp();
  return dyn_cast_or_null<FuncOp>(::norq::SymbolTable::lookupSymbolIn(getOperation(), reference));
}

// @name attributes {...} { ...functions... } mapping {op.name = @function, ...}
ParseResult FunctionLibraryOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr name;
  if (parser.parseSymbolName(name))
    return failure();
  result.addAttribute(::norq::SymbolTable::getSymbolAttrName(), name);
  if (parser.parseOptionalAttrDictWithKeyword(result, {kMappingName}))
    return failure();
  Region *body = result.addRegion();
  if (parser.parseRegion(*body, /*arguments=*/{}, /*enableNameShadowing=*/false))
    return failure();
  if (parser.parseKeyword(kMappingName))
    return failure();
  SMLoc mappingLoc = parser.getCurrentLocation();
  Attribute mapping;
  if (parser.parseAttribute(mapping, NoneType::get(parser.getContext())))
    return failure();
  if (!isa<DictionaryAttr>(mapping))
    return parser.emitError(mappingLoc, "invalid kind of attribute specified");
  result.addAttribute(kMappingName, mapping);
  return success();
}

void FunctionLibraryOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printSymbolName(getSymName());
  StringRef elided[] = {::norq::SymbolTable::getSymbolAttrName(), kMappingName};
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(), elided);
  printer << ' ';
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false, /*printBlockTerminators=*/false,
                      /*printEmptyBlock=*/false);
  printer << " mapping ";
  printer.printAttributeWithoutType(getMappingAttr());
}

//===-- The "shape.lib" attribute -------------------------------------------------------===//

// An array's libraries together map each operation name at most once; the keys are uniqued
// name attributes, so one hash-set insertion per mapping entry tests that.
static LogicalResult verifyLibraryArray(Operation *op, ArrayAttr libraries) {
  DenseSet<Attribute> keys;
  for (Attribute element : libraries) {
    auto reference = dyn_cast<SymbolRefAttr>(element);
    if (!reference)
      return op->emitError("only SymbolRefAttr allowed in shape.lib attribute array");
    auto library = dyn_cast_or_null<FunctionLibraryOp>(SymbolTable::lookupSymbolIn(op, reference));
    if (!library)
      return op->emitError() << reference << " does not refer to FunctionLibraryOp";
    // A mapping that is unset (the library has not verified yet) has no keys.
    DictionaryAttr mapping = library.getMapping();
    if (!mapping)
      continue;
    for (NamedAttribute entry : mapping)
      if (!keys.insert(entry.getName()).second)
        return op->emitError() << "only one op to shape mapping allowed, found multiple for `"
                               << entry.getName() << "`";
  }
  return success();
}

LogicalResult norq::shape::verifyShapeLibAttribute(Operation *op, NamedAttribute attribute) {
  if (attribute.getNameStr() != "shape.lib")
    return success();
  if (!op->hasTrait<OpTrait::SymbolTable>())
    return op->emitError("shape.lib attribute may only be on op implementing SymbolTable");
  Attribute value = attribute.getValue();
  if (auto reference = dyn_cast<SymbolRefAttr>(value)) {
    Operation *symbol = SymbolTable::lookupSymbolIn(op, reference);
    if (!symbol)
      return op->emitError() << "shape function library " << reference << " not found";
    if (!isa<FunctionLibraryOp>(symbol))
      return op->emitError() << reference << " required to be shape function library";
    return success();
  }
  if (auto libraries = dyn_cast<ArrayAttr>(value))
    return verifyLibraryArray(op, libraries);
  return op->emitError("only SymbolRefAttr or array of SymbolRefAttrs allowed as shape.lib "
                       "attribute");
}
