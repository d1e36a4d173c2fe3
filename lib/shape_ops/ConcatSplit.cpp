// The hand-written hooks of "shape.concat" and "shape.split_at"; the rest of their classes is
// generated from ConcatSplit.ops.
#include "shape/ShapeOps.h"

#include "ConcatSplit.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.concat --------------------------------------------------------------------===//

// Two constant extent lists fold to their concatenation, an index tensor of their combined
// length; materialization gives it the operation's result type. A concatenation longer than
// the expansion bound stays.
OpFoldResult ConcatOp::fold(FoldAdaptor adaptor) {
  SmallVector<int64_t, 6> extents;
  if (failed(opsupport::appendExtents(adaptor.getLhs(), extents)) ||
      failed(opsupport::appendExtents(adaptor.getRhs(), extents)))
    return {};
  return Builder(getContext()).getIndexTensorAttr(extents);
}

//===-- shape.split_at ------------------------------------------------------------------===//

// A constant shape of rank r splits at a constant point k in [-r, r]; a negative k counts from
// the back. Points outside that range give no fold.
LogicalResult SplitAtOp::fold(FoldAdaptor adaptor, SmallVectorImpl<OpFoldResult> &results) {
  auto point = zeth::dyn_cast_or_null<IntegerAttr>(adaptor.getIndex());
  SmallVector<int64_t, 6> extents;
  if (!point || failed(opsupport::appendExtents(adaptor.getOperand(), extents)))
    return failure();
  int64_t rank = int64_t(extents.size());
  int64_t split = point.getValue().getSExtValue();
  if (split < -rank || split > rank)
    return failure();
  if (split < 0)
    split += rank;
  Builder builder(getContext());
  ArrayRef<int64_t> all(extents);
  results.push_back(builder.getIndexTensorAttr(all.take_front(size_t(split))));
  results.push_back(builder.getIndexTensorAttr(all.drop_front(size_t(split))));
  return success();
}

void SplitAtOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  setNameFn(getHead(), "head");
  setNameFn(getTail(), "tail");
}
