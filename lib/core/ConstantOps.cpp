// The hand-written hooks of the constant operations; the rest of their classes is generated
// from ConstantOps.ops.
#include "shape/ShapeOps.h"

#include "ConstantOps.cpp.inc"

#include <optional>
#include <string>

using namespace norq;
using namespace norq::shape;

//===-- shape.const_shape ---------------------------------------------------------------===//

// [e0, e1, ...] : type, with an optional attribute dictionary before the list.
namespace {
/// Whether `text` starts with a list of plain decimal integers that fit in 64 bits ("[1, -2]",
/// spaces and line breaks between the tokens).
bool isPlainExtentList(StringRef text) {
  const char *p = text.begin(), *end = text.end();
  auto skipSpace = [&] {
    while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
      ++p;
  };
  if (p == end || *p++ != '[')
    return false;
  skipSpace();
  if (p != end && *p == ']')
    return true;
  for (;;) {
    if (p != end && *p == '-')
      ++p;
    const char *digits = p;
    while (p != end && *p >= '0' && *p <= '9')
      ++p;
    // At most 18 digits: the value fits whatever its sign.
    if (p == digits || p - digits > 18)
      return false;
    skipSpace();
    if (p == end)
      return false;
    if (*p == ']')
      return true;
    if (*p++ != ',')
      return false;
    skipSpace();
  }
}
} // namespace

ParseResult ConstShapeOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parser.parseOptionalAttrDict(result, {"shape"}))
    return failure();
  SmallVector<int64_t, 6> extents;
  if (isPlainExtentList(parser.getRemainingText())) {
    // The common form: the integers are read as they stand, which gives the extents the list
    // read as an attribute would give, without making that attribute and one for each extent
    // (a module of constant shapes would keep them all in its context).
    if (parser.parseCommaSeparatedList(OpAsmParser::Delimiter::Square,
                                       [&] { return parser.parseInteger(extents.emplace_back()); }))
      return failure();
  } else {
    // Any other list is read as any attribute, under a name of its own that is then dropped.
    NamedAttrList scratch;
    Attribute list;
    if (parser.parseAttribute(list, "dummy", scratch))
      return failure();
    auto extentAttrs = zeth::dyn_cast<ArrayAttr>(list);
    if (!extentAttrs)
      return failure();
    for (Attribute extent : extentAttrs) {
      auto integer = zeth::dyn_cast<IntegerAttr>(extent);
      if (!integer)
        return failure();
      extents.push_back(integer.getInt());
    }
  }
  // Creating the operation moves the inherent attribute into the properties record.
  result.addAttribute("shape", parser.getBuilder().getIndexTensorAttr(extents));
  Type resultType;
  if (parser.parseColonType(resultType))
    return failure();
  result.addTypes(resultType);
  return success();
}

/// The most extents of one value that the custom form writes out. A splat is one value and a
/// count in memory; written out, a long one would turn a few bytes of input into kilobytes of
/// text for each constant.
constexpr int64_t kMaxWrittenSplatExtents = 64;

// A list too long to write out prints in the generic form, which keeps a splat as one value:
// one longer than any list that folds expand, or a long splat.
void ConstShapeOp::print(OpAsmPrinter &printer) {
  if (DenseIntElementsAttr shape = getShapeAttr()) {
    int64_t count = shape.getNumElements();
    if (count > kMaxExpandedElements || (shape.isSplat() && count > kMaxWrittenSplatExtents)) {
      printer.printGenericOp(getOperation());
      return;
    }
  }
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
LogicalResult ConstShapeOp::inferReturnTypes(NORQContext *context, std::optional<Location> location,
                                             Adaptor adaptor,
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

// The check of the type above without making the inferred one: any !shape.shape, or exactly
// the extent tensor of as many extents as the attribute holds.
bool ConstShapeOp::hasInferredResultTypes(Operation *op) {
  DenseIntElementsAttr shape = ConstShapeOp(op).getShapeAttr();
  if (!shape || op->getNumResults() != 1)
    return false;
  Type declared = op->getResult(0).getType();
  if (zeth::isa<ShapeType>(declared))
    return true;
  if (!isExtentTensorType(declared))
    return false;
  auto extents = zeth::cast<RankedTensorType>(declared);
  return !extents.getEncoding() && extents.getDimSize(0) == shape.getNumElements();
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
