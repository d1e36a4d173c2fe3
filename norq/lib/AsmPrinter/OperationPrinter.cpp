// Printing of operations, regions and blocks: the custom form through the operation's hook,
// the generic form, and the print entry points of the IR classes.
#include "AsmPrinterImpl.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/OpAsmInterface.h"

using namespace norq;

// ----- Operations ----------------------------------------------------------------------------

StringRef AsmPrinter::Impl::getCustomOpName(Operation *op) const {
  StringRef name = op->getName().getStringRef();
  if (name.starts_with("builtin."))
    return name.drop_front(8);
  StringRef dialect = defaultDialects.empty() ? StringRef() : defaultDialects.back();
  if (!dialect.empty() && name.size() > dialect.size() + 1 && name.starts_with(dialect) &&
      name[dialect.size()] == '.')
    return name.drop_front(dialect.size() + 1);
  return name;
}

void AsmPrinter::Impl::printOperation(Operation *op) {
  if (op->getNumResults()) {
    names->printResultGroups(op, os);
    os << " = ";
  }
  // The names inside an operation isolated from above exist while it is printed.
  bool entered = op->getNumRegions() && names->enterIsolated(op);
  printOpBody(op);
  if (entered)
    names->leaveIsolated(op);
  printTrailingLocation(op->getLoc());
}

void AsmPrinter::Impl::printOpBody(Operation *op) {
  if (!flags.printGeneric) {
    // The hook to call: the registered class's, or the one a dialect offers for its
    // unregistered operations.
    std::optional<RegisteredOperationName> info = op->getRegisteredInfo();
    Dialect::OperationPrinter dialectPrinter;
    if (!info)
      if (Dialect *dialect = op->getDialect())
        dialectPrinter = dialect->getOperationPrinter(op);
    if (info || dialectPrinter) {
      StringRef enclosingDialect = defaultDialects.empty() ? StringRef() : defaultDialects.back();
      StringRef nestedDialect;
      if (auto asmOp = dyn_cast<OpAsmOpInterface>(op))
        nestedDialect = asmOp.getDefaultDialect();
      Operation *savedOp = pendingOp;
      StringRef savedName = pendingName;
      pendingOp = op;
      pendingName = getCustomOpName(op);
      defaultDialects.push_back(nestedDialect);
      OpAsmPrinter printer(*this);
      if (info)
        info->printAssembly(op, printer, enclosingDialect);
      else
        dialectPrinter(op, printer);
      defaultDialects.pop_back();
      // A hook that wrote nothing after the name (a bare terminator, say) still has one.
      if (pendingOp == op)
        flushPendingName();
      pendingOp = savedOp;
      pendingName = savedName;
      return;
    }
  }
  printGenericOp(op, /*printOpName=*/true);
}

void AsmPrinter::Impl::printGenericOp(Operation *op, bool printOpName) {
  if (printOpName)
    printString(op->getName().getStringRef());
  os << '(';
  unsigned numOperands = op->getNumOperands();
  for (unsigned i = 0; i < numOperands; ++i) {
    if (i)
      os << ", ";
    printValueID(op->getOperand(i), os);
  }
  os << ')';
  if (unsigned numSuccessors = op->getNumSuccessors()) {
    os << " [";
    for (unsigned i = 0; i < numSuccessors; ++i) {
      if (i)
        os << ", ";
      printBlockName(op->getSuccessor(i));
    }
    os << ']';
  }
  if (Attribute properties = op->getPropertiesAsAttribute()) {
    os << " <";
    printAttribute(properties);
    os << '>';
  }
  if (unsigned numRegions = op->getNumRegions()) {
    // Generic regions name no default dialect: their operations print in full.
    defaultDialects.push_back(StringRef());
    os << " (";
    for (unsigned i = 0; i < numRegions; ++i) {
      if (i)
        os << ", ";
      printRegion(op->getRegion(i), /*printEntryBlockArgs=*/true, /*printBlockTerminators=*/true,
                  /*printEmptyBlock=*/true);
    }
    os << ')';
    defaultDialects.pop_back();
  }
  DictionaryAttr attrs = op->getDiscardableAttrDictionary();
  if (attrs && !attrs.empty()) {
    os << ' ';
    printAttrDict(attrs.getValue());
  }
  // Operand types one by one: an operation that does not verify may hold null operands.
  os << " : (";
  for (unsigned i = 0; i < numOperands; ++i) {
    if (i)
      os << ", ";
    Value operand = op->getOperand(i);
    printType(operand ? operand.getType() : Type());
  }
  os << ") -> ";
  printResultTypes(op->getResultTypes());
}

