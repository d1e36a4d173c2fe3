// Builders: `Builder` makes types and attributes in a context; `OpBuilder` also creates
// operations at an insertion point; `ImplicitLocOpBuilder` carries a location for them.
//
// A builder owns nothing; the operations it creates belong to the block they are inserted
// into (or to the caller when there is no insertion point).
#pragma once

#include "norq/IR/IRMapping.h"
#include "norq/IR/Region.h"

namespace norq {

class Builder {
public:
  explicit Builder(NORQContext *context) : context(context) {}
  NORQContext *getContext() const { return context; }

  // Types.
  IndexType getIndexType();
  IntegerType getI1Type();
  IntegerType getI8Type();
  IntegerType getI32Type();
  IntegerType getI64Type();
  IntegerType getIntegerType(unsigned width);
  IntegerType getIntegerType(unsigned width, bool isSigned);
  FloatType getF16Type();
  FloatType getBF16Type();
  FloatType getF32Type();
  FloatType getF64Type();
  NoneType getNoneType();
  FunctionType getFunctionType(TypeRange inputs, TypeRange results);

  // Attributes.
  IntegerAttr getIndexAttr(int64_t value);
  IntegerAttr getI64IntegerAttr(int64_t value);
  IntegerAttr getI32IntegerAttr(int32_t value);
  IntegerAttr getIntegerAttr(Type type, int64_t value);
  IntegerAttr getIntegerAttr(Type type, const APInt &value);
  BoolAttr getBoolAttr(bool value);
  FloatAttr getF32FloatAttr(float value);
  FloatAttr getF64FloatAttr(double value);
  FloatAttr getFloatAttr(Type type, double value);
  StringAttr getStringAttr(const Twine &text);
  ArrayAttr getArrayAttr(ArrayRef<Attribute> elements);
  ArrayAttr getStrArrayAttr(ArrayRef<StringRef> elements);
  ArrayAttr getTypeArrayAttr(TypeRange types);
  DictionaryAttr getDictionaryAttr(ArrayRef<NamedAttribute> entries);
  NamedAttribute getNamedAttr(StringRef name, Attribute value);
  TypeAttr getTypeAttr(Type type);
  UnitAttr getUnitAttr();
  FlatSymbolRefAttr getSymbolRefAttr(StringRef name);
  /// A one-dimensional tensor<N x index> constant of `values`.
  DenseIntElementsAttr getIndexTensorAttr(ArrayRef<int64_t> values);
  DenseIntElementsAttr getI64TensorAttr(ArrayRef<int64_t> values);

  // Locations.
  Location getUnknownLoc();
  Location getFusedLoc(ArrayRef<Location> locations, Attribute metadata = {});

protected:
  NORQContext *context;
};

class OpBuilder : public Builder {
public:
  /// Hears of operations and blocks the builder inserts.
  struct Listener {
    virtual ~Listener();
    virtual void notifyOperationInserted(Operation *op, Block *previousBlock);
    virtual void notifyBlockInserted(Block *block, Region *previousRegion);
  };

  /// An insertion point: before `point` in `block` (at the end when `point` is end()).
  class InsertPoint {
  public:
    InsertPoint() = default;
    InsertPoint(Block *block, Block::iterator point) : block(block), point(point) {}
    bool isSet() const { return block != nullptr; }
    Block *getBlock() const { return block; }
    Block::iterator getPoint() const { return point; }

  private:
    Block *block = nullptr;
    Block::iterator point;
  };

  /// Restores the builder's insertion point (set or unset) when it goes out of scope.
  class InsertionGuard {
  public:
    explicit InsertionGuard(OpBuilder &builder)
        : builder(&builder), saved(builder.saveInsertionPoint()) {}
    ~InsertionGuard() {
      if (builder)
        builder->restoreInsertionPoint(saved);
    }
    InsertionGuard(InsertionGuard &&other) : builder(other.builder), saved(other.saved) {
      other.builder = nullptr;
    }
    InsertionGuard(const InsertionGuard &) = delete;

  private:
    OpBuilder *builder;
    InsertPoint saved;
  };

