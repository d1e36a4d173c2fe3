// OperationFolder: folds operations and keeps the constants that folding creates.
//
// Constants live at the start of the entry block of the nearest enclosing region whose
// operation is isolated from above, one per (dialect, attribute, type) there. A fold whose
// constant the dialect cannot materialize, or whose value has another type than the result
// it replaces, is discarded and the operation stays as it was: the constants made for it go
// again before anyone heard of them, so a discarded fold is no change.
//
// The table refers to operations it does not own: whoever erases one of them tells the folder
// first (`notifyRemoval`; the greedy driver does so for every operation it hears is erased).
#pragma once

#include "norq/IR/PatternMatch.h"

namespace norq {

class OperationFolder {
public:
  explicit OperationFolder(NORQContext *context, RewriterBase::Listener *listener = nullptr)
      : context(context), listener(listener) {}

  /// Folds `op`: on success it was either updated in place (`*inPlaceUpdate` set) or replaced
  /// and erased.
  LogicalResult tryToFold(Operation *op, bool *inPlaceUpdate = nullptr);

  /// Registers an existing constant operation. When an equal one is already known in its
  /// scope, `op` is replaced by it and erased, and true is returned. Otherwise `op` becomes
  /// the shared constant, moved to the start of its scope's entry block.
  bool insertKnownConstant(Operation *op, Attribute value = {});

  /// The shared constant of `value` with `type` made by `dialect`, created at the start of
  /// `scopeBlock`'s region entry when needed; null when the dialect cannot make it.
  Value getOrCreateConstant(Block *scopeBlock, Dialect *dialect, Attribute value, Type type,
                            Location loc);

  /// Forgets `op` (it is about to be erased).
  void notifyRemoval(Operation *op);
  void clear();

  /// Whether `op` is one of the shared constants.
  bool knows(Operation *op) const { return keyOf.contains(op); }
  /// Calls `fn` with each shared constant the folder knows.
  template <typename Fn> void forEachConstant(Fn fn) const {
    for (const auto &entry : keyOf)
      fn(entry.first);
  }

private:
  struct Key {
    Region *scope;
    Dialect *dialect;
    Attribute value;
    Type type;
    bool operator==(const Key &o) const {
      return scope == o.scope && dialect == o.dialect && value == o.value && type == o.type;
    }
  };
  struct KeyInfo {
    static Key getEmptyKey() { return {nullptr, reinterpret_cast<Dialect *>(-1), {}, {}}; }
    static Key getTombstoneKey() { return {nullptr, reinterpret_cast<Dialect *>(-2), {}, {}}; }
    static unsigned getHashValue(const Key &k) {
      return unsigned(zeth::hash_combine(k.scope, k.dialect, k.value, k.type));
    }
    static bool isEqual(const Key &a, const Key &b) { return a == b; }
  };
  /// The region in which `op`'s constants are shared.
  static Region *getScope(Operation *op);
  /// Makes a constant at the start of `entry`, behind the constants there, without telling
  /// the listener; null (and nothing left behind) when the dialect cannot make it.
  Operation *materialize(Block &entry, Dialect *dialect, Attribute value, Type type, Location loc);
  /// Makes `constant` the shared one for `key` and announces its insertion.
  void adopt(Operation *constant, const Key &key);

  NORQContext *context;
  RewriterBase::Listener *listener;
  DenseMap<Key, Operation *, KeyInfo> constants;
  DenseMap<Operation *, Key> keyOf;
};

} // namespace norq
