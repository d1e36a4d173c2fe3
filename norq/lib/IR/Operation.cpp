// Operations: layout, creation, destruction, operands, attributes, properties, walks, clones.
#include "norq/IR/Operation.h"
#include "norq/IR/Dialect.h"
#include "norq/IR/IRMapping.h"
#include "norq/IR/Matchers.h"
#include "norq/IR/OpDefinition.h"
#include "norq/IR/OperationMemory.h"
#include "norq/IR/Region.h"

#include <cstdlib>

using namespace norq;

/// `alignment` is an alignof, a power of two: a mask rounds up without a division, which
/// would cost tens of cycles on every operation created and every access to its properties.
static size_t alignTo(size_t value, size_t alignment) {
  // Adding alignment - 1 carries any partial step into the next multiple, and the mask clears the
  // low bits: 13 with alignment 8 gives 20, masked to 16, while 16 gives 23 and stays 16.
  return (value + alignment - 1) & ~(alignment - 1);
}

// Counts the bytes of one block: the operation, its results, operands, successors and regions
// packed without padding, then the optional properties record. createWithAttributes() and
// destroy() must pass equal counts, because freeOperationMemory() derives the size class, and with
// it the way the block is freed, from this number.
size_t Operation::getAllocationSize(OperationName::Impl *impl, unsigned numResults,
                                    unsigned numOperands, unsigned numSuccessors,
                                    unsigned numRegions) {
  static_assert(alignof(Operation) >= alignof(detail::OpResultImpl));
  size_t size = sizeof(Operation) + numResults * sizeof(detail::OpResultImpl) +
                numOperands * sizeof(OpOperand) + numSuccessors * sizeof(BlockOperand) +
                numRegions * sizeof(Region);
  if (size_t propertiesSize = impl->getPropertyByteSize()) {
    // Operation memory is aligned like an operation; a record aligned further may need
    // padding before it that depends on where the block lies.
    size_t alignment = impl->getPropertyAlignment();
    size = alignTo(size, alignment) + propertiesSize;
    // With operations aligned to 8 and a record to 16, the block may start 8 bytes off a multiple
    // of 16, so 8 spare bytes let the record slide to its boundary and still fit.
    if (alignment > alignof(Operation))
      size += alignment - alignof(Operation);
  }
  return size;
}

// Records the counts only. The arrays behind the operation are still raw memory here, and the
// destructor runs over all of them, so createWithAttributes() must construct each one before the
// operation can be destroyed.
Operation::Operation(Location location, OperationName name, unsigned numResults,
                     unsigned numSuccessors, unsigned numRegions, DictionaryAttr attrs)
    : location(location), name(name), attrs(attrs), numResults(numResults),
      numSuccessors(numSuccessors), numRegions(numRegions) {}

// The trailing arrays were built with placement new, so nothing destroys their elements except
// these loops.
Operation::~Operation() {
  for (unsigned i = 0; i < numRegions; ++i)
    getRegionStorage()[i].~Region();
  for (unsigned i = 0; i < numSuccessors; ++i)
    getBlockOperandStorage()[i].~BlockOperand();
  // Goes through `operands`, not the inline storage, since the list may have moved out of line.
  // The array can be freed only after its elements are destroyed.
  for (unsigned i = 0; i < numOperands; ++i)
    operands[i].~OpOperand();
  freeOutOfLineOperands();
  if (getPropertiesStorageSize())
    name.getImpl()->deleteProperties(getPropertiesStorage());
}

void Operation::freeOutOfLineOperands() {
  // growOperandStorage() makes `operands` point just past a uint64_t header, so the address malloc
  // returned lies one uint64_t earlier. Inline operands are part of the operation's own block and
  // must not be freed here.
  if (operands != getInlineOperands())
    std::free(reinterpret_cast<uint64_t *>(operands) - 1);
}

