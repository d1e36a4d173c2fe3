// IRMapping: a map from values, blocks and operations to their counterparts, as cloning
// builds and uses it.
#pragma once

#include "norq/IR/Block.h"

namespace norq {

// Keeps a separate table for each kind of IR object, where mapping a key again replaces its
// earlier counterpart. Lookups differ in how they treat a missing entry: they return null, fall
// back to the key itself, or assert.
class IRMapping {
public:
  void map(Value from, Value to) { values[from] = to; }
  void map(ValueRange from, ValueRange to) {
    // Stops at the shorter range: with 3 sources and 2 targets, the third source gets no entry and
    // nothing is reported.
    for (size_t i = 0, e = std::min(from.size(), to.size()); i < e; ++i)
      map(from[i], to[i]);
  }
  void map(Block *from, Block *to) { blocks[from] = to; }
  void map(Operation *from, Operation *to) { operations[from] = to; }

  Value lookupOrNull(Value from) const { return values.lookup(from); }
  Value lookupOrDefault(Value from) const {
    Value to = values.lookup(from);
    return to ? to : from;
  }
  Value lookup(Value from) const {
    Value to = values.lookup(from);
    // With assertions compiled out, an unmapped value comes back as null.
    assert(to && "value is not mapped");
    return to;
  }
  Block *lookupOrNull(Block *from) const { return blocks.lookup(from); }
  Block *lookupOrDefault(Block *from) const {
    Block *to = blocks.lookup(from);
    // A block mapped to null also yields `from`, although `contains` returns true for it.
    return to ? to : from;
  }
  Operation *lookupOrNull(Operation *from) const { return operations.lookup(from); }
  bool contains(Value from) const { return values.contains(from); }
  bool contains(Block *from) const { return blocks.contains(from); }
  void erase(Value from) { values.erase(from); }
  void clear() {
    values.clear();
    blocks.clear();
    operations.clear();
  }

private:
  DenseMap<Value, Value> values;
  DenseMap<Block *, Block *> blocks;
  DenseMap<Operation *, Operation *> operations;
};

} // namespace norq