void AsmPrinter::Impl::printTrailingLocation(Location loc) {
  if (!flags.printDebugInfo)
    return;
  os << ' ';
  printLocation(loc);
}

// ----- Regions and blocks --------------------------------------------------------------------

/// A terminator that says nothing but that it is there, which a parser can restore. Only a
/// registered one: any other operation at the end of a block is content.
static bool isOmittableTerminator(Operation &op) {
  return op.hasTrait<OpTrait::IsTerminator>() && op.getNumOperands() == 0 &&
         op.getNumResults() == 0 && op.getNumSuccessors() == 0 && op.getNumRegions() == 0 &&
         op.getDiscardableAttrs().empty() && !op.getPropertiesAsAttribute();
}

void AsmPrinter::Impl::printRegion(Region &region, bool printEntryBlockArgs,
                                   bool printBlockTerminators, bool printEmptyBlock) {
  os << "{\n";
  bool singleBlock = region.hasOneBlock();
  bool entry = true;
  for (Block &block : region) {
    bool header = !entry || (printEntryBlockArgs && !block.args_empty()) ||
                  (printEmptyBlock && block.empty());
    printBlock(block, header, printBlockTerminators || !singleBlock);
    entry = false;
  }
  writeIndent();
  os << '}';
}

void AsmPrinter::Impl::printBlock(Block &block, bool printHeader, bool printTerminator) {
  if (printHeader) {
    writeIndent();
    printBlockName(&block);
    printBlockArgumentList(block);
    os << ":\n";
  }
  ++indentLevel;
  for (Operation &op : block) {
    if (!printTerminator && &op == &block.back() && isOmittableTerminator(op))
      break;
    writeIndent();
    printOperation(&op);
    os << '\n';
  }
  --indentLevel;
}

void AsmPrinter::Impl::printBlockArgumentList(Block &block) {
  if (block.args_empty())
    return;
  os << '(';
  bool first = true;
  for (BlockArgument arg : block.getArguments()) {
    if (!first)
      os << ", ";
    first = false;
    printValueID(arg, os);
    os << ": ";
    printType(arg.getType());
    printTrailingLocation(arg.getLoc());
  }
  os << ')';
}

void AsmPrinter::Impl::printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs,
                                           bool omitType) {
  printValueID(arg, os);
  if (!omitType) {
    os << ": ";
    printType(arg ? arg.getType() : Type());
  }
  if (!argAttrs.empty()) {
    os << ' ';
    printAttrDict(argAttrs);
  }
  if (arg)
    printTrailingLocation(arg.getLoc());
}

void AsmPrinter::Impl::printValueID(Value value, raw_ostream &out) const {
  if (names)
    names->printValueID(value, out);
  else
    out << (value ? "<<UNKNOWN SSA VALUE>>" : "<<NULL VALUE>>");
}

void AsmPrinter::Impl::printBlockName(Block *block) {
  if (names)
    names->printBlockName(block, os);
  else
    os << (block ? "<<UNKNOWN BLOCK>>" : "<<NULL BLOCK>>");
}

void AsmPrinter::Impl::printSuccessorAndUseList(Block *successor, ValueRange operands) {
  printBlockName(successor);
  if (operands.empty())
    return;
  os << '(';
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i)
      os << ", ";
    printValueID(operands[i], os);
  }
  os << " : ";
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i)
      os << ", ";
    printType(operands[i] ? operands[i].getType() : Type());
  }
  os << ')';
}

void AsmPrinter::Impl::printNewline() {
  os << '\n';
  writeIndent();
}

// ----- Entry points on the IR classes ------------------------------------------------------

/// The outermost operation around `op`: names are computed from there, so that a part of
/// the IR prints with the names it has in the whole.
static Operation *getOutermostOp(Operation *op) {
  while (Operation *parent = op->getParentOp())
    op = parent;
  return op;
}

