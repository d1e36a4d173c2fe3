// The checks every symbol-defining operation shares.
#include "norq/Interfaces/SymbolInterfaces.h"

using namespace norq;

// Verifies an operation that defines a symbol: it needs a string name, a known visibility keyword
// if any is given, no results, and a symbol table as parent. The checks run in order and the first
// failure is the one reported.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::SymbolOpInterface)

LogicalResult detail::verifySymbolOp(Operation *op, bool isDeclaration) {
  if (!op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName()))
    return op->emitOpError() << "requires string attribute '" << SymbolTable::getSymbolAttrName()
                             << "'";
  // An absent attribute is fine; one of another kind or with an unknown word is not.
  if (Attribute visibility = op->getAttr(SymbolTable::getVisibilityAttrName())) {
    auto keyword = dyn_cast<StringAttr>(visibility);
    if (!keyword || !SymbolTable::parseVisibilityKeyword(keyword.getValue()))
      return op->emitOpError() << "requires '" << SymbolTable::getVisibilityAttrName()
                               << "' to be \"public\", \"private\" or \"nested\", but got "
                               << visibility;
  }
  if (isDeclaration && SymbolTable::getSymbolVisibility(op) == SymbolTable::Visibility::Public)
    return op->emitOpError("symbol declaration cannot have public visibility");
  if (op->getNumResults() != 0)
    return op->emitOpError("symbols must not have results");
  Operation *parent = op->getParentOp();
  // A top-level operation has no parent and passes.
  if (parent && !parent->mightHaveTrait<OpTrait::SymbolTable>())
    return op->emitOpError("symbol's parent must have the SymbolTable trait");
  return success();
}
