// The framework's operation traits: counts of operands, results, regions and successors;
// parents, terminators and blocks; isolation; and marker traits that only answer `hasTrait`.
// Each trait that checks something has a `verifyTrait` (or a `verifyRegionTrait`, run after
// the nested operations) that reports on the operation and fails.
#pragma once

#include "norq/IR/OpDefinition.h"

namespace norq::OpTrait {

namespace impl {
LogicalResult verifyZeroOperands(Operation *op);
LogicalResult verifyOneOperand(Operation *op);
// The template argument `N` arrives here as a run-time `count`, so one out-of-line function serves
// every instantiation of the matching trait instead of a copy of the reporting code for each `N`.
LogicalResult verifyNOperands(Operation *op, unsigned count);
LogicalResult verifyAtLeastNOperands(Operation *op, unsigned count);
LogicalResult verifyZeroRegions(Operation *op);
LogicalResult verifyOneRegion(Operation *op);
LogicalResult verifyNRegions(Operation *op, unsigned count);
LogicalResult verifyZeroResults(Operation *op);
LogicalResult verifyOneResult(Operation *op);
LogicalResult verifyNResults(Operation *op, unsigned count);
LogicalResult verifyAtLeastNResults(Operation *op, unsigned count);
LogicalResult verifyZeroSuccessors(Operation *op);
LogicalResult verifyOneSuccessor(Operation *op);
// Unlike the count checks, this one and `verifyNoRegionArguments`, `verifySingleBlock`,
// `verifyHasParent` and the two region checks are called without an inline test first, so they
// must return success themselves for a correct operation.
LogicalResult verifyIsTerminator(Operation *op);
LogicalResult verifyNoRegionArguments(Operation *op);
LogicalResult verifySingleBlock(Operation *op);
// `parentNames` views an array on the caller's stack (see `HasParent`), so it must not be kept
// after the call returns.
LogicalResult verifyHasParent(Operation *op, ArrayRef<StringRef> parentNames);
LogicalResult verifyIsIsolatedFromAbove(Operation *op);
// The name and the ID must belong to the same terminator class; passing both keeps this function
// free of templates.
LogicalResult verifyImplicitTerminator(Operation *op, StringRef terminatorName,
                                       TypeID terminatorID);
/// Moves operands defined by constant-like operations behind the others (keeping the order
/// within each group); succeeds only when the order changed, updating `op` in place.
LogicalResult foldCommutative(Operation *op, ArrayRef<Attribute> operands,
                              SmallVectorImpl<OpFoldResult> &results);
} // namespace impl

// ----- Counts -------------------------------------------------------------------------------
// Every operation of a class runs these: the count is compared inline, and the out-of-line
// check runs only to report a mismatch.

template <typename ConcreteType> class ZeroOperands : public TraitBase<ConcreteType, ZeroOperands> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumOperands() == 0 ? success() : impl::verifyZeroOperands(op);
  }
};
template <typename ConcreteType> class OneOperand : public TraitBase<ConcreteType, OneOperand> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumOperands() == 1 ? success() : impl::verifyOneOperand(op);
  }
  // The downcast holds because `ConcreteType` derives from this trait. `Operation::getOperand`
  // indexes its array without a bounds check, so call this only on an operation that has its
  // operand, not on one whose count is still in doubt.
  Value getOperand() { return static_cast<ConcreteType *>(this)->getOperation()->getOperand(0); }
};
// The count sits on an outer struct so that `Impl` keeps a single type parameter, the shape that
// `hasTrait` takes. `NOperands<2>::Impl` and `NOperands<3>::Impl` are therefore different traits,
// and asking for one says nothing about the other.
template <unsigned N> struct NOperands {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      return op->getNumOperands() == N ? success() : impl::verifyNOperands(op, N);
    }
  };
};
template <unsigned N> struct AtLeastNOperands {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      // The bound is inclusive and there is no upper limit: with `N` = 2, one operand goes to the
      // reporting call, while two or five pass.
      return op->getNumOperands() >= N ? success() : impl::verifyAtLeastNOperands(op, N);
    }
  };
};
template <typename ConcreteType>
class VariadicOperands : public TraitBase<ConcreteType, VariadicOperands> {};

