// `builtin.module`: the top-level operation. One region of one block, no terminator, an
// optional symbol name; it is a symbol table. The parser wraps a file's operations in one.
#pragma once

#include "norq/IR/SymbolTable.h"

namespace norq {

class ModuleOp
    : public Op<ModuleOp, OpTrait::OneRegion, OpTrait::ZeroResults, OpTrait::ZeroSuccessors,
                OpTrait::ZeroOperands, OpTrait::NoRegionArguments, OpTrait::NoTerminator,
                OpTrait::SingleBlock, OpTrait::IsIsolatedFromAbove, OpTrait::AffineScope,
                OpTrait::SymbolTable> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "builtin.module"; }
  static constexpr StringRef kSymNameAttrName = "sym_name";

  static void build(OpBuilder &builder, OperationState &state,
                    std::optional<StringRef> name = std::nullopt);
  /// A detached module with an empty body block.
  static ModuleOp create(Location loc, std::optional<StringRef> name = std::nullopt);

  Block *getBody() { return &getOperation()->getRegion(0).front(); }
  Region &getBodyRegion() { return getOperation()->getRegion(0); }
  std::optional<StringRef> getName();
  void push_back(Operation *op) { getBody()->push_back(op); }

  /// `module @name attributes {...} {...}`; the name and dictionary are optional.
  static ParseResult parse(OpAsmParser &parser, OperationState &state);
  void print(OpAsmPrinter &printer);
  LogicalResult verify();
};

/// Owns a top-level operation and erases it on destruction.
template <typename OpTy> class OwningOpRef {
public:
  OwningOpRef(std::nullptr_t = nullptr) {}
  OwningOpRef(OpTy op) : op(op) {}
  OwningOpRef(OwningOpRef &&other) : op(other.release()) {}
  OwningOpRef &operator=(OwningOpRef &&other) {
    if (op)
      op->erase();
    op = other.release();
    return *this;
  }
  ~OwningOpRef() {
    if (op)
      op->erase();
  }
  OpTy get() const { return op; }
  OpTy operator*() const { return op; }
  auto operator->() {
    if constexpr (std::is_pointer_v<OpTy>)
      return op;
    else
      return &op;
  }
  explicit operator bool() const { return bool(op); }
  OpTy release() {
    OpTy released = op;
    op = nullptr;
    return released;
  }

private:
  OpTy op = nullptr;
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::ModuleOp)