Operation *Operation::create(const OperationState &state) {
  Operation *op = createWithAttributes(state.location, state.name, state.types, state.operands,
                                       state.attributes, state.getRawProperties(), state.successors,
                                       unsigned(state.regions.size()));
  // The bodies are moved out of the state's regions, not cloned. A null entry leaves the region at
  // that index empty, so the indices still match the state.
  for (unsigned i = 0; i < state.regions.size(); ++i)
    if (state.regions[i])
      op->getRegion(i).takeBody(*state.regions[i]);
  return op;
}

Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes,
                             ValueRange operands, DictionaryAttr attributes, PropertyRef properties,
                             ArrayRef<Block *> successors, unsigned numRegions) {
  return createWithAttributes(location, name, resultTypes, operands, NamedAttrList(attributes),
                              properties, successors, numRegions);
}
Operation *Operation::create(Location location, OperationName name, TypeRange resultTypes,
                             ValueRange operands, NamedAttrList &&attributes,
                             PropertyRef properties, ArrayRef<Block *> successors,
                             unsigned numRegions) {
  // A named rvalue reference is an lvalue, and the callee takes a const reference: the caller's
  // list is read, not moved from.
  return createWithAttributes(location, name, resultTypes, operands, attributes, properties,
                              successors, numRegions);
}
// All overloads of create() end here. Every count is fixed before the allocation, since it decides
// the size of the block; afterwards only the operand list can outgrow its place, through
// growOperandStorage().
Operation *Operation::createWithAttributes(Location location, OperationName name,
                                           TypeRange resultTypes, ValueRange operandValues,
                                           const NamedAttrList &attributes, PropertyRef properties,
                                           ArrayRef<Block *> successors, unsigned numRegions) {
  OperationName::Impl *impl = name.getImpl();
  unsigned numResults = unsigned(resultTypes.size());
  unsigned numOperands = unsigned(operandValues.size());
  unsigned numSuccessors = unsigned(successors.size());
  size_t propertiesSize = impl->getPropertyByteSize();

  void *memory = allocateOperationMemory(
      getAllocationSize(impl, numResults, numOperands, numSuccessors, numRegions));

  Operation *op = new (memory)
      Operation(location, name, numResults, numSuccessors, numRegions, DictionaryAttr());
  for (unsigned i = 0; i < numResults; ++i)
    new (op->getResultImpls() + i) detail::OpResultImpl(resultTypes[i], i);
  op->operands = op->getInlineOperands();
  // The inline capacity keeps the creation count for good, while numOperands follows later edits.
  // An operation created with 2 operands and grown to 5 still has an inline capacity of 2, which
  // destroy() needs to compute the size of the block.
  op->inlineOperandCapacity = op->numOperands = numOperands;
  for (unsigned i = 0; i < numOperands; ++i)
    new (op->operands + i) OpOperand(op, operandValues[i]);
  for (unsigned i = 0; i < numSuccessors; ++i)
    new (op->getBlockOperandStorage() + i) BlockOperand(op, successors[i]);
  for (unsigned i = 0; i < numRegions; ++i)
    new (op->getRegionStorage() + i) Region(op);
  // Must come before distributeAttributes(), whose inherent attributes are set through the same
  // `impl` on an operation whose record has to be initialized by then.
  if (propertiesSize)
    impl->initProperties(name, op->getPropertiesStorage(), properties);
  op->distributeAttributes(attributes.getAttrs());
  return op;
}

// Splits entries between the setInherentAttr hook and `attrs`. If a registered operation lists
// only `value` as inherent, then {value, tag} sends `value` to the hook and leaves `tag` in
// `attrs`. `attrs` is replaced as a whole, but inherent attributes absent from `entries` keep
// their values, which is why setAttrs() clears them first.
void Operation::distributeAttributes(ArrayRef<NamedAttribute> entries) {
  ArrayRef<StringAttr> inherent = name.getAttributeNames();
  // Most operations are created with no attributes besides their properties.
  if (entries.empty() || inherent.empty() || !isRegistered()) {
    // An unregistered operation keeps every entry here, whatever its name. With no entries, this
    // still replaces the null dictionary given to the constructor by an empty one.
    attrs = DictionaryAttr::get(getContext(), entries);
    return;
  }
  SmallVector<NamedAttribute, 4> discardable;
  for (const NamedAttribute &entry : entries) {
    if (zeth::is_contained(inherent, entry.getName()))
      name.getImpl()->setInherentAttr(this, entry.getName(), entry.getValue());
    else
      discardable.push_back(entry);
  }
  attrs = DictionaryAttr::get(getContext(), discardable);
}

