// The "tensor" dialect: `tensor.cast`, `tensor.extract`, `tensor.reshape` and `tensor.dim`.
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/IR/OpImplementation.h"
#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::tensor;

// Builds, checks, parses and prints four tensor operations, which the dialect constructor
// registers with the context. Operands and result types go into an OperationState, either from a
// build method or from parse, and the verify methods later check the finished operation, because
// one built in memory can carry types that the text form would refuse. Each parse reads what the
// matching print writes, and fills in the types that print leaves out because they follow from the
// tensor type or are fixed to index. Operand order is shared by build, parse and print, so a
// change to one has to be made in all of them.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::tensor::TensorDialect)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::tensor::CastOp)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::tensor::ExtractOp)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::tensor::ReshapeOp)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::tensor::DimOp)

TensorDialect::TensorDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<TensorDialect>()) {
  // The arith dialect has to be loaded because DimOp::build with an integer index creates an arith
  // constant. The test skips it while arith is itself being loaded, so two dialects that load each
  // other do not recurse.
  if (!context->isDialectLoading(arith::ArithDialect::getDialectNamespace()))
    context->getOrLoadDialect<arith::ArithDialect>();
  addOperations<CastOp, DimOp, ExtractOp, ReshapeOp>();
}

// ----- tensor.cast ---------------------------------------------------------------------------

void CastOp::build(OpBuilder &, OperationState &state, Type resultType, Value source) {
  state.addOperands(source);
  state.addTypes(resultType);
}

// Takes exactly one type on each side. Element types must be identical, so f32 to i32 is refused
// whatever the shapes. When either side is unranked the shape comparison is not reached, which
// also keeps getShape from being called on a type without a shape.
bool CastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  if (inputs.size() != 1 || outputs.size() != 1)
    return false;
  auto in = dyn_cast<TensorType>(inputs.front());
  auto out = dyn_cast<TensorType>(outputs.front());
  if (!in || !out || in.getElementType() != out.getElementType())
    return false;
  // An unranked side is compatible with any shape.
  return !in.hasRank() || !out.hasRank() ||
         succeeded(verifyCompatibleShape(in.getShape(), out.getShape()));
}

ParseResult CastOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand source;
  Type sourceType, resultType;
  // The source can only be resolved last, since its type stands after the colon. The chain stops
  // at the first failure, so the result type is added only once everything has been read.
  if (parser.parseOperand(source) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(sourceType) || parser.parseKeyword("to") ||
      parser.parseType(resultType) || parser.resolveOperand(source, sourceType, state.operands))
    return failure();
  state.addTypes(resultType);
  return success();
}

void CastOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << ' ' << op->getOperand(0);
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << op->getOperand(0).getType() << " to " << op->getResult(0).getType();
}

// ----- tensor.extract ------------------------------------------------------------------------

void ExtractOp::build(OpBuilder &, OperationState &state, Value tensor, ValueRange indices) {
  state.addOperands(tensor);
  state.addOperands(indices);
  // The result type is read off the operand, so callers pass none: a tensor of f32 gives an f32
  // result. An operand of another kind adds no result type here.
  if (auto type = dyn_cast<TensorType>(tensor.getType()))
    state.addTypes(type.getElementType());
}

LogicalResult ExtractOp::verify() {
  Type type = getTensor().getType();
  auto tensorType = dyn_cast<TensorType>(type);
  if (!tensorType)
    return emitOpError("operand #0 must be a tensor, but got ") << type;
  OperandRange indices = getIndices();
  // An unranked tensor accepts any number of indices, as there is no rank to compare with. A
  // tensor<2x3xf32> needs exactly two and a rank-0 tensor needs none. The size is cast because the
  // rank is signed.
  if (tensorType.hasRank() && int64_t(indices.size()) != tensorType.getRank())
    return emitOpError("expects ")
           << tensorType.getRank() << " indices, one per dimension of the tensor, but got "
           << indices.size();
  for (unsigned i = 0, e = unsigned(indices.size()); i != e; ++i)
    if (!indices[i].getType().isIndex())
      return emitOpError("index #")
             << i << " must be of type index, but got " << indices[i].getType();
  Type resultType = getOperation()->getResult(0).getType();
  if (resultType != tensorType.getElementType())
    return emitOpError("result type ") << resultType << " must be the element type "
                                       << tensorType.getElementType() << " of the tensor";
  return success();
}

ParseResult ExtractOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand tensor;
  SmallVector<OpAsmParser::UnresolvedOperand, 4> indices;
  TensorType type;
  // The tensor is resolved before the indices so that it becomes operand 0, which print relies on.
  // Only the tensor type is written in the text; the indices are given the index type, and the
  // element type below becomes the result type.
  if (parser.parseOperand(tensor) ||
      parser.parseOperandList(indices, AsmParser::Delimiter::Square) ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(tensor, type, state.operands) ||
      parser.resolveOperands(indices, parser.getBuilder().getIndexType(), state.operands))
    return failure();
  state.addTypes(type.getElementType());
  return success();
}

void ExtractOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << ' ' << op->getOperand(0) << '[' << getIndices() << ']';
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << op->getOperand(0).getType();
}

// ----- tensor.reshape ------------------------------------------------------------------------

void ReshapeOp::build(OpBuilder &, OperationState &state, Type resultType, Value source,
                      Value shape) {
  state.addOperands({source, shape});
  state.addTypes(resultType);
}