template <typename ConcreteType> class ZeroResults : public TraitBase<ConcreteType, ZeroResults> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumResults() == 0 ? success() : impl::verifyZeroResults(op);
  }
};
template <typename ConcreteType> class OneResult : public TraitBase<ConcreteType, OneResult> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumResults() == 1 ? success() : impl::verifyOneResult(op);
  }
  // Redirects the uses of result 0 only and leaves the operation itself in place, so a caller that
  // no longer needs it still has to erase it. `getResult(0)` is plain pointer arithmetic with no
  // count check, so the result must exist.
  void replaceAllUsesWith(Value value) {
    static_cast<ConcreteType *>(this)->getOperation()->getResult(0).replaceAllUsesWith(value);
  }
};
// Adds typed access to result 0 and has no `verifyTrait` of its own; the count check is the one in
// `OneResult`. The accessors rely on the result's type being a `ResultType`.
template <typename ResultType> struct OneTypedResult {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    TypedValue<ResultType> getResult() {
      return TypedValue<ResultType>(static_cast<ConcreteType *>(this)->getOperation()->getResult(0));
    }
    ResultType getType() { return zeth::cast<ResultType>(getResult().getType()); }
    // The conversion is implicit, so an operation handle can be passed directly where its typed
    // result is expected.
    operator TypedValue<ResultType>() { return getResult(); }
  };
};
template <unsigned N> struct NResults {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      return op->getNumResults() == N ? success() : impl::verifyNResults(op, N);
    }
  };
};
template <unsigned N> struct AtLeastNResults {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      return op->getNumResults() >= N ? success() : impl::verifyAtLeastNResults(op, N);
    }
  };
};
template <typename ConcreteType>
class VariadicResults : public TraitBase<ConcreteType, VariadicResults> {};

template <typename ConcreteType> class ZeroRegions : public TraitBase<ConcreteType, ZeroRegions> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumRegions() == 0 ? success() : impl::verifyZeroRegions(op);
  }
};
template <typename ConcreteType> class OneRegion : public TraitBase<ConcreteType, OneRegion> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumRegions() == 1 ? success() : impl::verifyOneRegion(op);
  }
  // Takes region 0 by index, so it relies on the count that `verifyTrait` checks. The reference
  // points into the operation's own allocation and ends with the operation.
  Region &getRegion() { return static_cast<ConcreteType *>(this)->getOperation()->getRegion(0); }
};
template <unsigned N> struct NRegions {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      return op->getNumRegions() == N ? success() : impl::verifyNRegions(op, N);
    }
  };
};
// With no `verifyTrait`, this accepts whatever number of regions an operation was created with,
// zero included.
template <typename ConcreteType>
class VariadicRegions : public TraitBase<ConcreteType, VariadicRegions> {};

template <typename ConcreteType>
class ZeroSuccessors : public TraitBase<ConcreteType, ZeroSuccessors> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumSuccessors() == 0 ? success() : impl::verifyZeroSuccessors(op);
  }
};
template <typename ConcreteType> class OneSuccessor : public TraitBase<ConcreteType, OneSuccessor> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    return op->getNumSuccessors() == 1 ? success() : impl::verifyOneSuccessor(op);
  }
};
template <typename ConcreteType>
class VariadicSuccessors : public TraitBase<ConcreteType, VariadicSuccessors> {};

// ----- Structure ----------------------------------------------------------------------------