void Operation::destroy() {
  assert(!block && "destroying an operation that is still in a block");
  assert(use_empty() && "destroying an operation whose results are still used");
  // Computed before the destructor runs, since it reads the operation's fields. It uses the inline
  // capacity because the current operand count may differ from the one the block was allocated
  // for.
  size_t size = getAllocationSize(name.getImpl(), numResults, inlineOperandCapacity, numSuccessors,
                                  numRegions);
  this->~Operation();
  freeOperationMemory(this, size);
}

void Operation::erase() {
  // A linked operation must leave through its block's list, as destroy() asserts that it has no
  // block.
  if (block)
    block->getOperations().erase(Block::iterator(this));
  else
    destroy();
}

// Unlinks without destroying, and does nothing when there is no block. The caller then has to
// insert the operation elsewhere or destroy it.
void Operation::remove() {
  if (block)
    block->getOperations().remove(this);
}

Dialect *Operation::getDialect() const {
  if (Dialect *dialect = name.getDialect())
    return dialect;
  return getContext()->getLoadedDialect(name.getDialectNamespace());
}

Region *Operation::getParentRegion() const { return block ? block->getParent() : nullptr; }
Operation *Operation::getParentOp() const { return block ? block->getParentOp() : nullptr; }

// An operation counts as its own ancestor, and a null `other` gives false. The cost grows with the
// nesting depth of `other`.
bool Operation::isAncestor(Operation *other) const {
  for (; other; other = other->getParentOp())
    if (other == this)
      return true;
  return false;
}

// `existing` must be in a block, as its block receives this operation.
void Operation::moveBefore(Operation *existing) {
  moveBefore(existing->getBlock(), Block::iterator(existing));
}
void Operation::moveBefore(Block *newBlock, IntrusiveList<Operation>::iterator position) {
  // An operation is in one list at a time, so it leaves the old one first. `position` must
  // therefore not refer to this operation itself.
  remove();
  newBlock->getOperations().insert(position, this);
}
void Operation::moveAfter(Operation *existing) {
  Block *newBlock = existing->getBlock();
  remove();
  // The next node is read after remove(). If this operation already followed `existing`, reading
  // it earlier would give this operation as its own insertion point.
  newBlock->getOperations().insert(Block::iterator(existing->getNextNode()), this);
}

// ----- Operands ------------------------------------------------------------------------------

void OpOperand::moveTo(OpOperand *to) {
  // `to` is raw memory, so it is constructed without a value and then takes over this operand's
  // place in the use list. The order of uses does not change, and no search is needed.
  new (to) OpOperand(owner);
  to->value = value;
  to->nextUse = nextUse;
  to->back = back;
  // `back` is the address of the pointer that leads to this use, either the list head or the
  // previous use's `nextUse`. For head -> a -> b, moving a to a' makes the head point to a' and
  // b's `back` point to the `nextUse` of a'.
  if (back)
    *back = to;
  if (nextUse)
    nextUse->back = &to->nextUse;
  // Leaves this operand unlinked, so that destroying it, as the callers do next, cannot disturb
  // the list that now runs through `to`.
  value = nullptr;
  nextUse = nullptr;
  back = nullptr;
}

// Moves the operands to a larger array outside the operation's block. Pointers to the old operands
// become invalid, while the use lists are patched by moveTo(). Inline storage left behind stays
// unused until the operation is destroyed.
void Operation::growOperandStorage(unsigned minCapacity) {
  unsigned capacity = getOperandCapacity();
  if (minCapacity <= capacity)
    return;
  // Doubling keeps repeated single insertions cheap: from capacity 2, a request for 3 gives 4. The
  // maximum covers large requests and a capacity of 0, where doubling gives nothing.
  unsigned newCapacity = std::max(minCapacity, capacity * 2);
  // The array starts directly after the 8-byte header, so an operand must not need a stricter
  // alignment than that offset provides.
  static_assert(alignof(OpOperand) <= sizeof(uint64_t));
  auto *header =
      static_cast<uint64_t *>(std::malloc(sizeof(uint64_t) + newCapacity * sizeof(OpOperand)));
  if (!header)
    zeth::report_fatal_error("out of memory while growing an operand list");
  *header = newCapacity;
  auto *newOperands = reinterpret_cast<OpOperand *>(header + 1);
  for (unsigned i = 0; i < numOperands; ++i) {
    operands[i].moveTo(newOperands + i);
    operands[i].~OpOperand();
  }
  // Must run before `operands` is reassigned, since it frees whatever `operands` points to, and
  // after the loop, which still reads the old array.
  freeOutOfLineOperands();
  operands = newOperands;
}

