// Operation: the unit of IR. An operation has a name, a location, operands (uses of values),
// results, successors, regions, discardable attributes and an inline properties record.
//
// One allocation holds the operation and its parts, in this order: the operation object, its
// results, its operands (moved to the heap only if the operand list outgrows its inline
// capacity), its successors, its regions and its properties record. An operation inside a
// block is owned by the block; a detached one (after `create` or `remove`) by whoever holds
// it, who must `erase` or insert it.
//
// Attributes: the inherent ones (the operation's properties, for a registered operation) live
// in the record; all others are discardable and live in a dictionary. `getAttr`, `setAttr`
// and `removeAttr` route a name to the record when it is inherent.
#pragma once

#include "norq/IR/IntrusiveList.h"
#include "norq/IR/OperationSupport.h"

namespace norq {
class IRMapping;

/// The result of a fold: a constant attribute or an existing value (or nothing).
class OpFoldResult {
public:
  OpFoldResult() = default;
  OpFoldResult(Attribute attr) : pointer(attr.getAsOpaquePointer()), value(false) {}
  OpFoldResult(Value v) : pointer(v.getAsOpaquePointer()), value(true) {}
  template <typename T>
  requires std::is_base_of_v<Value, T> OpFoldResult(T v) : OpFoldResult(Value(v)) {}
  template <typename T>
  requires std::is_base_of_v<Attribute, T> OpFoldResult(T a) : OpFoldResult(Attribute(a)) {}

  explicit operator bool() const { return pointer != nullptr; }
  bool isValue() const { return pointer && value; }
  bool isAttribute() const { return pointer && !value; }
  template <typename T> bool is() const {
    if constexpr (std::is_same_v<T, Value>)
      return isValue();
    else
      return isAttribute();
  }
  template <typename T> T get() const {
    if constexpr (std::is_same_v<T, Value>)
      return Value::getFromOpaquePointer(pointer);
    else
      return Attribute::getFromOpaquePointer(pointer);
  }
  template <typename T> T dyn_cast() const { return is<T>() ? get<T>() : T(); }
  Value getValue() const { return isValue() ? Value::getFromOpaquePointer(pointer) : Value(); }
  Attribute getAttribute() const {
    return isAttribute() ? Attribute::getFromOpaquePointer(pointer) : Attribute();
  }
  bool operator==(const OpFoldResult &o) const { return pointer == o.pointer && value == o.value; }

private:
  const void *pointer = nullptr;
  bool value = false;
};

/// What a walk callback asks for next.
class WalkResult {
public:
  enum Kind { Advance, Skip, Interrupt };
  WalkResult(Kind kind = Advance) : kind(kind) {}
  static WalkResult advance() { return Advance; }
  static WalkResult skip() { return Skip; }
  static WalkResult interrupt() { return Interrupt; }
  bool wasInterrupted() const { return kind == Interrupt; }
  bool wasSkipped() const { return kind == Skip; }

private:
  Kind kind;
};

enum class WalkOrder { PreOrder, PostOrder };

class Operation : public IntrusiveListNode<Operation> {
public:
  struct ListTraits {
    static void added(IntrusiveList<Operation> &list, Operation *op);
    static void removed(IntrusiveList<Operation> &list, Operation *op);
    static void destroy(Operation *op) { op->destroy(); }
  };

  /// Creates a detached operation. Attribute entries with inherent names go into the
  /// properties record (through `setInherentAttr`); the rest stay discardable.
  static Operation *create(const OperationState &state);
  static Operation *create(Location location, OperationName name, TypeRange resultTypes,
                           ValueRange operands, NamedAttrList &&attributes, PropertyRef properties,
                           ArrayRef<Block *> successors, unsigned numRegions);
  static Operation *create(Location location, OperationName name, TypeRange resultTypes,
                           ValueRange operands, DictionaryAttr attributes, PropertyRef properties,
                           ArrayRef<Block *> successors, unsigned numRegions);

