// The definitions of "shape.with_shape" and "shape.value_of", all generated from
// ValueShape.ops: neither operation has hand-written hooks.
#include "shape/ShapeOps.h"

#include "ValueShape.cpp.inc"
