// The printer interfaces that custom syntax is written against, forwarding to the printer's
// state. Each call first writes the operation name that a custom printer's output follows.
#include "AsmPrinterImpl.h"

#include <algorithm>

using namespace norq;

// ----- AsmPrinter ----------------------------------------------------------------------------

AsmPrinter::~AsmPrinter() = default;

// Asking for the stream is enough to write the pending operation name, even if the caller then
// writes nothing. After that, `printGenericOp` can no longer drop the name.
raw_ostream &AsmPrinter::getStream() const { return impl->getStream(); }

void AsmPrinter::printType(Type type) {
  // The flush has to come first: the printer's state writes to its stream directly in many places,
  // and a name still pending would come out after the text it should precede.
  impl->flushPendingName();
  impl->printType(type);
}

void AsmPrinter::printAttribute(Attribute attr) {
  impl->flushPendingName();
  impl->printAttribute(attr);
}

void AsmPrinter::printAttributeWithoutType(Attribute attr) {
  impl->flushPendingName();
  impl->printAttribute(attr, /*elideType=*/true);
}

void AsmPrinter::printString(StringRef text) {
  impl->flushPendingName();
  impl->printString(text);
}

void AsmPrinter::printKeywordOrString(StringRef keyword) {
  impl->flushPendingName();
  impl->printKeywordOrString(keyword);
}

void AsmPrinter::printSymbolName(StringRef name) {
  impl->flushPendingName();
  impl->printSymbolName(name);
}

void AsmPrinter::printFloat(double value) {
  impl->flushPendingName();
  impl->printFloat(value);
}

void AsmPrinter::printOptionalArrowTypeList(TypeRange types) {
  // Flushing ahead of the empty check means the name is written even when no types follow.
  impl->flushPendingName();
  if (types.empty())
    return;
  impl->getStream() << " -> ";
  impl->printResultTypes(types);
}

void AsmPrinter::printFunctionalType(TypeRange inputs, TypeRange results) {
  impl->flushPendingName();
  impl->printFunctionalType(inputs, results);
}

// A query writes nothing, so the pending name stays pending.
bool AsmPrinter::printsDebugInfo() const { return impl->getFlags().printDebugInfo; }

// ----- OpAsmPrinter --------------------------------------------------------------------------

void OpAsmPrinter::printOperand(Value value) {
  // `Impl::printValueID` does not flush, so fetching the stream here is what puts the operation
  // name before the operand.
  raw_ostream &os = impl->getStream();
  impl->printValueID(value, os);
}

// No flush here, since `os` need not be the printer's own stream.
void OpAsmPrinter::printOperand(Value value, raw_ostream &os) { impl->printValueID(value, os); }

void OpAsmPrinter::printOperands(ValueRange values) {
  raw_ostream &os = impl->getStream();
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      os << ", ";
    impl->printValueID(values[i], os);
  }
}

/// Whether anything of `attrs` is left once `elided` is left out.
static bool hasPrintedAttrs(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elided) {
  // An operation whose only attribute is its elided symbol name yields false, so callers write
  // neither the separator nor the dictionary.
  for (const NamedAttribute &attr : attrs) {
    StringRef name = attr.getNameStr();
    if (std::find(elided.begin(), elided.end(), name) == elided.end())
      return true;
  }
  return false;
}

void OpAsmPrinter::printOptionalAttrDict(ArrayRef<NamedAttribute> attrs,
                                         ArrayRef<StringRef> elided) {
  impl->flushPendingName();
  if (!hasPrintedAttrs(attrs, elided))
    return;
  impl->getStream() << ' ';
  impl->printAttrDict(attrs, elided);
}

void OpAsmPrinter::printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs,
                                                    ArrayRef<StringRef> elided) {
  impl->flushPendingName();
  if (!hasPrintedAttrs(attrs, elided))
    return;
  impl->getStream() << " attributes ";
  impl->printAttrDict(attrs, elided);
}

// The entry block gets a label only if it has arguments and `printEntryBlockArgs` is set, or is
// empty and `printEmptyBlock` is set; later blocks always get one. `printBlockTerminators` set to
// false matters only in a single-block region, and only for a terminator without operands,
// results, successors, regions or attributes.
void OpAsmPrinter::printRegion(Region &region, bool printEntryBlockArgs, bool printBlockTerminators,
                               bool printEmptyBlock) {
  impl->flushPendingName();
  impl->printRegion(region, printEntryBlockArgs, printBlockTerminators, printEmptyBlock);
}

void OpAsmPrinter::printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs,
                                       bool omitType) {
  impl->flushPendingName();
  impl->printRegionArgument(arg, argAttrs, omitType);
}

void OpAsmPrinter::printSuccessor(Block *successor) {
  impl->flushPendingName();
  impl->printBlockName(successor);
}

// Without operands this is just the block name; with two it reads like `^bb1(%0, %1 : i32, i32)`.
void OpAsmPrinter::printSuccessorAndUseList(Block *successor, ValueRange operands) {
  impl->flushPendingName();
  impl->printSuccessorAndUseList(successor, operands);
}

void OpAsmPrinter::printGenericOp(Operation *op, bool printOpName) {
  // The operation being printed may hand itself back to the generic form, which writes the
  // name itself, quoted.
  if (!printOpName || !impl->discardPendingName(op))
    impl->flushPendingName();
  // If `op` was still pending, its bare name is gone by now and only the quoted one appears. For a
  // different `op`, the enclosing operation's name has been written first.
  impl->printGenericOp(op, printOpName);
}

// `printOpBody` replaces the pending name with that of `op` and restores it afterwards, so an
// unflushed outer name would land behind the nested operation. Results and trailing location are
// not printed.
void OpAsmPrinter::printCustomOrGenericOp(Operation *op) {
  impl->flushPendingName();
  impl->printOpBody(op);
}

void OpAsmPrinter::printNewline() {
  impl->flushPendingName();
  impl->printNewline();
}

void OpAsmPrinter::increaseIndent() { impl->increaseIndent(); }
// The level stops at zero, so a surplus call does not wrap the unsigned counter.
void OpAsmPrinter::decreaseIndent() { impl->decreaseIndent(); }

void OpAsmPrinter::printArrowTypeList(TypeRange types) {
  impl->flushPendingName();
  if (types.empty())
    return;
  impl->getStream() << " -> ";
  impl->printResultTypes(types);
}

OpAsmPrinter &norq::operator<<(OpAsmPrinter &p, ValueRange values) {
  p.printOperands(values);
  return p;
}
