// The dialect's operation classes. Each class is declared once, by its definition, with its
// hand-written hooks beside it; this header gathers them.
#pragma once

#include "shape/ShapeDialect.h"
#include "shape/ShapeOpIdentities.h"

/// The classes defined so far, in registration order; each group of operations adds its own.
#define NORQ_SHAPE_REGISTERED_OPERATIONS
