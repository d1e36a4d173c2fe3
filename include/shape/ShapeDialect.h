// The "shape" dialect: types and operations that describe the shapes of tensors and compute
// with them.
//
// Semantics, in brief:
// - A shape is a list of extents; its length is the rank. It is carried either by
//   !shape.shape, which may also hold an error value, or by an extent tensor
//   (tensor<?xindex> or tensor<Nxindex>), which cannot. A size (one extent, a rank or an
//   element count) is carried by !shape.size, which may hold an error, or by `index`.
// - Operations that accept both forms must keep the error-carrying type on their result when
//   an operand has one (the error-propagation rule of the size and shape operations).
// - A witness (!shape.witness) stands for a constraint that holds. Constraint operations
//   produce witnesses; "shape.assuming" runs its body under one. A witness never carries an
//   error.
// - Folding computes constant results; folded attributes become "shape.const_shape",
//   "shape.const_size" and "shape.const_witness" operations (or poison, or "arith" constants
//   for `index` and `i1` results) through `materializeConstant`. Folders never create
//   operations and never read outside a constant.
//
// Ownership and threads: the context constructs the dialect once, when it is first loaded,
// and owns it. After construction the dialect keeps no mutable state; its hooks and the
// operation classes' hooks may run for different operations on several threads at once.
#pragma once

#include "norq/IR/Dialect.h"
#include "shape/Export.h"
#include "shape/ShapeTypes.h"

namespace norq::shape {

class NORQ_SHAPE_EXPORT ShapeDialect : public Dialect {
public:
  /// Loads "arith" and "tensor" (unless one of them is what is loading this dialect) and
  /// registers the dialect's operations, types and interfaces.
  explicit ShapeDialect(NORQContext *context);
  ~ShapeDialect() override;
  static StringRef getDialectNamespace() { return "shape"; }

  Operation *materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                 Location loc) override;
  Type parseType(DialectAsmParser &parser) const override;
  void printType(Type type, DialectAsmPrinter &printer) const override;
  LogicalResult verifyOperationAttribute(Operation *op, NamedAttribute attribute) override;

private:
  void initialize();
};

} // namespace norq::shape

NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::ShapeDialect, NORQ_SHAPE_EXPORT)