void Operation::insertOperands(unsigned index, ValueRange values) {
  unsigned count = unsigned(values.size());
  if (count == 0)
    return;
  // Copy the values first: they may be this operation's own operands.
  SmallVector<Value, 8> copies(values.begin(), values.end());
  // May replace and free the current array, which `values` could be a view of; from here on only
  // `copies` is read.
  growOperandStorage(numOperands + count);
  // Runs from the end so that each target slot is raw: past the old end or just vacated. Inserting
  // 2 values at index 1 into a, b, c moves c to slot 4, then b to slot 3, leaving slots 1 and 2 to
  // construct.
  for (unsigned i = numOperands; i > index; --i) {
    operands[i - 1].moveTo(operands + i - 1 + count);
    operands[i - 1].~OpOperand();
  }
  for (unsigned i = 0; i < count; ++i)
    new (operands + index + i) OpOperand(this, copies[i]);
  numOperands += count;
}

void Operation::eraseOperands(unsigned start, unsigned length) {
  assert(start + length <= numOperands && "erasing operands out of range");
  for (unsigned i = start; i < start + length; ++i)
    operands[i].~OpOperand();
  // Runs forward, the reverse of insertOperands(), so each target is already destroyed. Erasing 2
  // operands at index 1 from a, b, c, d, e moves d to slot 1 and e to slot 2, leaving 3. The
  // capacity does not shrink.
  for (unsigned i = start + length; i < numOperands; ++i) {
    operands[i].moveTo(operands + i - length);
    operands[i].~OpOperand();
  }
  numOperands -= length;
}

void Operation::setOperands(ValueRange values) { setOperands(0, numOperands, values); }

void Operation::setOperands(unsigned start, unsigned length, ValueRange values) {
  // The values may be read from the operands being overwritten. Setting (a, b) to (b, a) without a
  // copy would store b in the first slot and then read that b back for the second.
  SmallVector<Value, 8> copies(values.begin(), values.end());
  // Slots present on both sides are set in place, and only the difference is inserted or erased.
  // Replacing 2 operands at index 1 by 3 values sets slots 1 and 2, then inserts the third value
  // at index 3.
  unsigned common = std::min(length, unsigned(copies.size()));
  for (unsigned i = 0; i < common; ++i)
    operands[start + i].set(copies[i]);
  if (copies.size() > length)
    insertOperands(start + length, ArrayRef<Value>(copies).drop_front(length));
  else if (copies.size() < length)
    eraseOperands(start + common, length - common);
}

// ----- Results and successors ----------------------------------------------------------------

bool Operation::use_empty() const { return getResults().use_empty(); }
// Counts over all results together, so two results used once each give false. It stops at the
// second use, which keeps it cheap for values with many uses.
bool Operation::hasOneUse() const {
  unsigned uses = 0;
  for (OpResult result : getResults())
    for (OpOperand &use : result.getUses()) {
      (void)use;
      if (++uses > 1)
        return false;
    }
  return uses == 1;
}
void Operation::replaceAllUsesWith(ValueRange values) { getResults().replaceAllUsesWith(values); }
// The list is not deduplicated: an operation that uses two of the results appears at least twice.
SmallVector<Operation *, 4> Operation::getUsers() const {
  SmallVector<Operation *, 4> users;
  for (OpResult result : getResults())
    for (Operation *user : result.getUsers())
      users.push_back(user);
  return users;
}
void Operation::setSuccessor(Block *successor, unsigned index) {
  getBlockOperands()[index].set(successor);
}
SmallVector<Block *, 2> Operation::getSuccessors() const {
  SmallVector<Block *, 2> result;
  for (BlockOperand &operand : getBlockOperands())
    result.push_back(operand.get());
  return result;
}

