// Builders: type and attribute getters, insertion points and creation.
#include "norq/IR/Builders.h"
#include "norq/IR/Dialect.h"

using namespace norq;

// Provides short forms for making types, attributes, locations and operations in one context. The
// attribute and type getters pass on to the get functions of those classes. OpBuilder adds an
// insertion point, a block and a position in it: created and cloned operations go through insert,
// which links them there and then tells the listener, if there is one. createBlock also moves the
// insertion point to the block it makes.
IndexType Builder::getIndexType() { return IndexType::get(context); }
IntegerType Builder::getI1Type() { return IntegerType::get(context, 1); }
IntegerType Builder::getI8Type() { return IntegerType::get(context, 8); }
IntegerType Builder::getI32Type() { return IntegerType::get(context, 32); }
IntegerType Builder::getI64Type() { return IntegerType::get(context, 64); }
IntegerType Builder::getIntegerType(unsigned width) { return IntegerType::get(context, width); }
// Always yields a type with explicit signedness, so its result differs from the signless type that
// the overload with width alone returns.
IntegerType Builder::getIntegerType(unsigned width, bool isSigned) {
  return IntegerType::get(context, width,
                          isSigned ? IntegerType::Signed : IntegerType::Unsigned);
}
FloatType Builder::getF16Type() { return FloatType::get(context, FloatType::F16); }
FloatType Builder::getBF16Type() { return FloatType::get(context, FloatType::BF16); }
FloatType Builder::getF32Type() { return FloatType::get(context, FloatType::F32); }
FloatType Builder::getF64Type() { return FloatType::get(context, FloatType::F64); }
NoneType Builder::getNoneType() { return NoneType::get(context); }
FunctionType Builder::getFunctionType(TypeRange inputs, TypeRange results) {
  return FunctionType::get(context, inputs, results);
}

IntegerAttr Builder::getIndexAttr(int64_t value) { return IntegerAttr::get(getIndexType(), value); }
IntegerAttr Builder::getI64IntegerAttr(int64_t value) {
  return IntegerAttr::get(getI64Type(), value);
}
IntegerAttr Builder::getI32IntegerAttr(int32_t value) {
  return IntegerAttr::get(getI32Type(), value);
}
IntegerAttr Builder::getIntegerAttr(Type type, int64_t value) {
  return IntegerAttr::get(type, value);
}
// The value is sign-extended or truncated to the width of the type: a 16-bit 300 (0x012C) for an
// 8-bit type is kept as 0x2C, which is 44.
IntegerAttr Builder::getIntegerAttr(Type type, const APInt &value) {
  return IntegerAttr::get(type, value);
}
BoolAttr Builder::getBoolAttr(bool value) { return BoolAttr::get(context, value); }
FloatAttr Builder::getF32FloatAttr(float value) { return FloatAttr::get(getF32Type(), value); }
FloatAttr Builder::getF64FloatAttr(double value) { return FloatAttr::get(getF64Type(), value); }
// For a float type the value is first rounded to that type's precision, so asking for 0.1 in F32
// gives the same attribute as getF32FloatAttr(0.1f).
FloatAttr Builder::getFloatAttr(Type type, double value) { return FloatAttr::get(type, value); }
StringAttr Builder::getStringAttr(const Twine &text) { return StringAttr::get(context, text); }
ArrayAttr Builder::getArrayAttr(ArrayRef<Attribute> elements) {
  return ArrayAttr::get(context, elements);
}
ArrayAttr Builder::getStrArrayAttr(ArrayRef<StringRef> elements) {
  SmallVector<Attribute, 8> attrs;
  for (StringRef element : elements)
    attrs.push_back(StringAttr::get(context, element));
  return getArrayAttr(attrs);
}
ArrayAttr Builder::getTypeArrayAttr(TypeRange types) {
  SmallVector<Attribute, 8> attrs;
  for (Type type : types)
    attrs.push_back(TypeAttr::get(type));
  return getArrayAttr(attrs);
}
// Entries may come in any order; DictionaryAttr::get sorts them by name and, where a name is
// repeated, keeps the last one.
DictionaryAttr Builder::getDictionaryAttr(ArrayRef<NamedAttribute> entries) {
  return DictionaryAttr::get(context, entries);
}
NamedAttribute Builder::getNamedAttr(StringRef name, Attribute value) {
  return NamedAttribute(StringAttr::get(context, name), value);
}
TypeAttr Builder::getTypeAttr(Type type) { return TypeAttr::get(type); }
UnitAttr Builder::getUnitAttr() { return UnitAttr::get(context); }
FlatSymbolRefAttr Builder::getSymbolRefAttr(StringRef name) {
  return FlatSymbolRefAttr::get(context, name);
}
// The values become a one-dimensional tensor whose extent is their count: three values give the
// shape {3}, none give {0}.
DenseIntElementsAttr Builder::getIndexTensorAttr(ArrayRef<int64_t> values) {
  auto type = RankedTensorType::get({int64_t(values.size())}, getIndexType());
  return DenseIntElementsAttr::get(type, values);
}
DenseIntElementsAttr Builder::getI64TensorAttr(ArrayRef<int64_t> values) {
  auto type = RankedTensorType::get({int64_t(values.size())}, getI64Type());
  return DenseIntElementsAttr::get(type, values);
}