/// The operation ends its block.
template <typename ConcreteType> class IsTerminator : public TraitBase<ConcreteType, IsTerminator> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyIsTerminator(op); }
};
/// The operation's regions' blocks need no terminator.
template <typename ConcreteType> class NoTerminator : public TraitBase<ConcreteType, NoTerminator> {};
/// Each region holds at most one block, and a block that is there is not empty unless the
/// operation has `NoTerminator`.
template <typename ConcreteType> class SingleBlock : public TraitBase<ConcreteType, SingleBlock> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifySingleBlock(op); }
  // Returns null when the chosen region has no block, so callers must test the result before using
  // it. For an operation with two regions of which only the first is filled, `getBody(0)` gives
  // its block and `getBody(1)` gives null. `index` must be below the number of regions; the front
  // block is the whole body only because the trait limits a region to one block.
  Block *getBody(unsigned index = 0) {
    Region &region = static_cast<ConcreteType *>(this)->getOperation()->getRegion(index);
    return region.empty() ? nullptr : &region.front();
  }
};
/// Each region's block ends with `TerminatorOp`; the parser adds it where the text leaves it
/// out.
template <typename TerminatorOp> struct SingleBlockImplicitTerminator {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    using ImplicitTerminatorOpT = TerminatorOp;
    // This is a region check rather than a `verifyTrait`, so the nested operations, the terminator
    // among them, have been verified by the time it looks at the end of the block.
    static LogicalResult verifyRegionTrait(Operation *op) {
      return impl::verifyImplicitTerminator(op, TerminatorOp::getOperationName(),
                                            TypeID::get<TerminatorOp>());
    }
  };
};
template <typename ConcreteType>
class NoRegionArguments : public TraitBase<ConcreteType, NoRegionArguments> {
public:
  static LogicalResult verifyTrait(Operation *op) { return impl::verifyNoRegionArguments(op); }
};
/// The regions use no value defined outside the operation.
template <typename ConcreteType>
class IsIsolatedFromAbove : public TraitBase<ConcreteType, IsIsolatedFromAbove> {
public:
  // The rule concerns operands held by nested operations, so it belongs to the phase that follows
  // their own verification.
  static LogicalResult verifyRegionTrait(Operation *op) {
    return impl::verifyIsIsolatedFromAbove(op);
  }
};
/// The operation's parent is one of `ParentOps`.
template <typename... ParentOps> struct HasParent {
  template <typename ConcreteType> class Impl : public TraitBase<ConcreteType, Impl> {
  public:
    static LogicalResult verifyTrait(Operation *op) {
      // The pack expands to one name for each allowed parent, in the order written. Parents are
      // matched by operation name, without the `TypeID` that the implicit terminator check also
      // receives.
      StringRef names[] = {ParentOps::getOperationName()...};
      return impl::verifyHasParent(op, names);
    }
    // The return type depends on the pack: a single allowed parent gives a handle of that class,
    // while two or more give a plain `Operation *` that the caller must narrow. Adding a second
    // parent to an operation's list therefore changes the type its callers get.
    auto getParentOp() {
      // This has to be `if constexpr`: the discarded branch takes no part in deducing `auto`,
      // whereas an ordinary `if` would leave two conflicting return types, and the cast to
      // `ParentOps...` only makes sense for a pack of one.
      if constexpr (sizeof...(ParentOps) == 1)
        return zeth::cast<ParentOps...>(static_cast<ConcreteType *>(this)->getOperation()->getParentOp());
      else
        return static_cast<ConcreteType *>(this)->getOperation()->getParentOp();
    }
  };
};

/// Runs the class's generated invariants (`verifyInvariantsImpl`) at its place in the list.
template <typename ConcreteType> class OpInvariants : public TraitBase<ConcreteType, OpInvariants> {
public:
  static LogicalResult verifyTrait(Operation *op) {
    // The hook receives an untyped operation, so a temporary handle of the concrete class is built
    // to reach its member function. The class must provide `verifyInvariantsImpl` for this trait
    // to compile.
    return ConcreteType(op).verifyInvariantsImpl();
  }
};

// ----- Markers ------------------------------------------------------------------------------

template <typename ConcreteType> class ConstantLike : public TraitBase<ConcreteType, ConstantLike> {};
template <typename ConcreteType>
class IsCommutative : public TraitBase<ConcreteType, IsCommutative> {
public:
  // Runs during folding, not verification. Operands (c1, x, c2, y), with c1 and c2 constant,
  // become (x, y, c1, c2) and the fold succeeds; a second attempt finds the order unchanged and
  // fails. That failure is what lets repeated folding come to rest, so success must not be
  // reported without a change.
  static LogicalResult foldTraits(Operation *op, ArrayRef<Attribute> operands,
                                  SmallVectorImpl<OpFoldResult> &results) {
    return impl::foldCommutative(op, operands, results);
  }
};
// Listing this marker checks nothing: that the operation ends its block is the business of
// `IsTerminator`, which has to be listed separately.
template <typename ConcreteType> class ReturnLike : public TraitBase<ConcreteType, ReturnLike> {};
template <typename ConcreteType> class AffineScope : public TraitBase<ConcreteType, AffineScope> {};
template <typename ConcreteType>
class AutomaticAllocationScope : public TraitBase<ConcreteType, AutomaticAllocationScope> {};
// Nothing here computes effects or visits nested operations; code that asks for the trait has to
// do so itself.
template <typename ConcreteType>
class HasRecursiveMemoryEffects : public TraitBase<ConcreteType, HasRecursiveMemoryEffects> {};
/// Marks classes whose type inference is written against their adaptor.
template <typename ConcreteType>
class InferTypeOpAdaptor : public TraitBase<ConcreteType, InferTypeOpAdaptor> {};

} // namespace norq::OpTrait
