// The shape dialect's four types, and the extent tensors that carry shapes without errors.
//
// - !shape.shape (`ShapeType`): a list of extents of any length, or an error value.
// - !shape.size (`SizeType`): one extent, rank or element count, or an error value.
// - !shape.value_shape (`ValueShapeType`): a value together with its shape, or an error value.
// - !shape.witness (`WitnessType`): a token that stands for a constraint that holds; never an
//   error.
// An extent tensor is a ranked one-dimensional tensor of `index` elements (tensor<?xindex>,
// tensor<3xindex>): a shape that cannot be an error.
//
// All four types are parameterless singletons, one instance per context.
#pragma once

#include "norq/IR/BuiltinTypes.h"
#include "shape/Export.h"

namespace norq::shape {

class NORQ_SHAPE_EXPORT ShapeType : public Type::TypeBase<ShapeType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "shape.shape";
  static constexpr StringRef mnemonic = "shape";
};

class NORQ_SHAPE_EXPORT SizeType : public Type::TypeBase<SizeType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "shape.size";
  static constexpr StringRef mnemonic = "size";
};

class NORQ_SHAPE_EXPORT ValueShapeType
    : public Type::TypeBase<ValueShapeType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "shape.value_shape";
  static constexpr StringRef mnemonic = "value_shape";
};

class NORQ_SHAPE_EXPORT WitnessType : public Type::TypeBase<WitnessType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "shape.witness";
  static constexpr StringRef mnemonic = "witness";
};

/// tensor<extent x index>; `extent` may be `ShapedType::kDynamic`.
NORQ_SHAPE_EXPORT RankedTensorType getExtentTensorType(NORQContext *context, int64_t extent);
/// Whether `type` is a ranked rank-1 tensor of `index` elements (its encoding is ignored).
NORQ_SHAPE_EXPORT bool isExtentTensorType(Type type);

} // namespace norq::shape

NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::ShapeType, NORQ_SHAPE_EXPORT)
NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::SizeType, NORQ_SHAPE_EXPORT)
NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::ValueShapeType, NORQ_SHAPE_EXPORT)
NORQ_DECLARE_EXPLICIT_TYPE_ID_WITH_VISIBILITY(norq::shape::WitnessType, NORQ_SHAPE_EXPORT)
