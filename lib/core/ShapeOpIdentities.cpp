// The storage of the operation classes' identities.
#include "shape/ShapeOpIdentities.h"

#define NORQ_SHAPE_OP_CLASS(CLASS) NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::CLASS)
#include "shape/ShapeOpClasses.def"
