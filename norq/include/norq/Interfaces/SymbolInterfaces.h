// SymbolOpInterface: an operation that defines a symbol, named by its "sym_name" string
// attribute and placed directly in a symbol table. The interface reads and writes the name
// and the visibility through the operation's attributes; a class says whether an instance is
// only a declaration by defining `bool isDeclaration()` (false otherwise).
//
// Verification (at the trait's place in the class's trait list), in this order: the string
// "sym_name"; a "sym_visibility", when present, that names a visibility; "symbol declaration
// cannot have public visibility"; "symbols must not have results"; "symbol's parent must have
// the SymbolTable trait".
#pragma once

#include "norq/IR/SymbolTable.h"

namespace norq {

namespace detail {
struct SymbolOpInterfaceConcept {
  bool (*isDeclaration)(Operation *);
};

/// The symbol checks, in the order above; `isDeclaration` is the class's answer.
LogicalResult verifySymbolOp(Operation *op, bool isDeclaration);
} // namespace detail

class SymbolOpInterface : public OpInterface<SymbolOpInterface, detail::SymbolOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<SymbolOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&isDeclarationOf};
      return &table;
    }
    static LogicalResult verifyTrait(Operation *op) {
      return detail::verifySymbolOp(op, isDeclarationOf(op));
    }
    static bool isDeclarationOf(Operation *op) {
      if constexpr (requires(ConcreteOp concrete) { concrete.isDeclaration(); })
        return ConcreteOp(op).isDeclaration();
      else
        return false;
    }
  };

  /// The symbol's name (null when the operation has no string "sym_name").
  StringAttr getNameAttr() const { return SymbolTable::getSymbolName(getOperation()); }
  StringRef getName() const {
    StringAttr name = getNameAttr();
    return name ? name.getValue() : StringRef();
  }
  void setName(StringAttr name) { SymbolTable::setSymbolName(getOperation(), name); }
  void setName(StringRef name) { SymbolTable::setSymbolName(getOperation(), name); }

  SymbolTable::Visibility getVisibility() const {
    return SymbolTable::getSymbolVisibility(getOperation());
  }
  void setVisibility(SymbolTable::Visibility visibility) {
    SymbolTable::setSymbolVisibility(getOperation(), visibility);
  }
  bool isPublic() const { return getVisibility() == SymbolTable::Visibility::Public; }
  bool isPrivate() const { return getVisibility() == SymbolTable::Visibility::Private; }
  bool isNested() const { return getVisibility() == SymbolTable::Visibility::Nested; }
  void setPublic() { setVisibility(SymbolTable::Visibility::Public); }
  void setPrivate() { setVisibility(SymbolTable::Visibility::Private); }
  void setNested() { setVisibility(SymbolTable::Visibility::Nested); }

  /// Whether the operation only declares the symbol (a function without a body, say).
  bool isDeclaration() const { return getImpl()->isDeclaration(getOperation()); }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::SymbolOpInterface)