// ----- Attributes ----------------------------------------------------------------------------

static bool isInherentName(const Operation *op, StringRef attrName) {
  for (StringAttr inherent : op->getName().getAttributeNames())
    if (inherent.getValue() == attrName)
      return true;
  return false;
}

DictionaryAttr Operation::getAttrDictionary() {
  if (!isRegistered() || name.getAttributeNames().empty())
    return attrs;
  NamedAttrList all;
  name.getImpl()->populateInherentAttrs(this, all);
  // With no inherent attribute set, the stored dictionary is already the answer, and no merged one
  // has to be built.
  if (all.empty())
    return attrs;
  all.append(attrs.begin(), attrs.end());
  return all.getDictionary(getContext());
}
void Operation::setAttrs(DictionaryAttr newAttrs) { setAttrs(newAttrs.getValue()); }
// Replaces the whole set of attributes: every inherent one is cleared first, so that those missing
// from `newAttrs` do not keep their old value.
void Operation::setAttrs(ArrayRef<NamedAttribute> newAttrs) {
  if (isRegistered())
    for (StringAttr inherent : name.getAttributeNames())
      name.getImpl()->setInherentAttr(this, inherent, Attribute());
  distributeAttributes(newAttrs);
}
Attribute Operation::getAttr(StringRef attrName) {
  // An inherent name is answered by the hook alone. If it has no value, the result is null,
  // without a look into `attrs`.
  if (isRegistered() && isInherentName(this, attrName))
    return getInherentAttr(attrName).value_or(Attribute());
  return attrs.get(attrName);
}
Attribute Operation::getAttr(StringAttr attrName) { return getAttr(attrName.getValue()); }
void Operation::setAttr(StringRef attrName, Attribute value) {
  setAttr(StringAttr::get(getContext(), attrName), value);
}
void Operation::setAttr(StringAttr attrName, Attribute value) {
  if (isRegistered() && isInherentName(this, attrName.getValue()))
    return setInherentAttr(attrName, value);
  setDiscardableAttr(attrName, value);
}
Attribute Operation::removeAttr(StringRef attrName) {
  return removeAttr(StringAttr::get(getContext(), attrName));
}
Attribute Operation::removeAttr(StringAttr attrName) {
  if (isRegistered() && isInherentName(this, attrName.getValue())) {
    // Read before it is cleared, since the old value is what the caller gets back.
    Attribute old = getInherentAttr(attrName.getValue()).value_or(Attribute());
    setInherentAttr(attrName, Attribute());
    return old;
  }
  return removeDiscardableAttr(attrName);
}
// Edits a copy of the list and stores a new dictionary. The name is not checked against the
// inherent ones; setAttr() does that before it comes here.
void Operation::setDiscardableAttr(StringAttr attrName, Attribute value) {
  NamedAttrList list(attrs);
  list.set(attrName, value);
  attrs = list.getDictionary(getContext());
}
Attribute Operation::removeDiscardableAttr(StringAttr attrName) {
  NamedAttrList list(attrs);
  Attribute old = list.erase(attrName);
  // When nothing was erased, the stored dictionary is kept and no new one is built.
  if (old)
    attrs = list.getDictionary(getContext());
  return old;
}
// Selects names with a dot, such as `a.b` but not `b`. It looks at `attrs` only, so a registered
// operation's inherent attributes are not considered.
SmallVector<NamedAttribute, 4> Operation::getDialectAttrs() const {
  SmallVector<NamedAttribute, 4> result;
  for (const NamedAttribute &attr : attrs)
    if (attr.getNameStr().contains('.'))
      result.push_back(attr);
  return result;
}
std::optional<Attribute> Operation::getInherentAttr(StringRef attrName) {
  return name.getImpl()->getInherentAttr(this, attrName);
}
void Operation::setInherentAttr(StringAttr attrName, Attribute value) {
  name.getImpl()->setInherentAttr(this, attrName, value);
}