  /// Removes the operation from its block (if any) and destroys it. Its results must have no
  /// uses left.
  void erase();
  /// Unlinks the operation from its block without destroying it.
  void remove();
  /// Destroys a detached operation.
  void destroy();

  OperationName getName() const { return name; }
  std::optional<RegisteredOperationName> getRegisteredInfo() const {
    return name.getRegisteredInfo();
  }
  bool isRegistered() const { return name.isRegistered(); }
  /// The dialect of the operation, or null when its dialect is not loaded.
  Dialect *getDialect() const;
  Location getLoc() const { return location; }
  void setLoc(Location loc) { location = loc; }
  NORQContext *getContext() const { return name.getContext(); }

  Block *getBlock() const { return block; }
  Region *getParentRegion() const;
  Operation *getParentOp() const;
  template <typename OpTy> OpTy getParentOfType() const;
  /// Whether `other` is inside this operation (or is this operation).
  bool isAncestor(Operation *other) const;
  bool isProperAncestor(Operation *other) const { return other != this && isAncestor(other); }
  /// Whether this operation comes before `other` in their common block.
  inline bool isBeforeInBlock(Operation *other); // in Block.h, which keeps the order

  void moveBefore(Operation *existing);
  void moveBefore(Block *block, IntrusiveList<Operation>::iterator position);
  void moveAfter(Operation *existing);

  // Operands.
  unsigned getNumOperands() const { return numOperands; }
  Value getOperand(unsigned index) const { return operands[index].get(); }
  void setOperand(unsigned index, Value value) { operands[index].set(value); }
  OperandRange getOperands() const { return OperandRange(operands, numOperands); }
  MutableArrayRef<OpOperand> getOpOperands() { return {operands, numOperands}; }
  OpOperand &getOpOperand(unsigned index) { return operands[index]; }
  TypeRange getOperandTypes() const { return getOperands().getTypes(); }
  /// Replaces all operands.
  void setOperands(ValueRange values);
  /// Replaces `length` operands from `start` with `values`.
  void setOperands(unsigned start, unsigned length, ValueRange values);
  void insertOperands(unsigned index, ValueRange values);
  void eraseOperand(unsigned index) { eraseOperands(index, 1); }
  void eraseOperands(unsigned start, unsigned length);

  // Results.
  unsigned getNumResults() const { return numResults; }
  OpResult getResult(unsigned index) const { return getResultImpls() + index; }
  ResultRange getResults() const { return ResultRange(getResultImpls(), numResults); }
  ResultRange getOpResults() const { return getResults(); }
  TypeRange getResultTypes() const { return getResults().getTypes(); }
  /// Whether no result has a use.
  bool use_empty() const;
  bool hasOneUse() const;
  void replaceAllUsesWith(ValueRange values);
  void replaceAllUsesWith(Operation *op) { replaceAllUsesWith(op->getResults()); }
  /// Every user of every result (an operation may appear more than once).
  SmallVector<Operation *, 4> getUsers() const;

  // Successors.
  unsigned getNumSuccessors() const { return numSuccessors; }
  Block *getSuccessor(unsigned index) const { return getBlockOperands()[index].get(); }
  void setSuccessor(Block *block, unsigned index);
  MutableArrayRef<BlockOperand> getBlockOperands() const {
    return {getBlockOperandStorage(), numSuccessors};
  }
  SmallVector<Block *, 2> getSuccessors() const;

  // Regions.
  unsigned getNumRegions() const { return numRegions; }
  Region &getRegion(unsigned index) const;
  MutableArrayRef<Region> getRegions() const;

