// The hand-written hooks of "shape.concat" and "shape.split_at"; the rest of their classes is
// generated from ConcatSplit.ops.
#include "shape/ShapeOps.h"

#include "ConcatSplit.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.concat --------------------------------------------------------------------===//

// Two constant extent lists fold to their concatenation, an index tensor of their combined
// length; materialization gives it the operation's result type.
OpFoldResult ConcatOp::fold(FoldAdaptor adaptor) {
  auto lhs = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getLhs());
  auto rhs = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getRhs());
  if (!lhs || !rhs)
    return {};
  SmallVector<int64_t, 6> extents;
  for (int64_t extent : lhs.getValues<int64_t>())
    extents.push_back(extent);
  for (int64_t extent : rhs.getValues<int64_t>())
    extents.push_back(extent);
  return Builder(getContext()).getIndexTensorAttr(extents);
}

//===-- shape.split_at ------------------------------------------------------------------===//

// A constant shape of rank r splits at a constant point k in [-r, r]; a negative k counts from
// the back. Points outside that range give no fold.
LogicalResult SplitAtOp::fold(FoldAdaptor adaptor, SmallVectorImpl<OpFoldResult> &results) {
  auto shape = zeth::dyn_cast_or_null<DenseIntElementsAttr>(adaptor.getOperand());
  auto point = zeth::dyn_cast_or_null<IntegerAttr>(adaptor.getIndex());
  if (!shape || !point)
    return failure();
  SmallVector<int64_t, 6> extents;
  for (int64_t extent : shape.getValues<int64_t>())
    extents.push_back(extent);
  int64_t rank = int64_t(extents.size());
  int64_t split = point.getValue().getSExtValue();
  if (split < -rank || split > rank)
    return failure();
  if (split < 0)
    split += rank;
  Builder builder(shape.getContext());
  ArrayRef<int64_t> all(extents);
  results.push_back(builder.getIndexTensorAttr(all.take_front(size_t(split))));
  results.push_back(builder.getIndexTensorAttr(all.drop_front(size_t(split))));
  return success();
}

void SplitAtOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  setNameFn(getHead(), "head");
  setNameFn(getTail(), "tail");
}
