// The textual printer's internals: the names of values and blocks (`SSANameState`) and the
// state behind every `AsmPrinter` (`AsmPrinter::Impl`): the stream, the flags, the current
// indentation and the default-dialect scopes.
//
// A printer is made for one print call and lives on its caller's stack; the names of a scope
// are computed in one walk before it is printed, so that printing a use is a table lookup.
// Neither is thread-safe; separate prints (even of the same IR) share nothing mutable.
#pragma once

#include "norq/IR/OpImplementation.h"
#include "norq/IR/Region.h"

#include "zeth/Allocator.h"
#include "zeth/DenseSet.h"

namespace norq {

/// The options of one print.
struct PrinterFlags {
  /// Every operation in the generic form. Also skips the names that operations suggest for
  /// their results, since generic printing is what IR that may not verify gets.
  bool printGeneric = false;
  /// Locations after operations and block arguments.
  bool printDebugInfo = false;
};

/// The names of the values and blocks under one root, given in pre-order:
///   - results take the names their operation suggests (made unique with `_N`), or numbers;
///   - entry-block arguments are `%argN`, other block arguments numbers;
///   - numbers and names restart in every region of an operation isolated from above;
///   - blocks are numbered within their region: ^bb0, ^bb1, ...
/// Since no name crosses into an isolated operation, the regions of the isolated operations
/// below the root are named only when the printer reaches them and forgotten once they are
/// printed: the tables hold one function at a time, named while it is in the cache, and not
/// the whole module. A lookup that reaches into regions not named at that moment (IR that
/// does not verify, or a single value asked for) names them then, with the same names.
class SSANameState {
public:
  explicit SSANameState(bool useSuggestedNames) : useSuggestedNames(useSuggestedNames) {}
  SSANameState(const SSANameState &) = delete;
  SSANameState &operator=(const SSANameState &) = delete;

  /// Names `op`'s results and what is nested in it.
  void numberOperation(Operation *op);
  /// Names a block that is printed on its own, with its arguments and operations.
  void numberBlock(Block &block);
  /// Names the regions of `op` when it is isolated from above and they have no names yet;
  /// then returns true, and `leaveIsolated` forgets them once `op` is printed.
  bool enterIsolated(Operation *op);
  void leaveIsolated(Operation *op);

  /// `%name`, `%name#index` for a member of a result group, or a marker for a value that
  /// is null or was not named.
  void printValueID(Value value, raw_ostream &os);
  /// The result groups that `op`'s definition prints: `%a, %b:2 = ...`.
  void printResultGroups(Operation *op, raw_ostream &os);
  /// `^bbN`, or a marker for a block that is null or outside the printed IR.
  void printBlockName(Block *block, raw_ostream &os);

private:
  /// A name packed into 32 bits: the kind in the top two bits, a number or an index into
  /// `customNames` below.
  enum NameKind : unsigned { kNumber = 0, kArgument = 1, kCustom = 2 };
  static constexpr unsigned kKindShift = 30;
  static constexpr unsigned kPayloadMask = (1u << kKindShift) - 1;
  static unsigned pack(NameKind kind, unsigned payload) { return (kind << kKindShift) | payload; }

  /// The counters and taken names of one isolated scope.
  struct Scope {
    unsigned nextValueID = 0;
    unsigned nextArgumentID = 0;
    /// Taken custom names, each with the next suffix to try.
    DenseMap<StringRef, unsigned> usedNames;
  };

  /// Names `op`'s results, and its regions unless it is isolated from above.
  void numberNested(Operation *op);
  void numberIsolatedRegions(Operation *op);
  void numberRegion(Region &region);
  void forgetRegions(Operation *op);
  /// The name of `value`, naming the isolated regions that hold it if they have none yet.
  const unsigned *lookupName(Value value);
  /// Names the regions of the innermost isolated operation around the regions of `parent`
  /// (inclusive) if it is under the root and has no names yet; returns whether it did.
  bool nameScopeAround(Operation *parent);
  bool isUnderRoot(Operation *op) const;
  void numberBlockArguments(Block &block, bool isEntry);
  void numberResults(Operation *op);
  /// Makes `name` a valid and, within the current scope, unique value name.
  unsigned uniqueName(StringRef name);
  void pushScope();
  void popScope();
  Scope &scope() { return scopes[depth - 1]; }
  void printName(unsigned name, raw_ostream &os) const;

