// Shape utilities shared by dialects: broadcasting of extent lists and compatibility of
// shaped types. A dynamic extent is `ShapedType::kDynamic`.
#pragma once

#include "norq/IR/OperationSupport.h"

namespace norq {
namespace OpTrait::util {

/// Broadcasts two extent lists, aligned at their ends: an extent 1 broadcasts against any
/// extent; a dynamic extent against 1 or a dynamic extent stays dynamic, and against a static
/// extent other than 1 gives that extent; two different static extents other than 1 do not
/// broadcast. Returns false (leaving `result` unspecified) when they do not broadcast.
bool getBroadcastedShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2,
                         SmallVectorImpl<int64_t> &result);

/// Whether the lists broadcast whatever values their dynamic extents take: at every aligned
/// position, the extents other than 1 are either equal static extents or a single dynamic
/// extent.
bool staticallyKnownBroadcastable(ArrayRef<SmallVector<int64_t, 6>> shapes);
bool staticallyKnownBroadcastable(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2);

} // namespace OpTrait::util

/// Whether the types are shaped types of compatible shapes: the ranked ones have one rank,
/// and at each position their static extents are equal. A type that is not shaped makes the
/// range incompatible.
LogicalResult verifyCompatibleShapes(TypeRange types);
LogicalResult verifyCompatibleShape(Type type1, Type type2);
LogicalResult verifyCompatibleShape(ArrayRef<int64_t> shape1, ArrayRef<int64_t> shape2);

} // namespace norq