// ----- Properties ----------------------------------------------------------------------------

Attribute Operation::getPropertiesAsAttribute() {
  if (!getPropertiesStorageSize())
    return {};
  return name.getImpl()->getPropertiesAsAttr(this);
}
LogicalResult Operation::setPropertiesFromAttribute(Attribute attr, EmitErrorFn emitError) {
  // An operation without a record has nowhere to store `attr`, so the shared helper decides the
  // result and reports through `emitError`.
  if (!getPropertiesStorageSize())
    return detail::reportEmptyProperties(emitError);
  return name.getImpl()->setPropertiesFromAttr(name, getPropertiesStorage(), attr, emitError);
}
// Does nothing when this operation has no record or `from` is null.
void Operation::copyProperties(PropertyRef from) {
  if (getPropertiesStorageSize() && from)
    name.getImpl()->copyProperties(getPropertiesStorage(), from);
}
uint64_t Operation::hashProperties() {
  return getPropertiesStorageSize() ? name.getImpl()->hashProperties(getPropertiesStorage()) : 0;
}

// ----- Folding -------------------------------------------------------------------------------

LogicalResult Operation::fold(ArrayRef<Attribute> constants,
                              SmallVectorImpl<OpFoldResult> &results) {
  // Only registered operations reach a fold hook; for others this fails and leaves `results`
  // untouched.
  if (!isRegistered())
    return failure();
  return name.getImpl()->foldHook(this, constants, results);
}

LogicalResult Operation::fold(SmallVectorImpl<OpFoldResult> &results) {
  // An operand's constant is what its defining operation folds to when that operation is
  // constant-like, as the pattern driver sees it; anything else is not constant.
  SmallVector<Attribute, 4> constants;
  constants.reserve(getNumOperands());
  // Each operand gets an entry, even a null one, so that an index into `constants` is also the
  // operand's index.
  for (Value operand : getOperands())
    constants.push_back(detail::getConstantValue(operand.getDefiningOp()));
  return fold(constants, results);
}

// ----- Diagnostics ---------------------------------------------------------------------------

InFlightDiagnostic Operation::emitError(const Twine &message) {
  return norq::emitError(getLoc(), message);
}
InFlightDiagnostic Operation::emitOpError(const Twine &message) {
  return norq::emitError(getLoc()) << "'" << name.getStringRef() << "' op " << message;
}
InFlightDiagnostic Operation::emitWarning(const Twine &message) {
  return norq::emitWarning(getLoc(), message);
}
InFlightDiagnostic Operation::emitRemark(const Twine &message) {
  return norq::emitRemark(getLoc(), message);
}

// ----- Walks ---------------------------------------------------------------------------------

namespace {
/// A position inside an operation's regions during a walk.
struct WalkFrame {
  Operation *op;
  unsigned region = 0;
  Block *block = nullptr;
  // Read ahead of the child being visited, so that child may be erased or moved during its visit.
  // Erasing the operation stored here instead would leave the frame with a dangling pointer.
  Operation *next = nullptr;
  bool inRegion = false;

  /// The next operation nested directly in `op`, or null when all were visited.
  Operation *advance() {
    while (region < op->getNumRegions()) {
      // Entering a region happens once; later calls resume from `block` and `next`. An empty
      // region leaves `block` null, so the loop below is skipped and the next region is tried.
      if (!inRegion) {
        Region &r = op->getRegion(region);
        block = r.empty() ? nullptr : &r.front();
        next = block && !block->empty() ? &block->front() : nullptr;
        inRegion = true;
      }
      while (block) {
        if (Operation *child = next) {
          next = child->getNextNode();
          return child;
        }
        block = block->getNextNode();
        next = block && !block->empty() ? &block->front() : nullptr;
      }
      ++region;
      inRegion = false;
    }
    return nullptr;
  }
};
} // namespace