LogicalResult ReshapeOp::verify() {
  Type sourceType = getSource().getType();
  Type shapeType = getShape().getType();
  Type resultType = getOperation()->getResult(0).getType();
  auto source = dyn_cast<TensorType>(sourceType);
  if (!source)
    return emitOpError("source must be a tensor, but got ") << sourceType;
  auto result = dyn_cast<TensorType>(resultType);
  if (!result)
    return emitOpError("result must be a tensor, but got ") << resultType;
  // The shape operand must be ranked, unlike source and result, because its single dimension is
  // what gives the expected rank of the result.
  auto shape = dyn_cast<RankedTensorType>(shapeType);
  if (!shape || shape.getRank() != 1 || !shape.getElementType().isIntOrIndex())
    return emitOpError("shape must be a 1-D tensor of integers or indices, but got ") << shapeType;
  if (source.getElementType() != result.getElementType())
    return emitOpError("source and result must have the same element type, but got ")
           << source.getElementType() << " and " << result.getElementType();
  int64_t shapeLength = shape.getDimSize(0);
  // A shape operand of type tensor<2xindex> fits a result tensor<2x3xf32>, whose rank is 2, while
  // tensor<3xindex> does not. The comparison is skipped for an unranked result or a shape operand
  // of dynamic length, where the types alone cannot decide.
  if (result.hasRank() && !ShapedType::isDynamic(shapeLength) && result.getRank() != shapeLength)
    return emitOpError("the result's rank (")
           << result.getRank() << ") must equal the length of the shape operand (" << shapeLength
           << ")";
  // Element counts are compared only when both shapes are fully static. For example, 2x6 to 3x4
  // passes with 12 elements on each side, while 2x6 to 3x3 fails with 12 against 9.
  if (source.hasStaticShape() && result.hasStaticShape()) {
    // Types that were read have countable elements; one built in memory may not.
    for (TensorType type : {source, result})
      if (!type.getNumElements())
        return emitOpError(ShapedType::getUncountableMessage(type));
    // The loop above has returned for a type without a count, so both values can be dereferenced
    // here.
    if (*source.getNumElements() != *result.getNumElements())
      return emitOpError("source and result must have the same number of elements, but have ")
             << *source.getNumElements() << " and " << *result.getNumElements();
  }
  return success();
}

ParseResult ReshapeOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand operands[2];
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperand(operands[0]) || parser.parseLParen() ||
      parser.parseOperand(operands[1]) || parser.parseRParen() ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColon())
    return failure();
  // Taken before the type is read, so that the error for a type of the wrong form points at the
  // type and not past it.
  SMLoc typeLoc = parser.getCurrentLocation();
  Type type;
  if (parser.parseType(type))
    return failure();
  auto function = dyn_cast<FunctionType>(type);
  // The two inputs must match the two operands read above, since they are paired one to one when
  // resolved: the first input types the source, the second the shape.
  if (!function || function.getNumInputs() != 2 || function.getNumResults() != 1)
    return parser.emitError(typeLoc, "expected the type (source, shape) -> result, but got ")
           << type;
  if (parser.resolveOperands(ArrayRef<OpAsmParser::UnresolvedOperand>(operands, 2),
                             function.getInputs(), operandsLoc, state.operands))
    return failure();
  state.addTypes(function.getResults());
  return success();
}

void ReshapeOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << ' ' << getSource() << '(' << getShape() << ')';
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : (" << getSource().getType() << ", " << getShape().getType() << ") -> "
          << op->getResult(0).getType();
}

// ----- tensor.dim ----------------------------------------------------------------------------

void DimOp::build(OpBuilder &, OperationState &state, Value source, Value index) {
  state.addOperands({source, index});
  state.addTypes(IndexType::get(state.getContext()));
}

void DimOp::build(OpBuilder &builder, OperationState &state, Value source, int64_t index) {
  // This overload also inserts a constant operation through the builder, ahead of the tensor.dim
  // being built, so the builder needs an insertion point where both may stand. The constant shares
  // the location of the new operation.
  Value indexValue = arith::ConstantIndexOp::create(builder, state.location, index);
  build(builder, state, source, indexValue);
}

// Takes result types and operands as given, without inferring index for the result; wrong types or
// a wrong kind of operand are reported by verify.
void DimOp::build(OpBuilder &, OperationState &state, TypeRange resultTypes, ValueRange operands,
                  ArrayRef<NamedAttribute> attributes) {
  state.addOperands(operands);
  state.addTypes(resultTypes);
  state.addAttributes(attributes);
}

// There are no properties to store, so the empty record is dropped and the rest is forwarded.
void DimOp::build(OpBuilder &builder, OperationState &state, TypeRange resultTypes,
                  ValueRange operands, EmptyProperties, ArrayRef<NamedAttribute> attributes) {
  build(builder, state, resultTypes, operands, attributes);
}

// Only types are checked. The value of the index is not compared with the rank of the source.
LogicalResult DimOp::verify() {
  Type sourceType = getSource().getType();
  if (!isa<TensorType>(sourceType))
    return emitOpError("operand #0 must be a tensor, but got ") << sourceType;
  Type indexType = getIndex().getType();
  if (!indexType.isIndex())
    return emitOpError("operand #1 must be of type index, but got ") << indexType;
  Type resultType = getOperation()->getResult(0).getType();
  if (!resultType.isIndex())
    return emitOpError("result must be of type index, but got ") << resultType;
  return success();
}

ParseResult DimOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand source, index;
  TensorType type;
  // The one written type belongs to the source; the second operand and the result are always given
  // the index type. Resolving source first keeps the operand order that build uses.
  if (parser.parseOperand(source) || parser.parseComma() || parser.parseOperand(index) ||
      parser.parseOptionalAttrDict(state.attributes) || parser.parseColonType(type) ||
      parser.resolveOperand(source, type, state.operands) ||
      parser.resolveOperand(index, parser.getBuilder().getIndexType(), state.operands))
    return failure();
  state.addTypes(parser.getBuilder().getIndexType());
  return success();
}

void DimOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << ' ' << getSource() << ", " << getIndex();
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << getSource().getType();
}
