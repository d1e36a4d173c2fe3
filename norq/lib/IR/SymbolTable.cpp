// Symbol tables: lookups by name and by reference, visibility, and the table trait's check.
#include "norq/IR/SymbolTable.h"
#include "norq/IR/Region.h"

using namespace norq;

/// The block that holds a table's symbols, or null when there is none.
static Block *getSymbolBlock(Operation *symbolTableOp) {
  if (!symbolTableOp || symbolTableOp->getNumRegions() == 0)
    return nullptr;
  Region &body = symbolTableOp->getRegion(0);
  return body.empty() ? nullptr : &body.front();
}

// Indexes the named operations once, so later lookups skip the scan that `lookupSymbolIn` does.
// With duplicate names `try_emplace` keeps the first, the same one that scan would return.
SymbolTable::SymbolTable(Operation *symbolTableOp) : symbolTableOp(symbolTableOp) {
  Block *block = getSymbolBlock(symbolTableOp);
  if (!block)
    return;
  for (Operation &op : *block)
    if (StringAttr name = getSymbolName(&op))
      symbols.try_emplace(name.getValue(), &op);
}

Operation *SymbolTable::lookup(StringRef name) const { return symbols.lookup(name); }

Operation *SymbolTable::lookup(StringAttr name) const {
  return name ? lookup(name.getValue()) : nullptr;
}

// Null when the attribute is missing or is not a string, which the callers here take to mean that
// the operation is not a symbol.
StringAttr SymbolTable::getSymbolName(Operation *symbol) {
  return symbol->getAttrOfType<StringAttr>(getSymbolAttrName());
}

void SymbolTable::setSymbolName(Operation *symbol, StringAttr name) {
  symbol->setAttr(getSymbolAttrName(), name);
}

void SymbolTable::setSymbolName(Operation *symbol, StringRef name) {
  setSymbolName(symbol, StringAttr::get(symbol->getContext(), name));
}

SymbolTable::Visibility SymbolTable::getSymbolVisibility(Operation *symbol) {
  auto keyword = symbol->getAttrOfType<StringAttr>(getVisibilityAttrName());
  if (!keyword)
    return Visibility::Public;
  // An unknown keyword reads as public, like a missing one.
  return parseVisibilityKeyword(keyword.getValue()).value_or(Visibility::Public);
}

void SymbolTable::setSymbolVisibility(Operation *symbol, Visibility visibility) {
  // Public is stored as the absence of the attribute, which `getSymbolVisibility` reads back as
  // public.
  if (visibility == Visibility::Public) {
    symbol->removeAttr(getVisibilityAttrName());
    return;
  }
  symbol->setAttr(getVisibilityAttrName(),
                  StringAttr::get(symbol->getContext(), getVisibilityKeyword(visibility)));
}

StringRef SymbolTable::getVisibilityKeyword(Visibility visibility) {
  switch (visibility) {
  case Visibility::Public:
    return "public";
  case Visibility::Private:
    return "private";
  case Visibility::Nested:
    return "nested";
  }
  return "public";
}

std::optional<SymbolTable::Visibility> SymbolTable::parseVisibilityKeyword(StringRef keyword) {
  if (keyword == "public")
    return Visibility::Public;
  if (keyword == "private")
    return Visibility::Private;
  if (keyword == "nested")
    return Visibility::Nested;
  return std::nullopt;
}

Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol) {
  Block *block = getSymbolBlock(symbolTableOp);
  // Without the check for a null `symbol`, the first operation with no name would match, its name
  // being null too.
  if (!block || !symbol)
    return nullptr;
  // Names are uniqued, so comparing handles compares the text.
  for (Operation &op : *block)
    if (getSymbolName(&op) == symbol)
      return &op;
  return nullptr;
}

// Compares text, so no StringAttr has to be created for the name; operations without one are
// skipped before `getValue`.
Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, StringRef symbol) {
  Block *block = getSymbolBlock(symbolTableOp);
  if (!block)
    return nullptr;
  for (Operation &op : *block)
    if (StringAttr name = getSymbolName(&op); name && name.getValue() == symbol)
      return &op;
  return nullptr;
}

// For @a::@b::@c, looks up @a in the given table, @b in the operation found, and @c in that one.
// An operation that is stepped into must itself be a symbol table; the last one found need not be.
Operation *SymbolTable::lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol) {
  if (!symbol)
    return nullptr;
  Operation *current = lookupSymbolIn(symbolTableOp, symbol.getRootReference());
  for (FlatSymbolRefAttr nested : symbol.getNestedReferences()) {
    if (!current || !current->hasTrait<OpTrait::SymbolTable>())
      return nullptr;
    current = lookupSymbolIn(current, nested.getAttr());
  }
  return current;
}

// Starts at `from`, so an operation that is a symbol table is its own nearest one.
Operation *SymbolTable::getNearestSymbolTable(Operation *from) {
  for (Operation *op = from; op; op = op->getParentOp())
    if (op->hasTrait<OpTrait::SymbolTable>())
      return op;
  return nullptr;
}

// Only the nearest table is searched: a name missing there is not looked for in tables further
// out.
Operation *SymbolTable::lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol) {
  Operation *table = getNearestSymbolTable(from);
  return table ? lookupSymbolIn(table, symbol) : nullptr;
}

LogicalResult OpTrait::impl::verifySymbolTable(Operation *op) {
  if (op->getNumRegions() != 1)
    return op->emitOpError("a symbol table must have exactly one region, but has ")
           << op->getNumRegions();
  Region &body = op->getRegion(0);
  // A region without blocks is a valid table with no symbols; `getSymbolBlock` returns null for
  // it.
  if (body.empty())
    return success();
  if (!body.hasOneBlock())
    return op->emitOpError("a symbol table must have at most one block, but has ")
           << body.getNumBlocks();

  DenseMap<Attribute, Operation *> seen;
  for (Operation &symbol : body.front()) {
    // Qualified in full because the trait `OpTrait::SymbolTable` would be found first inside this
    // namespace.
    StringAttr name = ::norq::SymbolTable::getSymbolName(&symbol);
    if (!name)
      continue;
    auto [existing, inserted] = seen.try_emplace(name, &symbol);
    if (inserted)
      continue;
    // The error goes on the later definition, with the note on the first; the check ends at the
    // first clash.
    InFlightDiagnostic diag = symbol.emitError()
                              << "redefinition of symbol named '" << name.getValue() << "'";
    diag.attachNote(existing->second->getLoc()) << "see existing symbol definition here";
    return failure();
  }
  return success();
}
