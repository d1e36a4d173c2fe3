// Control flow between an operation and its regions, as analyses and the verifier see it.
//
// A `RegionBranchOpInterface` operation says, for each point control can be at (the
// operation itself before it runs a region, or the end of one of its regions), where control
// may go next: into one of its regions (whose entry arguments receive values) or back to the
// operation (whose results receive values). The terminators that end those regions implement
// `RegionBranchTerminatorOpInterface` and say which of their operands they pass on.
//
// `RegionBranchPoint` and `RegionSuccessor` are small values that refer to IR they do not
// own; they stay valid as long as that IR does.
#pragma once

#include "norq/IR/OpTraits.h"
#include "norq/IR/Region.h"

namespace norq {

/// Where control is: the parent operation itself, or the end of one of its regions.
class RegionBranchPoint {
public:
  /// The parent operation.
  RegionBranchPoint() = default;
  RegionBranchPoint(Region *region) : region(region) {}
  RegionBranchPoint(Region &region) : region(&region) {}
  static RegionBranchPoint parent() { return RegionBranchPoint(); }

  bool isParent() const { return region == nullptr; }
  /// The region, or null for the parent.
  Region *getRegionOrNull() const { return region; }
  bool operator==(const RegionBranchPoint &other) const { return region == other.region; }
  bool operator!=(const RegionBranchPoint &other) const { return region != other.region; }

private:
  Region *region = nullptr;
};

/// Where control may go: a region, whose inputs are its entry block's arguments, or the
/// parent operation, whose inputs are its results.
class RegionSuccessor {
public:
  /// The region, receiving `inputs` (by default its entry block's arguments).
  RegionSuccessor(Region *region) : region(region), inputs(entryArguments(region)) {}
  RegionSuccessor(Region *region, ValueRange inputs) : region(region), inputs(inputs) {}
  /// The parent operation, receiving `results`.
  explicit RegionSuccessor(ValueRange results = {}) : inputs(results) {}
  RegionSuccessor(ResultRange results) : inputs(results) {}
  static RegionSuccessor parent(ValueRange results = {}) { return RegionSuccessor(results); }

  bool isParent() const { return region == nullptr; }
  /// The region, or null for the parent.
  Region *getSuccessor() const { return region; }
  ValueRange getSuccessorInputs() const { return inputs; }

private:
  static ValueRange entryArguments(Region *region) {
    if (!region || region->empty())
      return {};
    Block::BlockArgListType args = region->front().getArguments();
    // A block argument is a value handle and nothing more, so the array reads as values.
    return ArrayRef<Value>(static_cast<const Value *>(args.data()), args.size());
  }

  Region *region = nullptr;
  ValueRange inputs;
};

namespace detail {
struct RegionBranchOpInterfaceConcept {
  void (*getSuccessorRegions)(Operation *, RegionBranchPoint, SmallVectorImpl<RegionSuccessor> &);
  OperandRange (*getEntrySuccessorOperands)(Operation *, RegionBranchPoint);
  ValueRange (*getSuccessorInputs)(Operation *, RegionSuccessor);
  bool (*areTypesCompatible)(Type, Type);
};
struct RegionBranchTerminatorOpInterfaceConcept {
  MutableOperandRange (*getMutableSuccessorOperands)(Operation *, RegionBranchPoint);
};
} // namespace detail

/// Checks the values that the terminators of `op`'s regions pass back to `op` against its
/// results: their number ("region control flow edge from Region #N to parent results: source
/// has X operands, but target successor needs Y") and their types, compared with the class's
/// `areTypesCompatible` ("along control flow edge from Region #N to parent results: source
/// type #I <T> should match input type #I <U>").
LogicalResult verifyRegionBranchOpInterface(Operation *op);

class RegionBranchOpInterface
    : public OpInterface<RegionBranchOpInterface, detail::RegionBranchOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  /// The class defines `getSuccessorRegions(RegionBranchPoint, SmallVectorImpl<
  /// RegionSuccessor> &)`; `getEntrySuccessorOperands`, `getSuccessorInputs` and the static
  /// `areTypesCompatible` are optional (no forwarded operands, the successor's own inputs,
  /// equal types).
  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<RegionBranchOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&successorRegionsOf, &entryOperandsOf, &successorInputsOf,
                                 &typesCompatible};
      return &table;
    }
    static LogicalResult verifyRegionTrait(Operation *op) {
      return verifyRegionBranchOpInterface(op);
    }

  private:
    static void successorRegionsOf(Operation *op, RegionBranchPoint point,
                                   SmallVectorImpl<RegionSuccessor> &regions) {
      ConcreteOp(op).getSuccessorRegions(point, regions);
    }
    static OperandRange entryOperandsOf(Operation *op, RegionBranchPoint point) {
      if constexpr (requires(ConcreteOp c) { c.getEntrySuccessorOperands(point); })
        return ConcreteOp(op).getEntrySuccessorOperands(point);
      else
        return op->getOperands().take_front(0);
    }
    static ValueRange successorInputsOf(Operation *op, RegionSuccessor successor) {
      if constexpr (requires(ConcreteOp c) { c.getSuccessorInputs(successor); })
        return ConcreteOp(op).getSuccessorInputs(successor);
      else
        return successor.getSuccessorInputs();
    }
    static bool typesCompatible(Type lhs, Type rhs) {
      if constexpr (requires { ConcreteOp::areTypesCompatible(lhs, rhs); })
        return ConcreteOp::areTypesCompatible(lhs, rhs);
      else
        return lhs == rhs;
    }
  };

  void getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
    getImpl()->getSuccessorRegions(getOperation(), point, regions);
  }
  /// The operands of the operation that are passed into the region `point` names.
  OperandRange getEntrySuccessorOperands(RegionBranchPoint point) {
    return getImpl()->getEntrySuccessorOperands(getOperation(), point);
  }
  /// The values that receive control at `successor`.
  ValueRange getSuccessorInputs(RegionSuccessor successor) {
    return getImpl()->getSuccessorInputs(getOperation(), successor);
  }
  bool areTypesCompatible(Type lhs, Type rhs) { return getImpl()->areTypesCompatible(lhs, rhs); }
};

class RegionBranchTerminatorOpInterface
    : public OpInterface<RegionBranchTerminatorOpInterface,
                         detail::RegionBranchTerminatorOpInterfaceConcept> {
public:
  using OpInterface::OpInterface;

  /// The class may define `MutableOperandRange getMutableSuccessorOperands(
  /// RegionBranchPoint)`; by default every operand is passed on.
  template <typename ConcreteOp> struct Trait : public OpTrait::TraitBase<ConcreteOp, Trait> {
    static TypeID getInterfaceID() { return TypeID::get<RegionBranchTerminatorOpInterface>(); }
    static const void *getInterfaceConcept() {
      static const Concept table{&successorOperandsOf};
      return &table;
    }

  private:
    static MutableOperandRange successorOperandsOf(Operation *op, RegionBranchPoint point) {
      if constexpr (requires(ConcreteOp c) { c.getMutableSuccessorOperands(point); })
        return ConcreteOp(op).getMutableSuccessorOperands(point);
      else
        return MutableOperandRange(op);
    }
  };

  /// The operands passed to `point` (the parent or a region), as a mutable range.
  MutableOperandRange getMutableSuccessorOperands(RegionBranchPoint point) {
    return getImpl()->getMutableSuccessorOperands(getOperation(), point);
  }
  OperandRange getSuccessorOperands(RegionBranchPoint point) {
    return getMutableSuccessorOperands(point).getAsOperandRange();
  }
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::RegionBranchOpInterface)
NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::RegionBranchTerminatorOpInterface)