  /// Values and blocks are looked up in the order the IR was allocated in, which is mostly
  /// the order of the text: hashing that keeps neighbours together keeps the lookups of a
  /// large print in cache.
  template <typename T> struct AddressOrderInfo {
    static T getEmptyKey() { return DenseMapInfo<T>::getEmptyKey(); }
    static T getTombstoneKey() { return DenseMapInfo<T>::getTombstoneKey(); }
    static unsigned getHashValue(T key) {
      uintptr_t address = uintptr_t(getPointer(key));
      return unsigned(address >> 6) ^ unsigned(address >> 26);
    }
    static bool isEqual(T a, T b) { return a == b; }
    static const void *getPointer(Value value) { return value.getAsOpaquePointer(); }
    static const void *getPointer(Block *block) { return block; }
  };

  bool useSuggestedNames;
  DenseMap<Value, unsigned, AddressOrderInfo<Value>> valueNames;
  DenseMap<Block *, unsigned, AddressOrderInfo<Block *>> blockIDs;
  /// The first result of each group, for operations whose results form several groups.
  DenseMap<Operation *, SmallVector<unsigned, 2>> resultGroups;
  /// The root and the isolated operations under it whose regions are named now.
  Operation *rootOp = nullptr;
  Block *rootBlock = nullptr;
  DenseSet<Operation *> namedIsolated;
  std::vector<StringRef> customNames;
  zeth::BumpPtrAllocator nameStorage;
  /// Scopes are reused as the walk enters and leaves isolated operations.
  std::vector<Scope> scopes;
  unsigned depth = 0;
};

class AsmPrinter::Impl {
public:
  Impl(raw_ostream &os, PrinterFlags flags = {}, SSANameState *names = nullptr)
      : os(os), flags(flags), names(names) {}

  /// The stream for output at the current position. A custom printer's operation name is
  /// written lazily, before its first output: the printer only learns whether the class
  /// has a syntax of its own once the hook runs.
  raw_ostream &getStream() {
    flushPendingName();
    return os;
  }
  void flushPendingName() {
    if (pendingOp) {
      os << pendingName;
      pendingOp = nullptr;
    }
  }
  /// Drops the pending name of `op`, whose hook prints it in the generic form.
  bool discardPendingName(Operation *op) {
    if (pendingOp != op)
      return false;
    pendingOp = nullptr;
    return true;
  }
  const PrinterFlags &getFlags() const { return flags; }

  // ----- Types, attributes and locations (TypeAttrPrinter.cpp) -----------------------------
  void printType(Type type);
  void printAttribute(Attribute attr, bool elideType = false);
  /// `loc(...)`.
  void printLocation(LocationAttr loc);
  void printFloat(double value, FloatType type = {});
  void printString(StringRef text);
  void printKeywordOrString(StringRef keyword);
  void printSymbolName(StringRef name);
  /// `{a = 1, b}` without the names in `elided`, sorted by name.
  void printAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elided = {});
  /// `(inputs) -> results`.
  void printFunctionalType(TypeRange inputs, TypeRange results);
  /// A single non-function type alone, anything else in parentheses.
  void printResultTypes(TypeRange types);
  void printTypeList(TypeRange types);

  // ----- Operations, regions and blocks (OperationPrinter.cpp) -----------------------------
  /// An operation with its results and trailing location, at the current position.
  void printOperation(Operation *op);
  /// The custom or generic form of `op`, without results.
  void printOpBody(Operation *op);
  void printGenericOp(Operation *op, bool printOpName);
  void printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators,
                   bool printEmptyBlock);
  /// A block: its label line (when `printHeader`) and its operations one level deeper.
  void printBlock(Block &block, bool printHeader, bool printTerminator);
  void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs, bool omitType);
  void printValueID(Value value, raw_ostream &out) const;
  void printBlockName(Block *block);
  void printSuccessorAndUseList(Block *successor, ValueRange operands);
  /// ` loc(...)` when locations are printed.
  void printTrailingLocation(Location loc);
  void printNewline();
  void increaseIndent() { ++indentLevel; }
  void decreaseIndent() {
    if (indentLevel)
      --indentLevel;
  }

private:
  void writeIndent() { os.indent(indentLevel * 2); }
  /// The name of `op` in its custom form: without `builtin.` or the default dialect prefix.
  StringRef getCustomOpName(Operation *op) const;
  void printBlockArgumentList(Block &block);

  raw_ostream &os;
  PrinterFlags flags;
  SSANameState *names;
  unsigned indentLevel = 0;
  Operation *pendingOp = nullptr;
  StringRef pendingName;
  /// The default dialect of each enclosing custom-printed operation; empty entries for
  /// those that name none or print generically.
  SmallVector<StringRef, 8> defaultDialects;
};

} // namespace norq
