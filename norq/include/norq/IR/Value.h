// Values and their uses.
//
// A value is an operation's result or a block's argument. Each value keeps an intrusive,
// doubly linked list of its uses (`OpOperand`s), so adding, removing and redirecting a use
// takes constant time. `Value` is a handle (one pointer); results live inside their
// operation's allocation and arguments are owned by their block.
#pragma once

#include "norq/IR/Location.h"

namespace norq {
class Block;
class Operation;
class OpOperand;
class Region;
class Value;

namespace detail {
/// The shared part of results and arguments: the type, the use list and the position.
class ValueImpl {
public:
  enum class Kind : uint8_t { OpResult, BlockArgument };
  ValueImpl(Type type, Kind kind, unsigned index) : type(type), index(index), kind(kind) {}
  Type getType() const { return type; }
  void setType(Type newType) { type = newType; }
  Kind getKind() const { return kind; }
  unsigned getIndex() const { return index; }
  OpOperand *firstUse = nullptr;

protected:
  Type type;
  unsigned index;
  Kind kind;
};

/// A result, laid out inside its operation's allocation: result i sits i slots after the
/// operation object, so the owner is found from the index and needs no pointer of its own.
class OpResultImpl : public ValueImpl {
public:
  OpResultImpl(Type type, unsigned index) : ValueImpl(type, Kind::OpResult, index) {}
  Operation *getOwner() const {
    auto *first = reinterpret_cast<const char *>(this - index);
    return reinterpret_cast<Operation *>(const_cast<char *>(first - kOwnerSize));
  }
  /// `sizeof(Operation)` (checked in Operation.h): an operation is not complete here.
  static constexpr size_t kOwnerSize = 80;
};

class BlockArgumentImpl : public ValueImpl {
public:
  BlockArgumentImpl(Type type, Block *owner, unsigned index, Location loc)
      : ValueImpl(type, Kind::BlockArgument, index), owner(owner), loc(loc) {}
  void setIndex(unsigned newIndex) { index = newIndex; }
  Block *owner;
  Location loc;
};
} // namespace detail

/// One use of a value: an operand slot of an operation.
class OpOperand {
public:
  OpOperand(Operation *owner) : owner(owner) {}
  OpOperand(Operation *owner, Value value);
  OpOperand(const OpOperand &) = delete;
  OpOperand &operator=(const OpOperand &) = delete;
  ~OpOperand() { removeFromCurrent(); }

  Value get() const;
  void set(Value value);
  /// Unlinks the use, leaving a null value.
  void drop();
  Operation *getOwner() const { return owner; }
  unsigned getOperandNumber() const;
  OpOperand *getNextOperandUsingThisValue() const { return nextUse; }

  /// Moves this use into `to` (constructed in fresh memory), keeping the use list intact.
  void moveTo(OpOperand *to);

private:
  friend class Value;
  void insertInto(detail::ValueImpl *value);
  void removeFromCurrent();

  detail::ValueImpl *value = nullptr;
  OpOperand *nextUse = nullptr;
  OpOperand **back = nullptr;
  Operation *owner;
};

class Value {
public:
  Value() = default;
  Value(const detail::ValueImpl *impl) : impl(const_cast<detail::ValueImpl *>(impl)) {}

  explicit operator bool() const { return impl != nullptr; }
  bool operator!() const { return impl == nullptr; }
  bool operator==(Value other) const { return impl == other.impl; }
  bool operator!=(Value other) const { return impl != other.impl; }

  Type getType() const { return impl->getType(); }
  void setType(Type type) { impl->setType(type); }
  NORQContext *getContext() const { return getType().getContext(); }

  /// The operation that defines this value, or null for a block argument.
  Operation *getDefiningOp() const;
  template <typename OpTy> OpTy getDefiningOp() const {
    return zeth::dyn_cast_or_null<OpTy>(getDefiningOp());
  }
  Block *getParentBlock() const;
  Region *getParentRegion() const;
  Location getLoc() const;

  template <typename U> bool isa() const { return zeth::isa<U>(*this); }
  template <typename U> U dyn_cast() const { return zeth::dyn_cast<U>(*this); }
  template <typename U> U cast() const { return zeth::cast<U>(*this); }

  // Uses.
  class use_iterator {
  public:
    using value_type = OpOperand;
    using difference_type = std::ptrdiff_t;
    use_iterator(OpOperand *current = nullptr) : current(current) {}
    OpOperand &operator*() const { return *current; }
    OpOperand *operator->() const { return current; }
    use_iterator &operator++() {
      current = current->getNextOperandUsingThisValue();
      return *this;
    }
    use_iterator operator++(int) {
      use_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const use_iterator &o) const { return current == o.current; }
    bool operator!=(const use_iterator &o) const { return current != o.current; }

  private:
    OpOperand *current;
  };
  class user_iterator {
  public:
    using value_type = Operation *;
    using difference_type = std::ptrdiff_t;
    user_iterator(use_iterator it = {}) : it(it) {}
    Operation *operator*() const { return it->getOwner(); }
    user_iterator &operator++() {
      ++it;
      return *this;
    }
    bool operator==(const user_iterator &o) const { return it == o.it; }
    bool operator!=(const user_iterator &o) const { return it != o.it; }

  private:
    use_iterator it;
  };
  use_iterator use_begin() const { return use_iterator(impl->firstUse); }
  use_iterator use_end() const { return use_iterator(); }
  zeth::iterator_range<use_iterator> getUses() const { return {use_begin(), use_end()}; }
  zeth::iterator_range<user_iterator> getUsers() const {
    return {user_iterator(use_begin()), user_iterator(use_end())};
  }
  bool use_empty() const { return impl->firstUse == nullptr; }
  bool hasOneUse() const { return impl->firstUse && !impl->firstUse->getNextOperandUsingThisValue(); }

