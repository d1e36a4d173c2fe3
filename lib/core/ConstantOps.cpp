// The hand-written hooks of the constant operations; the rest of their classes is generated
// from ConstantOps.ops.
#include "shape/ShapeOps.h"

#include "ConstantOps.cpp.inc"

#include <string>

using namespace norq;
using namespace norq::shape;

//===-- shape.const_shape ---------------------------------------------------------------===//

// [e0, e1, ...] : type, with an optional attribute dictionary before the list.
ParseResult ConstShapeOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parser.parseOptionalAttrDict(result, {"shape"}))
    return failure();
  // The list is read as any attribute, under a name of its own that is then dropped.
  NamedAttrList scratch;
  Attribute list;
  if (parser.parseAttribute(list, "dummy", scratch))
    return failure();
  auto extentAttrs = zeth::dyn_cast<ArrayAttr>(list);
  if (!extentAttrs)
    return failure();
  SmallVector<int64_t, 6> extents;
  for (Attribute extent : extentAttrs) {
    auto integer = zeth::dyn_cast<IntegerAttr>(extent);
    if (!integer)
      return failure();
    extents.push_back(integer.getInt());
  }
  // Creating the operation moves the inherent attribute into the properties record.
  result.addAttribute("shape", parser.getBuilder().getIndexTensorAttr(extents));
  Type resultType;
  if (parser.parseColonType(resultType))
    return failure();
  result.addTypes(resultType);
  return success();
}

void ConstShapeOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printer.printOptionalAttrDict(getOperation()->getAttrs(), {"shape"});
  printer << '[';
  if (DenseIntElementsAttr shape = getShapeAttr()) {
    for (int64_t i = 0, e = shape.getNumElements(); i < e; ++i) {
      if (i)
        printer << ", ";
      printer << shape.getElementAsInt(i);
    }
  }
  printer << "] : " << getType();
}

OpFoldResult ConstShapeOp::fold(FoldAdaptor) { return getShapeAttr(); }

void ConstShapeOp::getCanonicalizationPatterns(RewritePatternSet &patterns, NORQContext *) {
  patterns.add<TensorCastConstShape>();
}

// Always the extent tensor of as many extents as `shape` holds; never !shape.shape.
LogicalResult ConstShapeOp::inferReturnTypes(NORQContext *context,
                                             std::optional<Location> location, Adaptor adaptor,
                                             SmallVectorImpl<Type> &inferredReturnTypes) {
  DenseIntElementsAttr shape = adaptor.getShape();
  if (!shape)
    return emitOptionalError(location, "'", getOperationName(), "' op requires attribute 'shape'");
  inferredReturnTypes.clear();
  inferredReturnTypes.push_back(
      RankedTensorType::get({shape.getNumElements()}, IndexType::get(context)));
  return success();
}

// A declared !shape.shape takes any number of extents; a declared extent tensor must be the
// inferred one exactly.
bool ConstShapeOp::isCompatibleReturnTypes(TypeRange inferred, TypeRange declared) {
  if (inferred.size() != 1 || declared.size() != 1)
    return false;
  if (zeth::isa<ShapeType>(inferred.front()))
    return true;
  return zeth::isa<ShapeType>(declared.front()) || inferred.front() == declared.front();
}

//===-- shape.const_size ----------------------------------------------------------------===//

void ConstSizeOp::build(OpBuilder &builder, OperationState &state, int64_t value) {
  build(builder, state, builder.getIndexAttr(value));
}

OpFoldResult ConstSizeOp::fold(FoldAdaptor) { return getValueAttr(); }

// %c7, %c-1: "c" and the value in signed decimal.
void ConstSizeOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  if (IntegerAttr value = getValueAttr())
    setNameFn(getResult(), "c" + std::to_string(value.getValue().getSExtValue()));
}

//===-- shape.const_witness -------------------------------------------------------------===//

OpFoldResult ConstWitnessOp::fold(FoldAdaptor) { return getPassingAttr(); }
