// The hand-written hooks of the extent-tensor conversions: the folders of
// "shape.from_extents" and "shape.to_extent_tensor" and the cast test of the latter, with the
// type tests that only these operations use. The rest is generated from ExtentTensorOps.ops.
#include "shape/ShapeOps.h"

namespace norq::shape {
namespace {

/// A ranked or unranked tensor of `index` elements.
bool isIndexTensorType(Type type) {
  return zeth::isa<RankedTensorType, UnrankedTensorType>(type) &&
         zeth::cast<TensorType>(type).getElementType().isIndex();
}

/// A rank-1 tensor of integers of any width and signedness or of `index`, or a value shape.
bool isIntegerVectorOrValueShape(Type type) {
  if (auto tensor = zeth::dyn_cast<RankedTensorType>(type))
    return tensor.getRank() == 1 && zeth::isa<IntegerType, IndexType>(tensor.getElementType());
  return zeth::isa<ValueShapeType>(type);
}

} // namespace
} // namespace norq::shape

#include "ExtentTensorOps.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.from_extents --------------------------------------------------------------===//

// The extents of constant operands, in order; negative values are kept as they are.
OpFoldResult FromExtentsOp::fold(FoldAdaptor adaptor) {
  if (int64_t(adaptor.getExtents().size()) > kMaxExpandedElements)
    return {};
  SmallVector<int64_t, 6> extents;
  for (Attribute constant : adaptor.getExtents()) {
    auto extent = zeth::dyn_cast_or_null<IntegerAttr>(constant);
    if (!extent)
      return {};
    extents.push_back(extent.getInt());
  }
  return Builder(getContext()).getIndexTensorAttr(extents);
}

//===-- shape.to_extent_tensor ----------------------------------------------------------===//

// The constant's extents as an index tensor of their number, whatever the declared type.
OpFoldResult ToExtentTensorOp::fold(FoldAdaptor adaptor) {
  SmallVector<int64_t, 6> extents;
  if (failed(opsupport::appendExtents(adaptor.getInput(), extents)))
    return {};
  return Builder(getContext()).getIndexTensorAttr(extents);
}

// A shape or an index tensor of rank 1 in, an index tensor of any rank out.
bool ToExtentTensorOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  if (inputs.size() != 1 || outputs.size() != 1)
    return false;
  Type input = inputs.front();
  if (auto tensor = zeth::dyn_cast<RankedTensorType>(input)) {
    if (!tensor.getElementType().isIndex() || tensor.getRank() != 1)
      return false;
  } else if (!zeth::isa<ShapeType>(input)) {
    return false;
  }
  return isIndexTensorType(outputs.front());
}
