// Region: a list of blocks owned by an operation. A region owns its blocks.
#pragma once

#include "norq/IR/Block.h"

namespace norq {

class Region {
public:
  using BlockListType = IntrusiveList<Block>;
  using iterator = BlockListType::iterator;
  using reverse_iterator = BlockListType::reverse_iterator;

  Region() : blocks(this) {}
  explicit Region(Operation *container) : container(container), blocks(this) {}
  ~Region();
  Region(const Region &) = delete;
  Region &operator=(const Region &) = delete;

  /// The operation that owns this region (null for a detached region).
  Operation *getParentOp() const { return container; }
  Region *getParentRegion() const;
  NORQContext *getContext() const;
  /// The position of the region among its owner's regions.
  unsigned getRegionNumber() const;
  /// Whether `other` is this region or nested inside it.
  bool isAncestor(Region *other) const;
  bool isProperAncestor(Region *other) const { return other != this && isAncestor(other); }
  /// The ancestor of `op` (or `op` itself) that lies directly in this region, or null.
  Operation *findAncestorOpInRegion(Operation &op) const;
  Block *findAncestorBlockInRegion(Block &block) const;

  BlockListType &getBlocks() { return blocks; }
  iterator begin() { return blocks.begin(); }
  iterator end() { return blocks.end(); }
  bool empty() const { return blocks.empty(); }
  Block &front() { return blocks.front(); }
  Block &back() { return blocks.back(); }
  void push_back(Block *block) { blocks.push_back(block); }
  void push_front(Block *block) { blocks.push_front(block); }
  Block &emplaceBlock();
  bool hasOneBlock() const { return !blocks.empty() && &blocks.front() == &blocks.back(); }
  size_t getNumBlocks() const { return blocks.size(); }

  /// The entry block's arguments.
  Block::BlockArgListType getArguments() {
    return empty() ? Block::BlockArgListType() : front().getArguments();
  }

  /// Drops this region's blocks and moves `other`'s blocks in their place.
  void takeBody(Region &other);
  /// Clones this region's blocks into `dest` before `position`, mapping values and blocks.
  void cloneInto(Region *dest, Region::iterator position, IRMapping &mapper);
  void cloneInto(Region *dest, IRMapping &mapper) { cloneInto(dest, dest->end(), mapper); }

  void dropAllReferences();

  WalkResult walk(function_ref<WalkResult(Operation *)> callback,
                  WalkOrder order = WalkOrder::PostOrder);
  void walk(function_ref<void(Operation *)> callback, WalkOrder order = WalkOrder::PostOrder);

private:
  friend class Operation;
  Operation *container = nullptr;
  BlockListType blocks;
};

template <typename OpTy> OpTy Operation::getParentOfType() const {
  for (Operation *op = getParentOp(); op; op = op->getParentOp())
    if (auto typed = zeth::dyn_cast<OpTy>(op))
      return typed;
  return OpTy();
}

} // namespace norq
