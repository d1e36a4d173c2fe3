// The dialect's operation classes. Each class is declared once, by its definition, with its
// hand-written hooks beside it; this header gathers them.
#pragma once

#include "shape/ShapeDialect.h"
#include "shape/ShapeOpIdentities.h"

// The declarations generated from every definition file, and
// NORQ_SHAPE_REGISTERED_OPERATIONS: the classes defined so far, in registration order
// (alphabetical order of class name).
#include "shape/ShapeOpList.h.inc"

namespace norq::shape {

/// Appends the extents that `input` is statically known to have (dynamic ones as
/// `ShapedType::kDynamic`) after what `shapeValues` holds, and succeeds: for the result of a
/// "shape.shape_of" of a ranked value, and for a constant of `index` (or 64-bit integer)
/// elements. Fails, appending nothing, for anything else, and past `kMaxExpandedElements`
/// extents.
NORQ_SHAPE_EXPORT LogicalResult getShapeVec(Value input, SmallVectorImpl<int64_t> &shapeValues);

} // namespace norq::shape