  explicit OpBuilder(NORQContext *context, Listener *listener = nullptr)
      : Builder(context), listener(listener) {}
  /// Inserts at the start of `region`'s entry block, when it has one.
  explicit OpBuilder(Region &region, Listener *listener = nullptr);
  explicit OpBuilder(Operation *op, Listener *listener = nullptr) : OpBuilder(op->getContext(), listener) {
    setInsertionPoint(op);
  }
  OpBuilder(Block *block, Block::iterator point, Listener *listener = nullptr);

  static OpBuilder atBlockBegin(Block *block, Listener *listener = nullptr);
  static OpBuilder atBlockEnd(Block *block, Listener *listener = nullptr);

  Listener *getListener() const { return listener; }
  void setListener(Listener *newListener) { listener = newListener; }

  void clearInsertionPoint() {
    block = nullptr;
    point = Block::iterator();
  }
  InsertPoint saveInsertionPoint() const { return InsertPoint(block, point); }
  void restoreInsertionPoint(InsertPoint ip) {
    if (ip.isSet())
      setInsertionPoint(ip.getBlock(), ip.getPoint());
    else
      clearInsertionPoint();
  }
  void setInsertionPoint(Block *newBlock, Block::iterator newPoint) {
    block = newBlock;
    point = newPoint;
  }
  void setInsertionPoint(Operation *op) { setInsertionPoint(op->getBlock(), Block::iterator(op)); }
  void setInsertionPointAfter(Operation *op);
  void setInsertionPointAfterValue(Value value);
  void setInsertionPointToStart(Block *newBlock) { setInsertionPoint(newBlock, newBlock->begin()); }
  void setInsertionPointToEnd(Block *newBlock) { setInsertionPoint(newBlock, newBlock->end()); }
  Block *getInsertionBlock() const { return block; }
  Block::iterator getInsertionPoint() const { return point; }
  Block *getBlock() const { return block; }

  /// Creates a block in `parent` before `position`, with arguments, and moves the insertion
  /// point to its end.
  Block *createBlock(Region *parent, Region::iterator position = {}, TypeRange argTypes = {},
                     ArrayRef<Location> locs = {});
  /// Creates a block before `insertBefore`.
  Block *createBlock(Block *insertBefore, TypeRange argTypes = {}, ArrayRef<Location> locs = {});

  /// Inserts a detached operation at the insertion point.
  Operation *insert(Operation *op);
  /// Creates an operation from the state and inserts it.
  Operation *create(const OperationState &state);
  Operation *create(Location loc, StringAttr opName, ValueRange operands, TypeRange types = {},
                    ArrayRef<NamedAttribute> attributes = {}, ArrayRef<Block *> successors = {},
                    MutableArrayRef<std::unique_ptr<Region>> regions = {});

  /// Builds and creates an operation of class OpTy; null when OpTy's name is not registered.
  template <typename OpTy, typename... Args> OpTy create(Location location, Args &&...args) {
    OperationState state(location, OpTy::getOperationName());
    OpTy::build(*this, state, std::forward<Args>(args)...);
    Operation *op = create(state);
    return zeth::dyn_cast<OpTy>(op);
  }

  Operation *clone(Operation &op, IRMapping &mapper);
  Operation *clone(Operation &op);
  void cloneRegionBefore(Region &region, Region &parent, Region::iterator before,
                         IRMapping &mapping);

protected:
  Listener *listener;
  Block *block = nullptr;
  Block::iterator point;
};

class ImplicitLocOpBuilder : public OpBuilder {
public:
  ImplicitLocOpBuilder(Location loc, NORQContext *context) : OpBuilder(context), loc(loc) {}
  ImplicitLocOpBuilder(Location loc, const OpBuilder &builder) : OpBuilder(builder), loc(loc) {}
  ImplicitLocOpBuilder(Location loc, Operation *op) : OpBuilder(op), loc(loc) {}
  Location getLoc() const { return loc; }
  void setLoc(Location newLoc) { loc = newLoc; }

  using OpBuilder::create;
  template <typename OpTy, typename... Args> OpTy create(Args &&...args) {
    return OpBuilder::create<OpTy>(loc, std::forward<Args>(args)...);
  }

private:
  Location loc;
};

} // namespace norq
