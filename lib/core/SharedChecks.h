// The checks that the operations' generated invariants share: one function per distinct
// constraint on an operand or result type, a region, or a property attribute. Each passes or
// reports one error and fails. Internal to the library.
//
// Message forms:
// - type checks: "<kind> #<index>" + the constraint's text + the type, on the operation, so
//   that it reads "'shape.add' op operand #1 must be size or index, but got f32";
// - the region check: "region #<index> ('<name>') failed to verify constraint: region with 1
//   blocks";
// - attribute checks: "attribute '<name>'" + "' failed to satisfy constraint: <summary>",
//   started by the given emitter (a null attribute passes: presence is tested elsewhere).
#pragma once

#include "norq/IR/Operation.h"
#include "shape/Export.h"

namespace norq::shape {

using ConstraintEmitter = function_ref<InFlightDiagnostic()>;

#define NORQ_SHAPE_TYPE_CONSTRAINT(N)                                                          \
  NORQ_SHAPE_HIDDEN LogicalResult __norq_vyr_local_type_constraint_ShapeOps##N(                \
      Operation *op, Type type, StringRef valueKind, unsigned valueIndex);
NORQ_SHAPE_TYPE_CONSTRAINT(1)  // size or index
NORQ_SHAPE_TYPE_CONSTRAINT(2)  // variadic of shape or extent tensor
NORQ_SHAPE_TYPE_CONSTRAINT(3)  // shape or extent tensor
NORQ_SHAPE_TYPE_CONSTRAINT(5)  // witness
NORQ_SHAPE_TYPE_CONSTRAINT(6)  // variadic of any non-token type
NORQ_SHAPE_TYPE_CONSTRAINT(7)  // size
NORQ_SHAPE_TYPE_CONSTRAINT(8)  // 1-bit signless integer
NORQ_SHAPE_TYPE_CONSTRAINT(9)  // shape or size
NORQ_SHAPE_TYPE_CONSTRAINT(10) // shaped of any non-token type values
NORQ_SHAPE_TYPE_CONSTRAINT(12) // shape
NORQ_SHAPE_TYPE_CONSTRAINT(14) // index
NORQ_SHAPE_TYPE_CONSTRAINT(15) // any shape or size
NORQ_SHAPE_TYPE_CONSTRAINT(16) // shaped of any non-token type values or value shape
NORQ_SHAPE_TYPE_CONSTRAINT(19) // value shape
#undef NORQ_SHAPE_TYPE_CONSTRAINT

/// Exactly one block.
NORQ_SHAPE_HIDDEN LogicalResult __norq_vyr_local_region_constraint_ShapeOps1(
    Operation *op, Region &region, StringRef regionName, unsigned regionIndex);

#define NORQ_SHAPE_ATTR_CONSTRAINT(N)                                                          \
  NORQ_SHAPE_HIDDEN LogicalResult __norq_vyr_local_attr_constraint_ShapeOps##N(                \
      Attribute attr, StringRef attrName, ConstraintEmitter emitError);                       \
  NORQ_SHAPE_HIDDEN LogicalResult __norq_vyr_local_attr_constraint_ShapeOps##N(                \
      Operation *op, Attribute attr, StringRef attrName);
NORQ_SHAPE_ATTR_CONSTRAINT(1) // string attribute
NORQ_SHAPE_ATTR_CONSTRAINT(2) // index elements attribute
NORQ_SHAPE_ATTR_CONSTRAINT(3) // index attribute
NORQ_SHAPE_ATTR_CONSTRAINT(4) // bool attribute
NORQ_SHAPE_ATTR_CONSTRAINT(5) // type attribute of function type
NORQ_SHAPE_ATTR_CONSTRAINT(6) // Array of dictionary attributes
NORQ_SHAPE_ATTR_CONSTRAINT(7) // dictionary of named attribute values
#undef NORQ_SHAPE_ATTR_CONSTRAINT

/// Whether some type of the range is !shape.size, !shape.shape or !shape.value_shape.
NORQ_SHAPE_HIDDEN bool canHoldErrorValues(TypeRange types);

/// The error-propagation rule: when an operand can hold an error, result #0 must be
/// !shape.size (respectively !shape.shape).
NORQ_SHAPE_HIDDEN LogicalResult verifySizeOrIndexOp(Operation *op);
NORQ_SHAPE_HIDDEN LogicalResult verifyShapeOrExtentTensorOp(Operation *op);

/// The type checks placed inside single operations' verifiers: the same message form with the
/// given text.
NORQ_SHAPE_HIDDEN LogicalResult checkTypeConstraint(Operation *op, Type type, bool passes,
                                                    StringRef valueKind, unsigned valueIndex,
                                                    StringRef messageText);

} // namespace norq::shape
