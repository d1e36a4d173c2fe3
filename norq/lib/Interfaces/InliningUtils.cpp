// The inliner interface's conservative defaults.
#include "norq/Transforms/InliningUtils.h"

using namespace norq;

// Supplies fallback answers for a dialect that does not override the inliner hooks. The three
// legality questions are answered no, so permission has to come from an override. The other hooks
// change nothing: terminators and blocks are left alone, arguments and results come back as given,
// and no conversion is built.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::DialectInlinerInterface)

DialectInlinerInterface::~DialectInlinerInterface() = default;

bool DialectInlinerInterface::isLegalToInline(Operation *, Operation *, bool) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Region *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::isLegalToInline(Operation *, Region *, bool, IRMapping &) const {
  return false;
}
bool DialectInlinerInterface::shouldAnalyzeRecursively(Operation *) const { return true; }
void DialectInlinerInterface::handleTerminator(Operation *, Block *) const {}
void DialectInlinerInterface::handleTerminator(Operation *, ValueRange) const {}
// Null reports that no conversion was made; the builder is left untouched.
Operation *DialectInlinerInterface::materializeCallConversion(OpBuilder &, Value, Type,
                                                             Location) const {
  return nullptr;
}
// Returning the same value means that no operation is added for the argument.
Value DialectInlinerInterface::handleArgument(OpBuilder &, Operation *, Operation *, Value argument,
                                              DictionaryAttr) const {
  return argument;
}
Value DialectInlinerInterface::handleResult(OpBuilder &, Operation *, Operation *, Value result,
                                            DictionaryAttr) const {
  return result;
}
void DialectInlinerInterface::processInlinedCallBlocks(Operation *,
                                                       MutableArrayRef<Block *>) const {}
bool DialectInlinerInterface::allowSingleBlockOptimization(MutableArrayRef<Block *>) const {
  return true;
}
