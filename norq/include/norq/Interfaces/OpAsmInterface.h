// OpAsmOpInterface: what an operation tells the textual printer about its own syntax beyond
// its print hook: the names its results should carry (`%c7` rather than `%0`) and the dialect
// whose prefix may be left out of the operations nested in its regions.
//
// Both methods are optional on the concrete class; its trait list registers
// `OpAsmOpInterface::Trait`, which forwards to the class's
//   void getAsmResultNames(OpAsmSetValueNameFn setNameFn);
//   static StringRef getDefaultDialect();
// when they exist and otherwise names nothing and names no default dialect. The printer makes
// the suggested names unique itself.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

/// Suggests `name` for `value`, a result of the operation being asked.
using OpAsmSetValueNameFn = function_ref<void(Value, StringRef)>;

namespace detail {
struct OpAsmOpInterfaceConcept {
  void (*getAsmResultNames)(Operation *, OpAsmSetValueNameFn);
  StringRef (*getDefaultDialect)();
};
} // namespace detail

class OpAsmOpInterface : public OpInterface<OpAsmOpInterface, detail::OpAsmOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<OpAsmOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&resultNamesOf, &defaultDialectOf};
      return &table;
    }

  private:
    // Named apart from the interface methods so that the concrete class, which inherits this
    // trait, is only seen to have them when it declares them itself.
    static void resultNamesOf(Operation *op, OpAsmSetValueNameFn setNameFn) {
      if constexpr (requires(ConcreteOp concrete) { concrete.getAsmResultNames(setNameFn); })
        ConcreteOp(op).getAsmResultNames(setNameFn);
    }
    static StringRef defaultDialectOf() {
      if constexpr (requires { ConcreteOp::getDefaultDialect(); })
        return ConcreteOp::getDefaultDialect();
      else
        return StringRef();
    }
  };

  /// Calls `setNameFn` for each result the operation wants to name.
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
    getImpl()->getAsmResultNames(getOperation(), setNameFn);
  }
  /// The dialect whose prefix nested operations may leave out; empty for none.
  StringRef getDefaultDialect() { return getImpl()->getDefaultDialect(); }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::OpAsmOpInterface)