  /// Redirects every use of this value to `newValue`.
  void replaceAllUsesWith(Value newValue) const;
  void replaceAllUsesExcept(Value newValue, Operation *exceptedUser) const;
  void replaceUsesWithIf(Value newValue, function_ref<bool(OpOperand &)> shouldReplace) const;
  void dropAllUses() const;

  void print(raw_ostream &os) const;
  void printAsOperand(raw_ostream &os) const;
  void dump() const;

  detail::ValueImpl *getImpl() const { return impl; }
  const void *getAsOpaquePointer() const { return impl; }
  static Value getFromOpaquePointer(const void *pointer) {
    return Value(static_cast<const detail::ValueImpl *>(pointer));
  }
  static bool classof(Value) { return true; }

protected:
  detail::ValueImpl *impl = nullptr;
};

inline raw_ostream &operator<<(raw_ostream &os, Value value) {
  value.print(os);
  return os;
}
inline uint64_t hash_value(Value value) { return zeth::hash_value(value.getAsOpaquePointer()); }

class OpResult : public Value {
public:
  OpResult() = default;
  OpResult(const detail::OpResultImpl *impl) : Value(impl) {}
  explicit OpResult(Value value) : Value(value.getImpl()) {}
  static bool classof(Value value) {
    return value && value.getImpl()->getKind() == detail::ValueImpl::Kind::OpResult;
  }
  Operation *getOwner() const { return getResultImpl()->getOwner(); }
  unsigned getResultNumber() const { return getResultImpl()->getIndex(); }

private:
  detail::OpResultImpl *getResultImpl() const { return static_cast<detail::OpResultImpl *>(impl); }
};

inline Operation *Value::getDefiningOp() const {
  if (auto result = zeth::dyn_cast<OpResult>(*this))
    return result.getOwner();
  return nullptr;
}

class BlockArgument : public Value {
public:
  BlockArgument() = default;
  BlockArgument(const detail::BlockArgumentImpl *impl) : Value(impl) {}
  explicit BlockArgument(Value value) : Value(value.getImpl()) {}
  static bool classof(Value value) {
    return value && value.getImpl()->getKind() == detail::ValueImpl::Kind::BlockArgument;
  }
  Block *getOwner() const { return getArgImpl()->owner; }
  unsigned getArgNumber() const { return getArgImpl()->getIndex(); }
  Location getLoc() const { return getArgImpl()->loc; }
  void setLoc(Location loc) { getArgImpl()->loc = loc; }

private:
  friend class Block;
  detail::BlockArgumentImpl *getArgImpl() const {
    return static_cast<detail::BlockArgumentImpl *>(impl);
  }
};

/// A value whose type is statically known to be `Ty`.
template <typename Ty> class TypedValue : public Value {
public:
  TypedValue() = default;
  TypedValue(Value value) : Value(value) {}
  explicit TypedValue(const detail::ValueImpl *impl) : Value(impl) {}
  static bool classof(Value value) { return zeth::isa<Ty>(value.getType()); }
  Ty getType() const { return zeth::cast<Ty>(Value::getType()); }
};

/// A successor slot of a terminator: a use of a block.
class BlockOperand {
public:
  BlockOperand(Operation *owner) : owner(owner) {}
  BlockOperand(Operation *owner, Block *block) : owner(owner) { set(block); }
  BlockOperand(const BlockOperand &) = delete;
  ~BlockOperand() { set(nullptr); }
  Block *get() const { return block; }
  void set(Block *newBlock);
  Operation *getOwner() const { return owner; }
  unsigned getOperandNumber() const;
  BlockOperand *getNextOperandUsingThisValue() const { return nextUse; }

private:
  friend class Block;
  Block *block = nullptr;
  BlockOperand *nextUse = nullptr;
  BlockOperand **back = nullptr;
  Operation *owner;
};

// ----- OpOperand inline members ------------------------------------------------------------

inline OpOperand::OpOperand(Operation *owner, Value v) : owner(owner) {
  if (v)
    insertInto(v.getImpl());
}
inline Value OpOperand::get() const { return Value(value); }
inline void OpOperand::insertInto(detail::ValueImpl *newValue) {
  value = newValue;
  nextUse = newValue->firstUse;
  if (nextUse)
    nextUse->back = &nextUse;
  back = &newValue->firstUse;
  newValue->firstUse = this;
}
inline void OpOperand::removeFromCurrent() {
  if (!back)
    return;
  *back = nextUse;
  if (nextUse)
    nextUse->back = back;
  back = nullptr;
  nextUse = nullptr;
}
inline void OpOperand::set(Value v) {
  removeFromCurrent();
  value = nullptr;
  if (v)
    insertInto(v.getImpl());
}
inline void OpOperand::drop() {
  removeFromCurrent();
  value = nullptr;
}

} // namespace norq

template <> struct zeth::DenseMapInfo<norq::Value> {
  static norq::Value getEmptyKey() {
    return norq::Value::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-1) << 4));
  }
  static norq::Value getTombstoneKey() {
    return norq::Value::getFromOpaquePointer(reinterpret_cast<const void *>(uintptr_t(-2) << 4));
  }
  static unsigned getHashValue(norq::Value v) {
    return unsigned(zeth::hashMix(uintptr_t(v.getAsOpaquePointer())));
  }
  static bool isEqual(norq::Value a, norq::Value b) { return a == b; }
};