  // Attributes.
  /// The set properties and the discardable attributes in one sorted dictionary.
  DictionaryAttr getAttrDictionary();
  ArrayRef<NamedAttribute> getAttrs() { return getAttrDictionary().getValue(); }
  /// Replaces every attribute; inherent names go to the record.
  void setAttrs(DictionaryAttr newAttrs);
  void setAttrs(ArrayRef<NamedAttribute> newAttrs);
  Attribute getAttr(StringRef attrName);
  Attribute getAttr(StringAttr attrName);
  template <typename AttrT> AttrT getAttrOfType(StringRef attrName) {
    return zeth::dyn_cast_or_null<AttrT>(getAttr(attrName));
  }
  bool hasAttr(StringRef attrName) { return bool(getAttr(attrName)); }
  void setAttr(StringRef attrName, Attribute value);
  void setAttr(StringAttr attrName, Attribute value);
  Attribute removeAttr(StringRef attrName);
  Attribute removeAttr(StringAttr attrName);

  DictionaryAttr getDiscardableAttrDictionary() const { return attrs; }
  ArrayRef<NamedAttribute> getDiscardableAttrs() const { return attrs.getValue(); }
  void setDiscardableAttrs(DictionaryAttr newAttrs) { attrs = newAttrs; }
  Attribute getDiscardableAttr(StringRef attrName) const { return attrs.get(attrName); }
  void setDiscardableAttr(StringAttr attrName, Attribute value);
  Attribute removeDiscardableAttr(StringAttr attrName);
  /// The discardable attributes whose names carry a dialect prefix ("dialect.name").
  SmallVector<NamedAttribute, 4> getDialectAttrs() const;

  std::optional<Attribute> getInherentAttr(StringRef attrName);
  void setInherentAttr(StringAttr attrName, Attribute value);

  // Properties.
  PropertyRef getPropertiesStorage() const {
    return getPropertiesStorageSize() ? PropertyRef(getPropertiesPointer()) : PropertyRef();
  }
  size_t getPropertiesStorageSize() const { return name.getImpl()->getPropertyByteSize(); }
  template <typename T> T &getProperties() { return *getPropertiesStorage().as<T>(); }
  /// The record as a dictionary (null when nothing is set).
  Attribute getPropertiesAsAttribute();
  LogicalResult setPropertiesFromAttribute(Attribute attr, EmitErrorFn emitError);
  void copyProperties(PropertyRef from);
  uint64_t hashProperties();

  // Traits and interfaces.
  template <template <typename> class Trait> bool hasTrait() const {
    return name.hasTrait<Trait>();
  }
  template <template <typename> class Trait> bool mightHaveTrait() const {
    return name.mightHaveTrait<Trait>();
  }

  // Folding.
  LogicalResult fold(ArrayRef<Attribute> operands, SmallVectorImpl<OpFoldResult> &results);
  /// Folds with the constants of the operands found in the IR: an operand defined by a
  /// constant-like operation has what that operation folds to, any other none.
  LogicalResult fold(SmallVectorImpl<OpFoldResult> &results);

  // Diagnostics.
  InFlightDiagnostic emitError(const Twine &message = {});
  InFlightDiagnostic emitOpError(const Twine &message = {});
  InFlightDiagnostic emitWarning(const Twine &message = {});
  InFlightDiagnostic emitRemark(const Twine &message = {});

  // Walks, in pre-order or post-order, over this operation and every operation nested in it.
  // The traversal keeps its own stack, so deep nesting does not exhaust the call stack.
  // Erasing the visited operation is allowed in post-order.
  WalkResult walk(function_ref<WalkResult(Operation *)> callback,
                  WalkOrder order = WalkOrder::PostOrder);
  void walk(function_ref<void(Operation *)> callback, WalkOrder order = WalkOrder::PostOrder);
  template <typename OpTy, typename Fn>
  requires(!std::is_same_v<OpTy, Operation *>) void walk(Fn &&callback) {
    walk([&](Operation *op) {
      if (auto typed = zeth::dyn_cast<OpTy>(op))
        callback(typed);
    });
  }

  // Cloning.
  Operation *clone(IRMapping &mapper);
  Operation *clone();
  Operation *cloneWithoutRegions(IRMapping &mapper);

  /// Drops every operand use held by this operation and its nested operations.
  void dropAllReferences();
  /// Drops every use of every value defined by this operation or inside it.
  void dropAllDefinedValueUses();
  void dropAllUses();

