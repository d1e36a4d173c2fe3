// Symbols: operations named by a "sym_name" string attribute inside an operation that is a
// symbol table (one region of at most one block, with `OpTrait::SymbolTable`). References to
// them are `SymbolRefAttr`s: `@name` looks in one table, `@outer::@inner` descends through
// nested tables.
//
// `SymbolTable` is a snapshot of one table's names, built once for repeated lookups; it does
// not follow later changes to the IR. The static lookups walk the IR each time and need no
// snapshot. Nothing here takes ownership of any operation. Lookups only read the IR, so they
// may run on several threads at once as long as nobody changes the tables being read.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

class SymbolTable {
public:
  /// Who may refer to a symbol: anyone (public), only its own table (private), or the
  /// enclosing tables but not outsiders (nested).
  enum class Visibility { Public, Private, Nested };

  /// Records the names of the symbols directly inside `symbolTableOp`'s body. When two
  /// symbols share a name the first one wins (the verifier reports the second).
  explicit SymbolTable(Operation *symbolTableOp);

  Operation *getOp() const { return symbolTableOp; }
  /// The symbol of that name, or null.
  Operation *lookup(StringRef name) const;
  Operation *lookup(StringAttr name) const;
  template <typename OpTy> OpTy lookup(StringRef name) const {
    return zeth::dyn_cast_or_null<OpTy>(lookup(name));
  }

  static StringRef getSymbolAttrName() { return "sym_name"; }
  static StringRef getVisibilityAttrName() { return "sym_visibility"; }

  /// The symbol's name, or null when `symbol` has no string "sym_name".
  static StringAttr getSymbolName(Operation *symbol);
  static void setSymbolName(Operation *symbol, StringAttr name);
  static void setSymbolName(Operation *symbol, StringRef name);
  /// Public unless "sym_visibility" says "private" or "nested".
  static Visibility getSymbolVisibility(Operation *symbol);
  /// Stores the visibility; public is stored by removing the attribute.
  static void setSymbolVisibility(Operation *symbol, Visibility visibility);
  /// The visibility's keyword: "public", "private" or "nested".
  static StringRef getVisibilityKeyword(Visibility visibility);
  /// The visibility a keyword names, if it names one.
  static std::optional<Visibility> parseVisibilityKeyword(StringRef keyword);

  /// The symbol named `symbol` directly inside `symbolTableOp`'s first region, or null (also
  /// when that region has no blocks or the operation has no regions).
  static Operation *lookupSymbolIn(Operation *symbolTableOp, StringRef symbol);
  static Operation *lookupSymbolIn(Operation *symbolTableOp, StringAttr symbol);
  /// Resolves a flat or nested reference starting in `symbolTableOp`. Each step past the
  /// first must land on an operation that is itself a symbol table; otherwise null.
  static Operation *lookupSymbolIn(Operation *symbolTableOp, SymbolRefAttr symbol);
  template <typename OpTy> static OpTy lookupSymbolIn(Operation *symbolTableOp, StringRef symbol) {
    return zeth::dyn_cast_or_null<OpTy>(lookupSymbolIn(symbolTableOp, symbol));
  }

  /// The closest operation, `from` itself included, that is a symbol table; null if none.
  static Operation *getNearestSymbolTable(Operation *from);
  /// Resolves `symbol` in the nearest symbol table around `from`.
  static Operation *lookupNearestSymbolFrom(Operation *from, SymbolRefAttr symbol);

private:
  Operation *symbolTableOp;
  DenseMap<StringRef, Operation *> symbols; // names live in the context's uniqued strings
};

namespace OpTrait {
namespace impl {
/// The checks of a symbol table: one region of at most one block, whose symbols have
/// distinct names ("redefinition of symbol named '<name>'", with a note at the first one).
LogicalResult verifySymbolTable(Operation *op);
} // namespace impl

/// The operation's body is a symbol table. Its names are checked in the region phase, after
/// the nested operations have verified.
template <typename ConcreteType> class SymbolTable : public TraitBase<ConcreteType, SymbolTable> {
public:
  static LogicalResult verifyRegionTrait(Operation *op) { return impl::verifySymbolTable(op); }

  /// The symbol of that name directly inside this table, or null.
  Operation *lookupSymbol(StringRef name) {
    return ::norq::SymbolTable::lookupSymbolIn(static_cast<ConcreteType *>(this)->getOperation(),
                                               name);
  }
  template <typename OpTy> OpTy lookupSymbol(StringRef name) {
    return zeth::dyn_cast_or_null<OpTy>(lookupSymbol(name));
  }
  Operation *lookupSymbol(SymbolRefAttr symbol) {
    return ::norq::SymbolTable::lookupSymbolIn(static_cast<ConcreteType *>(this)->getOperation(),
                                               symbol);
  }
};
} // namespace OpTrait

} // namespace norq
