// The check of the "shape.lib" attribute, through which a symbol table names the function
// libraries that hold the shape functions of its operations. The dialect's attribute hook
// calls it for every discardable attribute of the dialect; internal to the library.
#pragma once

#include "norq/IR/Operation.h"
#include "shape/Export.h"

namespace norq::shape {

/// Succeeds for any attribute not named "shape.lib". For "shape.lib": `op` must be a symbol
/// table, and the value one reference to a "shape.function_library" or an array of such
/// references whose mappings name each operation at most once. Reports the first fault on
/// `op`.
NORQ_SHAPE_HIDDEN LogicalResult verifyShapeLibAttribute(Operation *op, NamedAttribute attribute);

} // namespace norq::shape
