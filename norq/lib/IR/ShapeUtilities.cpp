// Broadcasting and shape compatibility.
#include "norq/IR/ShapeUtilities.h"

#include <algorithm>

using namespace norq;

// Decides whether shapes can be combined or can stand for the same shape, with dynamic extents as
// unknowns. The broadcasting functions line shapes up at their last extents and let 1 stretch; one
// computes the resulting shape, the other accepts only what is certain before run time. The
// compatibility checks demand equal ranks and allow no stretching, and build up from extents to
// types to whole lists of types.
bool OpTrait::util::getBroadcastedShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2,
                                        SmallVectorImpl<int64_t> &result) {
  size_t rank = std::max(shape1.size(), shape2.size());
  result.assign(rank, 1);
  for (size_t i = 0; i < rank; ++i) {
    // Position i from the end; a missing extent acts as 1.
    int64_t a = i < shape1.size() ? shape1[shape1.size() - 1 - i] : 1;
    int64_t b = i < shape2.size() ? shape2[shape2.size() - 1 - i] : 1;
    // For [8, 1, 5] and [7, 1], i = 0 writes 5, i = 1 writes 7 and i = 2 writes 8, giving [8, 7,
    // 5].
    int64_t &out = result[rank - 1 - i];
    if (ShapedType::isDynamic(a) || ShapedType::isDynamic(b)) {
      // A dynamic extent against 4 gives 4, since it can only be 1 or 4 at run time; against 1 or
      // another dynamic one the result stays unknown.
      int64_t other = ShapedType::isDynamic(a) ? b : a;
      out = (other == 1 || ShapedType::isDynamic(other)) ? ShapedType::kDynamic : other;
    } else if (a == 1) {
      out = b;
    } else if (b == 1 || a == b) {
      out = a;
    } else {
      // `result` is only partly filled at this point, so callers must not use it after a false
      // return.
      return false;
    }
  }
  return true;
}

// A dynamic extent is accepted only where the other shapes have 1 or no extent: [?, 4] with [1, 4]
// passes, but [?, 4] with [3, 4] fails because the unknown could turn out to be 2.
bool OpTrait::util::staticallyKnownBroadcastable(ArrayRef<SmallVector<int64_t, 6>> shapes) {
  size_t rank = 0;
  for (const auto &shape : shapes)
    rank = std::max(rank, shape.size());
  for (size_t i = 0; i < rank; ++i) {
    bool seenDynamic = false;
    std::optional<int64_t> seenStatic;
    for (const auto &shape : shapes) {
      if (i >= shape.size())
        continue;
      int64_t extent = shape[shape.size() - 1 - i];
      if (extent == 1)
        continue;
      if (ShapedType::isDynamic(extent)) {
        if (seenDynamic || seenStatic)
          return false;
        seenDynamic = true;
      } else {
        if (seenDynamic || (seenStatic && *seenStatic != extent))
          return false;
        seenStatic = extent;
      }
    }
  }
  return true;
}

bool OpTrait::util::staticallyKnownBroadcastable(ArrayRef<int64_t> shape1,
                                                 ArrayRef<int64_t> shape2) {
  SmallVector<SmallVector<int64_t, 6>, 2> shapes;
  shapes.push_back(SmallVector<int64_t, 6>(shape1));
  shapes.push_back(SmallVector<int64_t, 6>(shape2));
  return staticallyKnownBroadcastable(shapes);
}

LogicalResult norq::verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2) {
  if (shape1.size() != shape2.size())
    return failure();
  for (size_t i = 0; i < shape1.size(); ++i)
    if (!ShapedType::isDynamic(shape1[i]) && !ShapedType::isDynamic(shape2[i]) &&
        shape1[i] != shape2[i])
      return failure();
  return success();
}

LogicalResult norq::verifyCompatibleShape(Type type1, Type type2) {
  auto shaped1 = zeth::dyn_cast<ShapedType>(type1);
  auto shaped2 = zeth::dyn_cast<ShapedType>(type2);
  if (!shaped1 || !shaped2)
    return failure();
  // An unranked type fits whatever shape the other has.
  if (!shaped1.hasRank() || !shaped2.hasRank())
    return success();
  return verifyCompatibleShape(shaped1.getShape(), shaped2.getShape());
}

LogicalResult norq::verifyCompatibleShapes(TypeRange types) {
  SmallVector<ShapedType, 4> ranked;
  for (Type type : types) {
    auto shaped = zeth::dyn_cast_or_null<ShapedType>(type);
    if (!shaped)
      return failure();
    if (shaped.hasRank())
      ranked.push_back(shaped);
  }
  // This pass also proves equal ranks, which the per-position loop below needs for `getDimSize`.
  for (size_t i = 1; i < ranked.size(); ++i)
    if (failed(verifyCompatibleShape(ranked[0].getShape(), ranked[i].getShape())))
      return failure();
  // Pairwise equality against the first is not enough when it is dynamic where two others
  // differ: compare every extent position across all ranked types.
  if (ranked.size() > 2)
    for (int64_t d = 0, rank = ranked[0].getRank(); d < rank; ++d) {
      // With extents ?, 2 and 3, both comparisons against the first pass; here 2 is remembered and
      // 3 then fails.
      std::optional<int64_t> seen;
      for (ShapedType type : ranked) {
        int64_t extent = type.getDimSize(unsigned(d));
        if (ShapedType::isDynamic(extent))
          continue;
        if (seen && *seen != extent)
          return failure();
        seen = extent;
      }
    }
  return success();
}