// Uses an explicit stack, so deep nesting does not consume the call stack. If this operation holds
// a and c, and a holds b, pre-order visits this, a, b, c and post-order visits b, a, c, this.
WalkResult Operation::walk(function_ref<WalkResult(Operation *)> callback, WalkOrder order) {
  SmallVector<WalkFrame, 16> stack;
  if (order == WalkOrder::PreOrder) {
    WalkResult result = callback(this);
    if (result.wasInterrupted())
      return result;
    // Skipping the root leaves nothing to visit, which counts as a completed walk: callers see an
    // interruption or an advance, not a skip.
    if (result.wasSkipped())
      return WalkResult::advance();
  }
  stack.push_back(WalkFrame{this});
  while (!stack.empty()) {
    if (Operation *child = stack.back().advance()) {
      if (order == WalkOrder::PreOrder) {
        WalkResult result = callback(child);
        if (result.wasInterrupted())
          return result;
        // The child gets no frame, so its regions are not entered. A pre-order callback that
        // erases the operation it is given must return a skip, or a frame would be pushed for
        // freed memory.
        if (result.wasSkipped())
          continue;
      }
      stack.push_back(WalkFrame{child});
      continue;
    }
    // Popped before the callback, which may therefore erase the operation: the parent's frame
    // already holds the next sibling. In post-order a skip has no effect, as the nested operations
    // were visited before.
    Operation *done = stack.pop_back_val().op;
    if (order == WalkOrder::PostOrder) {
      WalkResult result = callback(done);
      if (result.wasInterrupted())
        return result;
    }
  }
  return WalkResult::advance();
}

// For callbacks without a result: the walk can be neither interrupted nor pruned, so a pre-order
// callback must leave the operation it receives alive.
void Operation::walk(function_ref<void(Operation *)> callback, WalkOrder order) {
  walk(
      [&](Operation *op) {
        callback(op);
        return WalkResult::advance();
      },
      order);
}

// ----- Clones and references -----------------------------------------------------------------

Operation *Operation::cloneWithoutRegions(IRMapping &mapper) {
  SmallVector<Value, 8> newOperands;
  // Operands without an entry in the mapper keep their original value, so the copy goes on using
  // definitions from outside what is being cloned.
  for (Value operand : getOperands())
    newOperands.push_back(mapper.lookupOrDefault(operand));
  SmallVector<Block *, 2> newSuccessors;
  for (Block *successor : getSuccessors())
    newSuccessors.push_back(mapper.lookupOrDefault(successor));
  // `attrs` alone is enough here: a registered operation's inherent attributes come with the
  // properties. The copy has the same number of regions, all still empty, and belongs to no block.
  Operation *copy = create(location, name, getResultTypes(), newOperands, NamedAttrList(attrs),
                           getPropertiesStorage(), newSuccessors, numRegions);
  mapper.map(this, copy);
  for (unsigned i = 0; i < numResults; ++i)
    mapper.map(getResult(i), copy->getResult(i));
  return copy;
}

Operation *Operation::clone(IRMapping &mapper) {
  Operation *copy = cloneWithoutRegions(mapper);
  // The same mapper is passed on, so nested operations that use values mapped earlier refer to the
  // copies.
  for (unsigned i = 0; i < numRegions; ++i)
    getRegion(i).cloneInto(&copy->getRegion(i), mapper);
  return copy;
}

Operation *Operation::clone() {
  IRMapping mapper;
  return clone(mapper);
}

// Cuts what this operation refers to, not the uses of its results; dropAllUses() does that.
// Operand and successor slots remain in place with their counts unchanged.
void Operation::dropAllReferences() {
  for (OpOperand &operand : getOpOperands())
    operand.drop();
  for (Region &region : getRegions())
    region.dropAllReferences();
  for (BlockOperand &successor : getBlockOperands())
    successor.set(nullptr);
}

void Operation::dropAllUses() {
  for (OpResult result : getResults())
    result.dropAllUses();
}

void Operation::dropAllDefinedValueUses() {
  // The walk includes this operation, so its own results are covered as well as the results and
  // block arguments at every depth below it.
  walk([](Operation *op) {
    op->dropAllUses();
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          arg.dropAllUses();
  });
}

Region &Operation::getRegion(unsigned index) const {
  static_assert(sizeof(Region) == kRegionSize, "the record is found after the regions by it");
  return getRegionStorage()[index];
}
MutableArrayRef<Region> Operation::getRegions() const { return {getRegionStorage(), numRegions}; }
