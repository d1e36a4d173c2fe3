// What an operation tells the framework about its effects: whether it may be speculated and
// which memory effects it has. An operation that implements neither interface tells nothing,
// and the framework then assumes the worst (it is never erased as dead).
#pragma once

#include "norq/IR/OpTraits.h"

namespace norq {

enum class Speculatability { NotSpeculatable, Speculatable, RecursivelySpeculatable };

namespace MemoryEffects {
/// A kind of memory effect; only its identity matters to the framework.
struct Effect {
  enum Kind { Allocate, Free, Read, Write };
  Kind kind;
};
} // namespace MemoryEffects

namespace SideEffects {
template <typename EffectT> class EffectInstance {
public:
  explicit EffectInstance(EffectT effect, Value value = {}) : effect(effect), value(value) {}
  EffectT getEffect() const { return effect; }
  Value getValue() const { return value; }

private:
  EffectT effect;
  Value value;
};
} // namespace SideEffects

namespace detail {
struct ConditionallySpeculatableConcept {
  Speculatability (*getSpeculatability)(Operation *);
};
struct MemoryEffectOpInterfaceConcept {
  void (*getEffects)(Operation *,
                     SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>> &);
};
} // namespace detail

class ConditionallySpeculatable
    : public OpInterface<ConditionallySpeculatable, detail::ConditionallySpeculatableConcept> {
public:
  using OpInterface::OpInterface;
  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<ConditionallySpeculatable>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{
          [](Operation *op) { return ConcreteOp(op).getSpeculatability(); }};
      return &table;
    }
  };
  Speculatability getSpeculatability() { return getImpl()->getSpeculatability(getOperation()); }
};

class MemoryEffectOpInterface
    : public OpInterface<MemoryEffectOpInterface, detail::MemoryEffectOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;
  using EffectList = SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>;
  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<MemoryEffectOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{
          [](Operation *op, EffectList &effects) { ConcreteOp(op).getEffects(effects); }};
      return &table;
    }
  };
  void getEffects(EffectList &effects) { getImpl()->getEffects(getOperation(), effects); }
  /// Whether the operation has no memory effect at all.
  bool hasNoEffect();
};

namespace OpTrait {
/// Makes the operation always speculatable (with `ConditionallySpeculatable::Trait`).
template <typename ConcreteType>
class AlwaysSpeculatableImplTrait : public TraitBase<ConcreteType, AlwaysSpeculatableImplTrait> {
public:
  Speculatability getSpeculatability() { return Speculatability::Speculatable; }
};
} // namespace OpTrait

/// Whether the operation has no memory effects: it says so through its interface, or it has
/// recursive effects and nothing inside it has any.
bool isMemoryEffectFree(Operation *op);
/// Whether the operation is speculatable and free of memory effects.
bool isPure(Operation *op);
/// Whether erasing the operation changes nothing: its results are unused and it has no
/// memory effects.
bool wouldOpBeTriviallyDead(Operation *op);

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ConditionallySpeculatable)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::MemoryEffectOpInterface)
