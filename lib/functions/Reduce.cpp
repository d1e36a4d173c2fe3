// The hand-written hooks of "shape.reduce" and "shape.yield"; the rest of their classes is
// generated from Reduce.ops.
#include "shape/ShapeOps.h"

#include "Reduce.cpp.inc"

using namespace norq;
using namespace norq::shape;

//===-- shape.reduce --------------------------------------------------------------------===//

void ReduceOp::build(OpBuilder &builder, OperationState &state, Value shape, ValueRange initVals) {
  // Creating the block moves the builder into it; the caller's insertion point is kept.
  OpBuilder::InsertionGuard guard(builder);
  state.addOperands(shape);
  state.addOperands(initVals);
  Region *body = state.addRegion();
  Block *block = builder.createBlock(body, body->end(), {}, {});
  block->addArgument(builder.getIndexType(), state.location);
  Type shapeType = shape.getType();
  Type extentType = isa<TensorType>(shapeType) ? cast<TensorType>(shapeType).getElementType()
                                               : Type(SizeType::get(builder.getContext()));
  block->addArgument(extentType, shape.getLoc());
  for (Value initVal : initVals) {
    block->addArgument(initVal.getType(), initVal.getLoc());
    state.addTypes(initVal.getType());
  }
}

LogicalResult ReduceOp::verify() {
  // The generated invariants have ensured the one block; a direct call may come without it.
  if (getRegion().empty())
    return __norq_vyr_local_region_constraint_ShapeOps1(*this, getRegion(), "region", 0);
  Block &block = getRegion().front();
  OperandRange initVals = getInitVals();
  unsigned expected = unsigned(initVals.size()) + 2;
  if (block.getNumArguments() != expected)
    return emitOpError() << "ReduceOp body is expected to have " << expected << " arguments";
  if (!block.getArgument(0).getType().isIndex())
    return emitOpError("argument 0 of ReduceOp body is expected to be of IndexType");
  Type extentType = block.getArgument(1).getType();
  if (isa<ShapeType>(getShape().getType())) {
    if (!isa<SizeType>(extentType))
      return emitOpError("argument 1 of ReduceOp body is expected to be of SizeType if the "
                         "ReduceOp operates on a ShapeType");
  } else if (!extentType.isIndex()) {
    return emitOpError("argument 1 of ReduceOp body is expected to be of IndexType if the "
                       "ReduceOp operates on an extent tensor");
  }
  for (unsigned i = 0, e = unsigned(initVals.size()); i < e; ++i)
    if (block.getArgument(i + 2).getType() != initVals[i].getType())
      return emitOpError() << "type mismatch between argument " << i + 2
                           << " of ReduceOp body and initial value " << i;
  return success();
}

// (%shape, %init...) : type -> (result types) { ^bb0(...): ... } attr-dict
ParseResult ReduceOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand, 4> operands;
  Type shapeType;
  if (parser.parseOperandList(operands, AsmParser::Delimiter::Paren) ||
      parser.parseColonType(shapeType) || parser.parseOptionalArrowTypeList(result.types))
    return failure();
  // "()" names no shape; the framework's resolution would have nothing to resolve.
  if (operands.empty())
    return parser.emitError(parser.getNameLoc(), "expected the shape operand");
  ArrayRef<OpAsmParser::UnresolvedOperand> initVals =
      ArrayRef<OpAsmParser::UnresolvedOperand>(operands).drop_front();
  if (parser.resolveOperand(operands.front(), shapeType, result.operands) ||
      parser.resolveOperands(initVals, result.types, parser.getNameLoc(), result.operands))
    return failure();
  Region *body = result.addRegion();
  if (parser.parseRegion(*body, /*arguments=*/{}) ||
      parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return success();
}

void ReduceOp::print(OpAsmPrinter &printer) {
  printer << '(' << getShape();
  if (!getInitVals().empty())
    printer << ", " << getInitVals();
  printer << ") : " << getShape().getType();
  printer.printOptionalArrowTypeList(getOperation()->getResultTypes());
  printer << ' ';
  printer.printRegion(getRegion());
  printer.printOptionalAttrDict(getOperation()->getAttrs());
}

//===-- shape.yield ---------------------------------------------------------------------===//

void YieldOp::build(OpBuilder &, OperationState &) {}

// The values go to the parent's results; a function library has none, so only an empty
// yield fits there.
LogicalResult YieldOp::verify() {
  Operation *parent = getOperation()->getParentOp();
  if (!parent) // the parent trait reports this when the framework verifies
    return OpTrait::impl::verifyHasParent(
        getOperation(), {ReduceOp::getOperationName(), FunctionLibraryOp::getOperationName()});
  ResultRange results = parent->getResults();
  OperandRange operands = getOperands();
  if (results.size() != operands.size())
    return emitOpError("number of operands does not match number of results of its parent");
  for (unsigned i = 0, e = unsigned(results.size()); i < e; ++i)
    if (results[i].getType() != operands[i].getType())
      return emitOpError("types mismatch between yield op and its parent");
  return success();
}
