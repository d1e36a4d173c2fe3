// DialectInlinerInterface: what a dialect tells an inliner about its operations and regions.
// The defaults are conservative: nothing may be inlined, terminators are not handled, and
// arguments and results pass through unchanged.
#pragma once

#include "norq/IR/Dialect.h"
#include "norq/IR/IRMapping.h"

namespace norq {

class DialectInlinerInterface : public DialectInterfaceBase<DialectInlinerInterface> {
public:
  explicit DialectInlinerInterface(Dialect *dialect) : Base(dialect) {}
  ~DialectInlinerInterface() override;

  /// Whether `callable` may be inlined at `call`.
  virtual bool isLegalToInline(Operation *call, Operation *callable, bool wouldBeCloned) const;
  /// Whether `source` may be inlined into `dest`.
  virtual bool isLegalToInline(Region *dest, Region *source, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  /// Whether `op` may be inlined into `dest`.
  virtual bool isLegalToInline(Operation *op, Region *dest, bool wouldBeCloned,
                               IRMapping &valueMapping) const;
  virtual bool shouldAnalyzeRecursively(Operation *op) const;
  virtual void handleTerminator(Operation *op, Block *newDest) const;
  virtual void handleTerminator(Operation *op, ValueRange valuesToReplace) const;
  virtual Operation *materializeCallConversion(OpBuilder &builder, Value input, Type resultType,
                                               Location conversionLoc) const;
  virtual Value handleArgument(OpBuilder &builder, Operation *call, Operation *callable,
                               Value argument, DictionaryAttr argumentAttrs) const;
  virtual Value handleResult(OpBuilder &builder, Operation *call, Operation *callable,
                             Value result, DictionaryAttr resultAttrs) const;
  virtual void processInlinedCallBlocks(Operation *call,
                                        MutableArrayRef<Block *> inlinedBlocks) const;
  virtual bool allowSingleBlockOptimization(MutableArrayRef<Block *> inlinedBlocks) const;
};

} // namespace norq

NORQ_DECLARE_EXPLICIT_TYPE_ID(norq::DialectInlinerInterface)
