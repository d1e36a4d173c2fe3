// Block: a list of operations with arguments, inside a region. The block owns its operations
// and its arguments; its region owns it.
#pragma once

#include "norq/IR/Operation.h"

#include <vector>

namespace norq {

class Block : public IntrusiveListNode<Block> {
public:
  struct ListTraits {
    static void added(IntrusiveList<Block> &list, Block *block);
    static void removed(IntrusiveList<Block> &list, Block *block);
    static void destroy(Block *block) { delete block; }
  };
  using OpListType = IntrusiveList<Operation>;
  using iterator = OpListType::iterator;
  using reverse_iterator = OpListType::reverse_iterator;

  Block() : operations(this) {}
  ~Block();
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;

  Region *getParent() const { return parent; }
  Operation *getParentOp() const;
  bool isEntryBlock() const;
  /// Unlinks the block from its region and destroys it.
  void erase();
  void moveBefore(Block *other);

  // Arguments.
  using BlockArgListType = MutableArrayRef<BlockArgument>;
  BlockArgListType getArguments() { return arguments; }
  unsigned getNumArguments() const { return unsigned(arguments.size()); }
  BlockArgument getArgument(unsigned i) const { return arguments[i]; }
  bool args_empty() const { return arguments.empty(); }
  SmallVector<Type, 4> getArgumentTypes() const;
  BlockArgument addArgument(Type type, Location loc);
  void addArguments(TypeRange types, ArrayRef<Location> locs);
  BlockArgument insertArgument(unsigned index, Type type, Location loc);
  /// Erases an argument that has no uses.
  void eraseArgument(unsigned index);
  void eraseArguments(unsigned start, unsigned count);

  // Operations.
  OpListType &getOperations() { return operations; }
  iterator begin() { return operations.begin(); }
  iterator end() { return operations.end(); }
  reverse_iterator rbegin() { return operations.rbegin(); }
  reverse_iterator rend() { return operations.rend(); }
  bool empty() const { return operations.empty(); }
  Operation &front() { return operations.front(); }
  Operation &back() { return operations.back(); }
  void push_back(Operation *op) { operations.push_back(op); }
  void push_front(Operation *op) { operations.push_front(op); }
  /// The last operation when it is a terminator (or may be one), else null.
  Operation *getTerminator();
  bool mightHaveTerminator();

  /// Splits the block before `splitBefore`: the operations from there on move, in order, to
  /// a new block inserted right after this one, which is returned. Arguments stay.
  Block *splitBlock(iterator splitBefore);
  Block *splitBlock(Operation *splitBeforeOp) { return splitBlock(iterator(splitBeforeOp)); }

  // Successors and predecessors (through the terminator's block operands).
  SmallVector<Block *, 2> getSuccessors();
  SmallVector<Block *, 2> getPredecessors();
  bool hasNoPredecessors() const { return firstPredecessorUse == nullptr; }
  Block *getSinglePredecessor();
  bool use_empty() const { return firstPredecessorUse == nullptr; }

  void dropAllReferences();
  void dropAllDefinedValueUses();

  /// Operation order for `Operation::isBeforeInBlock`.
  bool isOpOrderValid() const { return orderValid; }
  void invalidateOpOrder() { orderValid = false; }
  void recomputeOpOrder();

  WalkResult walk(function_ref<WalkResult(Operation *)> callback,
                  WalkOrder order = WalkOrder::PostOrder);
  void walk(function_ref<void(Operation *)> callback, WalkOrder order = WalkOrder::PostOrder);

  void print(raw_ostream &os);
  void dump();

private:
  friend class Region;
  friend class BlockOperand;
  Region *parent = nullptr;
  OpListType operations;
  std::vector<BlockArgument> arguments;
  BlockOperand *firstPredecessorUse = nullptr;
  bool orderValid = true; // an empty block's order is known
};

inline bool Operation::isBeforeInBlock(Operation *other) {
  assert(block && block == other->block && "operations are not in one block");
  if (!block->isOpOrderValid())
    block->recomputeOpOrder();
  return orderIndex < other->orderIndex;
}

} // namespace norq
