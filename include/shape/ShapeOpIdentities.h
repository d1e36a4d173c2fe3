// The identities of the dialect's forty operation classes, fixed by this library. Declared
// here, apart from the classes themselves, so that the dialect can name every class (in its
// promises, say) whatever has been defined so far.
#pragma once

#include "norq/IR/TypeID.h"
#include "shape/Export.h"

namespace norq::shape {
#define NORQ_SHAPE_OP_CLASS(CLASS) class CLASS;
#include "shape/ShapeOpClasses.def"
} // namespace norq::shape

#define NORQ_SHAPE_OP_CLASS(CLASS)                                                             \
  NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::CLASS, NORQ_SHAPE_EXPORT)
#include "shape/ShapeOpClasses.def"
