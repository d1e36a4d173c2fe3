// The definitions of "shape.debug_print", all generated from DebugPrint.ops: the operation
// has no hand-written hooks.
#include "shape/ShapeOps.h"

#include "DebugPrint.cpp.inc"
