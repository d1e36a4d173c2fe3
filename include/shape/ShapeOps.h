// The dialect's operation classes. Each class is declared once, by its definition, with its
// hand-written hooks beside it; this header gathers them.
#pragma once

#include "shape/ShapeDialect.h"
#include "shape/ShapeOpIdentities.h"

// The declarations generated from every definition file, and
// NORQ_SHAPE_REGISTERED_OPERATIONS: the classes defined so far, in registration order
// (alphabetical order of class name).
#include "shape/ShapeOpList.h.inc"