namespace {
/// Collects the printer's many small writes and hands them on in pieces of the buffer's size.
/// Printing to an unbuffered stream (a string) would otherwise cost a virtual call and an
/// append per token, and the appends of a large module would each meet a cold line of the
/// string.
class BufferedForwardingStream final : public raw_ostream {
public:
  explicit BufferedForwardingStream(raw_ostream &target) : target(target) {}
  ~BufferedForwardingStream() override { flush(); }

private:
  void write_impl(const char *data, size_t size) override { target.write(data, size); }
  uint64_t current_pos() const override { return target.tell(); }
  raw_ostream &target;
};

/// Runs `print` on `os`, through a buffer of its own when `os` has none.
template <typename Fn> void printBuffered(raw_ostream &os, Fn &&print) {
  if (!os.isUnbuffered())
    return print(os);
  BufferedForwardingStream buffered(os);
  print(buffered);
}
} // namespace

void Operation::print(raw_ostream &os, bool generic, bool debugInfo, bool assumeVerified) {
  if (!generic && !assumeVerified) {
    DiagnosticSuppression quiet;
    generic = failed(verify(this));
  }
  PrinterFlags flags;
  flags.printGeneric = generic;
  flags.printDebugInfo = debugInfo;
  SSANameState names(/*useSuggestedNames=*/!generic);
  names.numberOperation(this);
  printBuffered(os, [&](raw_ostream &out) {
    AsmPrinter::Impl printer(out, flags, &names);
    printer.printOperation(this);
  });
}

/// Writes through a string, since standard error is unbuffered.
template <typename Fn> static void dumpText(Fn &&print) {
  std::string text;
  raw_string_ostream os(text);
  print(os);
  os << '\n';
  zeth::errs() << text;
}

void Operation::dump() {
  dumpText([&](raw_ostream &os) { print(os); });
}

void Block::print(raw_ostream &os) {
  // Like an operation, a block prints with the names of its own scope only.
  SSANameState names(/*useSuggestedNames=*/true);
  names.numberBlock(*this);
  printBuffered(os, [&](raw_ostream &out) {
    AsmPrinter::Impl printer(out, PrinterFlags(), &names);
    printer.printBlock(*this, /*printHeader=*/true, /*printTerminator=*/true);
  });
}

void Block::dump() {
  dumpText([&](raw_ostream &os) { print(os); });
}

void Value::print(raw_ostream &os) const {
  if (!impl) {
    os << "<<NULL VALUE>>";
    return;
  }
  // The definition of a result is its operation, printed generically since the IR a
  // diagnostic talks about may not verify.
  if (Operation *op = getDefiningOp()) {
    op->print(os, /*generic=*/true);
    return;
  }
  BlockArgument arg(*this);
  os << "<block argument> of type '" << getType() << "' at index: " << arg.getArgNumber();
}

void Value::printAsOperand(raw_ostream &os) const {
  if (!impl) {
    os << "<<NULL VALUE>>";
    return;
  }
  SSANameState names(/*useSuggestedNames=*/true);
  if (Operation *op = getDefiningOp()) {
    names.numberOperation(getOutermostOp(op));
  } else {
    Block *block = BlockArgument(*this).getOwner();
    if (Operation *parent = block->getParentOp())
      names.numberOperation(getOutermostOp(parent));
    else
      names.numberBlock(*block);
  }
  names.printValueID(*this, os);
}

void Value::dump() const {
  dumpText([&](raw_ostream &os) { print(os); });
}

void norq::detail::printGenericOpForm(OpAsmPrinter &printer, Operation *op) {
  printer.printGenericOp(op, /*printOpName=*/true);
}

void ModuleOp::print(OpAsmPrinter &printer) {
  std::optional<StringRef> name = getName();
  if (name) {
    printer << ' ';
    printer.printSymbolName(*name);
  }
  SmallVector<StringRef, 1> elided;
  if (name)
    elided.push_back(kSymNameAttrName);
  printer.printOptionalAttrDictWithKeyword(getOperation()->getAttrs(), elided);
  printer << ' ';
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/false);
}