  /// Prints the operation in its custom form (`generic` false) when it verifies: the custom
  /// printers may rely on what verification guarantees, so IR that does not verify prints in
  /// the generic form. The check is quiet; `assumeVerified` skips it for IR known to verify.
  void print(raw_ostream &os, bool generic = false, bool debugInfo = false,
             bool assumeVerified = false);
  void dump();

  static bool classof(const Operation *) { return true; }

private:
  friend class Block;
  friend class OpOperand;
  Operation(Location location, OperationName name, unsigned numResults, unsigned numSuccessors,
            unsigned numRegions, DictionaryAttr attrs);
  ~Operation();
  /// The bytes of an operation's one allocation: the operation, its results, inline operands,
  /// successors, regions and properties record.
  static size_t getAllocationSize(OperationName::Impl *impl, unsigned numResults,
                                  unsigned numOperands, unsigned numSuccessors,
                                  unsigned numRegions);
  /// What every `create` does; `attributes` is only read, so a state's list is not copied.
  static Operation *createWithAttributes(Location location, OperationName name,
                                         TypeRange resultTypes, ValueRange operands,
                                         const NamedAttrList &attributes, PropertyRef properties,
                                         ArrayRef<Block *> successors, unsigned numRegions);

  detail::OpResultImpl *getResultImpls() const {
    return reinterpret_cast<detail::OpResultImpl *>(const_cast<Operation *>(this + 1));
  }
  OpOperand *getInlineOperands() const {
    return reinterpret_cast<OpOperand *>(getResultImpls() + numResults);
  }
  /// The operand slots at `operands`: the inline ones, or an array from the general
  /// allocator that keeps its capacity in the 8 bytes in front of it.
  unsigned getOperandCapacity() const {
    return operands == getInlineOperands()
               ? inlineOperandCapacity
               : unsigned(reinterpret_cast<const uint64_t *>(operands)[-1]);
  }
  void freeOutOfLineOperands();
  BlockOperand *getBlockOperandStorage() const {
    return reinterpret_cast<BlockOperand *>(getInlineOperands() + inlineOperandCapacity);
  }
  Region *getRegionStorage() const {
    return reinterpret_cast<Region *>(getBlockOperandStorage() + numSuccessors);
  }
  /// The record follows the regions, at the alignment the name keeps (the memory itself is
  /// only aligned like an operation).
  void *getPropertiesPointer() const {
    uintptr_t address = reinterpret_cast<uintptr_t>(getRegionStorage()) + numRegions * kRegionSize;
    uintptr_t alignment = name.getImpl()->getPropertyAlignment();
    return reinterpret_cast<void *>((address + alignment - 1) & ~(alignment - 1));
  }
  /// `sizeof(Region)` (checked in `getRegion`): a region is not complete here.
  static constexpr size_t kRegionSize = 5 * sizeof(void *);
  void growOperandStorage(unsigned minCapacity);
  /// Stores attribute entries: inherent ones in the record, others as discardable.
  void distributeAttributes(ArrayRef<NamedAttribute> entries);

  Block *block = nullptr;
  Location location;
  OperationName name;
  DictionaryAttr attrs;
  OpOperand *operands;
  // A module holds an operation for every line or two of its text, so the object is kept to
  // 80 bytes: the record's size is the name's, and the capacity of operands moved out of line
  // sits in front of their array (see `getOperandCapacity`).
  unsigned numOperands = 0;
  unsigned inlineOperandCapacity = 0;
  unsigned numResults;
  unsigned numSuccessors;
  unsigned numRegions;
  /// Position in the block, for `isBeforeInBlock`; renumbered lazily by the block.
  unsigned orderIndex = 0;
};

inline raw_ostream &operator<<(raw_ostream &os, Operation &op) {
  op.print(os);
  return os;
}

inline unsigned OpOperand::getOperandNumber() const {
  return unsigned(this - owner->getOpOperands().data());
}
static_assert(sizeof(Operation) == detail::OpResultImpl::kOwnerSize,
              "results find their operation by its size");

} // namespace norq
