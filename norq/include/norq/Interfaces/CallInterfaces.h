// Operations that can be called (`CallableOpInterface`) and operations that keep one
// attribute dictionary per argument and per result (`ArgAndResultAttrsOpInterface`), with the
// helper that records such dictionaries while an operation is being built.
//
// The dictionaries live in two array attributes of the operation, one entry per argument and
// one per result; a missing array means that every dictionary is empty. Interface views own
// nothing; they read and write the operation they wrap.
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

namespace detail {
struct ArgAndResultAttrsOpInterfaceConcept {
  ArrayAttr (*getArgAttrsAttr)(Operation *);
  ArrayAttr (*getResAttrsAttr)(Operation *);
  void (*setArgAttrsAttr)(Operation *, ArrayAttr);
  void (*setResAttrsAttr)(Operation *, ArrayAttr);
  Attribute (*removeArgAttrsAttr)(Operation *);
  Attribute (*removeResAttrsAttr)(Operation *);
};
struct CallableOpInterfaceConcept {
  Region *(*getCallableRegion)(Operation *);
  ArrayRef<Type> (*getArgumentTypes)(Operation *);
  ArrayRef<Type> (*getResultTypes)(Operation *);
  ArrayAttr (*getArgAttrsAttr)(Operation *);
  ArrayAttr (*getResAttrsAttr)(Operation *);
};
} // namespace detail

/// The class defines `getArgAttrsAttr`, `getResAttrsAttr` (null when unset),
/// `setArgAttrsAttr` and `setResAttrsAttr`; `removeArgAttrsAttr` and `removeResAttrsAttr`
/// (which clear the array and return what it held) default to storing null.
class ArgAndResultAttrsOpInterface
    : public OpInterface<ArgAndResultAttrsOpInterface,
                         detail::ArgAndResultAttrsOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<ArgAndResultAttrsOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{
          [](Operation *op) { return ConcreteOp(op).getArgAttrsAttr(); },
          [](Operation *op) { return ConcreteOp(op).getResAttrsAttr(); },
          [](Operation *op, ArrayAttr attrs) { ConcreteOp(op).setArgAttrsAttr(attrs); },
          [](Operation *op, ArrayAttr attrs) { ConcreteOp(op).setResAttrsAttr(attrs); },
          &removeArgAttrsOf,
          &removeResAttrsOf};
      return &table;
    }

  private:
    static Attribute removeArgAttrsOf(Operation *op) {
      ConcreteOp concrete(op);
      if constexpr (requires { concrete.removeArgAttrsAttr(); }) {
        return concrete.removeArgAttrsAttr();
      } else {
        Attribute old = concrete.getArgAttrsAttr();
        concrete.setArgAttrsAttr(ArrayAttr());
        return old;
      }
    }
    static Attribute removeResAttrsOf(Operation *op) {
      ConcreteOp concrete(op);
      if constexpr (requires { concrete.removeResAttrsAttr(); }) {
        return concrete.removeResAttrsAttr();
      } else {
        Attribute old = concrete.getResAttrsAttr();
        concrete.setResAttrsAttr(ArrayAttr());
        return old;
      }
    }
  };

  ArrayAttr getArgAttrsAttr() const { return getImpl()->getArgAttrsAttr(getOperation()); }
  ArrayAttr getResAttrsAttr() const { return getImpl()->getResAttrsAttr(getOperation()); }
  void setArgAttrsAttr(ArrayAttr attrs) { getImpl()->setArgAttrsAttr(getOperation(), attrs); }
  void setResAttrsAttr(ArrayAttr attrs) { getImpl()->setResAttrsAttr(getOperation(), attrs); }
  Attribute removeArgAttrsAttr() { return getImpl()->removeArgAttrsAttr(getOperation()); }
  Attribute removeResAttrsAttr() { return getImpl()->removeResAttrsAttr(getOperation()); }
};

/// The class defines `Region *getCallableRegion()` (null for a declaration),
/// `ArrayRef<Type> getArgumentTypes()`, `ArrayRef<Type> getResultTypes()`,
/// `getArgAttrsAttr()` and `getResAttrsAttr()`.
class CallableOpInterface
    : public OpInterface<CallableOpInterface, detail::CallableOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<CallableOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{
          [](Operation *op) { return ConcreteOp(op).getCallableRegion(); },
          [](Operation *op) { return ArrayRef<Type>(ConcreteOp(op).getArgumentTypes()); },
          [](Operation *op) { return ArrayRef<Type>(ConcreteOp(op).getResultTypes()); },
          [](Operation *op) { return ConcreteOp(op).getArgAttrsAttr(); },
          [](Operation *op) { return ConcreteOp(op).getResAttrsAttr(); }};
      return &table;
    }
  };

  Region *getCallableRegion() const { return getImpl()->getCallableRegion(getOperation()); }
  ArrayRef<Type> getArgumentTypes() const { return getImpl()->getArgumentTypes(getOperation()); }
  ArrayRef<Type> getResultTypes() const { return getImpl()->getResultTypes(getOperation()); }
  ArrayAttr getArgAttrsAttr() const { return getImpl()->getArgAttrsAttr(getOperation()); }
  ArrayAttr getResAttrsAttr() const { return getImpl()->getResAttrsAttr(getOperation()); }
};

namespace call_interface_impl {
/// Adds to `state` the array of argument dictionaries under `argAttrsName` and the array of
/// result dictionaries under `resAttrsName`. A list that is empty, or whose dictionaries are
/// all empty, adds nothing; a null dictionary counts as empty.
void addArgAndResultAttrs(Builder &builder, OperationState &state,
                          ArrayRef<DictionaryAttr> argAttrs, ArrayRef<DictionaryAttr> resultAttrs,
                          StringAttr argAttrsName, StringAttr resAttrsName);
/// The array attribute of `dicts` (null ones made empty), or null when every one is empty.
ArrayAttr getDictionaryArrayOrNull(Builder &builder, ArrayRef<DictionaryAttr> dicts);
} // namespace call_interface_impl

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ArgAndResultAttrsOpInterface)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::CallableOpInterface)