Location Builder::getUnknownLoc() { return UnknownLoc::get(context); }
Location Builder::getFusedLoc(ArrayRef<Location> locations, Attribute metadata) {
  return FusedLoc::get(context, locations, metadata);
}

// ----- OpBuilder -----------------------------------------------------------------------------

OpBuilder::Listener::~Listener() = default;
// The default notifications do nothing, so a listener need only override those it wants.
void OpBuilder::Listener::notifyOperationInserted(Operation *, Block *) {}
void OpBuilder::Listener::notifyBlockInserted(Block *, Region *) {}

OpBuilder::OpBuilder(Region &region, Listener *listener)
    : OpBuilder(region.getContext(), listener) {
  // An empty region has no block to insert into, so no insertion point is set here.
  if (!region.empty())
    setInsertionPointToStart(&region.front());
}
// The context is taken from the block's region, so the block must already be in one. The same
// holds for atBlockBegin and atBlockEnd, which build on this constructor.
OpBuilder::OpBuilder(Block *block, Block::iterator point, Listener *listener)
    : OpBuilder(block->getParent()->getContext(), listener) {
  setInsertionPoint(block, point);
}
OpBuilder OpBuilder::atBlockBegin(Block *block, Listener *listener) {
  return OpBuilder(block, block->begin(), listener);
}
OpBuilder OpBuilder::atBlockEnd(Block *block, Listener *listener) {
  return OpBuilder(block, block->end(), listener);
}

// The operation must be in a block. For the last one getNextNode is null, and the iterator made
// from it stands for the end of the block.
void OpBuilder::setInsertionPointAfter(Operation *op) {
  setInsertionPoint(op->getBlock(), Block::iterator(op->getNextNode()));
}
// Picks the earliest point at which the value can be used: after the operation that defines it, or
// at the start of the block for a block argument.
void OpBuilder::setInsertionPointAfterValue(Value value) {
  if (Operation *op = value.getDefiningOp())
    setInsertionPointAfter(op);
  else
    setInsertionPointToStart(value.getParentBlock());
}

Block *OpBuilder::createBlock(Region *parent, Region::iterator position, TypeRange argTypes,
                              ArrayRef<Location> locs) {
  Block *newBlock = new Block();
  // Types without a matching location get the unknown one: three types and one location leave the
  // last two arguments with unknown locations.
  for (size_t i = 0; i < argTypes.size(); ++i)
    newBlock->addArgument(argTypes[i], i < locs.size() ? locs[i] : getUnknownLoc());
  // The arguments are added before the block is linked and announced, so a listener sees the
  // complete block and can find its region through getParent.
  parent->getBlocks().insert(position, newBlock);
  if (listener)
    listener->notifyBlockInserted(newBlock, nullptr);
  setInsertionPointToEnd(newBlock);
  return newBlock;
}
Block *OpBuilder::createBlock(Block *insertBefore, TypeRange argTypes, ArrayRef<Location> locs) {
  return createBlock(insertBefore->getParent(), Region::iterator(insertBefore), argTypes, locs);
}

// Without an insertion block the operation is returned unlinked and unannounced, and it is then up
// to the caller to place or destroy it. Otherwise it goes in front of point, which does not move,
// so inserting a and then b leaves them in the order a, b.
Operation *OpBuilder::insert(Operation *op) {
  if (block) {
    block->getOperations().insert(point, op);
    // Notified after linking, so the listener can already ask the operation for its block.
    if (listener)
      listener->notifyOperationInserted(op, nullptr);
  }
  return op;
}
Operation *OpBuilder::create(const OperationState &state) {
  return insert(Operation::create(state));
}
Operation *OpBuilder::create(Location loc, StringAttr opName, ValueRange operands, TypeRange types,
                             ArrayRef<NamedAttribute> attributes, ArrayRef<Block *> successors,
                             MutableArrayRef<std::unique_ptr<Region>> regions) {
  OperationState state(loc, opName.getValue());
  state.addOperands(operands);
  state.addTypes(types);
  state.addAttributes(attributes);
  state.addSuccessors(successors);
  state.addRegions(regions);
  return create(state);
}

// Copies op and places the copy at the insertion point. The listener is told once, about the copy
// itself, and not separately about operations nested in it. Passing the same mapper to several
// calls lets later copies refer to the results of earlier ones.
Operation *OpBuilder::clone(Operation &op, IRMapping &mapper) {
  Operation *copy = op.clone(mapper);
  insert(copy);
  return copy;
}
// Starts from an empty mapping that is discarded afterwards, so use the other overload when
// several operations that depend on each other are cloned.
Operation *OpBuilder::clone(Operation &op) {
  IRMapping mapper;
  return clone(op, mapper);
}
// Works on parent and before alone; the insertion point plays no part and stays where it is.
void OpBuilder::cloneRegionBefore(Region &region, Region &parent, Region::iterator before,
                                  IRMapping &mapping) {
  region.cloneInto(&parent, before, mapping);
}
