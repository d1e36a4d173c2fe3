// The "arith" dialect: `arith.constant` and `arith.index_cast`.
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/IR/OpImplementation.h"
#include "norq/IR/ShapeUtilities.h"

using namespace norq;
using namespace norq::arith;

NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::arith::ArithDialect)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::arith::ConstantOp)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::arith::IndexCastOp)

ArithDialect::ArithDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<ArithDialect>()) {
  // ConstantOp::materialize looks its operation up by name and gives up unless this registration
  // has run. ConstantIndexOp is not listed because it is only a view of ConstantOp: its build and
  // classof both go through that class.
  addOperations<ConstantOp, IndexCastOp>();
}

// A null operation tells the caller that this dialect cannot express the constant, which is the
// case whenever ConstantOp::materialize returns an empty handle.
Operation *ArithDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                             Location loc) {
  return ConstantOp::materialize(builder, value, type, loc).getOperation();
}

// ----- arith.constant ------------------------------------------------------------------------

static constexpr StringRef kValueName = "value";

// Taking the result type from the value makes the two agree by construction.
void ConstantOp::build(OpBuilder &builder, OperationState &state, TypedAttr value) {
  build(builder, state, value.getType(), value);
}

// The type is stored without a comparison to the value's own; a mismatch surfaces only in
// verifyInvariantsImpl.
void ConstantOp::build(OpBuilder &, OperationState &state, Type type, TypedAttr value) {
  state.addAttribute(kValueName, value);
  state.addTypes(type);
}

ConstantOp ConstantOp::materialize(OpBuilder &builder, Attribute value, Type type, Location loc) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  // The result type comes from the attribute, so one of another type cannot be used: an `index`
  // attribute wanted as a !shape.size is refused here.
  if (!typed || typed.getType() != type)
    return ConstantOp();
  // Without the dialect loaded the builder would insert an unregistered operation.
  if (!RegisteredOperationName::lookup(getOperationName(), builder.getContext()))
    return ConstantOp();
  return builder.create<ConstantOp>(loc, typed);
}

// The names are hints for the printed form: an integer 4 suggests "c4", a dense or float value
// "cst". The type is not part of the name, so 4 of type i32 and 4 of type `index` suggest the same
// one.
void ConstantOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  Value result = getOperation()->getResult(0);
  auto integer = dyn_cast_or_null<IntegerAttr>(getValue());
  if (!integer || !integer.getType().isIntOrIndex()) {
    setNameFn(result, "cst");
    return;
  }
  // A boolean is an integer attribute as well, so it has to be caught before the numeric name is
  // built.
  if (isa<BoolAttr>(integer)) {
    setNameFn(result, BoolAttr(integer).getValue() ? "true" : "false");
    return;
  }
  std::string name = "c" + std::to_string(integer.getInt());
  setNameFn(result, name);
}

// The checks build on each other: the value must be present before it is cast, and typed before
// its type can be compared with the result's.
LogicalResult ConstantOp::verifyInvariantsImpl() {
  Attribute value = getPropertyAttr(0);
  if (!value)
    return emitOpError("requires attribute 'value'");
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed)
    return emitOpError("attribute 'value' must be a typed attribute, but got ") << value;
  Type resultType = getOperation()->getResult(0).getType();
  if (typed.getType() != resultType)
    return emitOpError("value's type (")
           << typed.getType() << ") does not match the result type (" << resultType << ")";
  return success();
}

ParseResult ConstantOp::parse(OpAsmParser &parser, OperationState &state) {
  if (parser.parseOptionalAttrDict(state, {kValueName}))
    return failure();
  SMLoc valueLoc = parser.getCurrentLocation();
  Attribute value;
  if (parser.parseAttribute(value))
    return failure();
  auto typed = dyn_cast<TypedAttr>(value);
  if (!typed)
    return parser.emitError(valueLoc, "expected a typed attribute as the constant's value");
  state.addAttribute(kValueName, typed);
  state.addTypes(typed.getType());
  return success();
}

void ConstantOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  // The value is left out of the dictionary because it is printed after it, in the order that
  // parse reads.
  printer.printOptionalAttrDict(op->getAttrs(), {kValueName});
  printer << ' ';
  printer.printAttribute(getPropertyAttr(0));
}

// Matches only the `index` constants among the ConstantOps; the result count is checked before
// result 0 is read.
bool ConstantIndexOp::classof(const Operation *op) {
  return ConstantOp::classof(op) && op->getNumResults() == 1 &&
         op->getResult(0).getType().isIndex();
}

void ConstantIndexOp::build(OpBuilder &builder, OperationState &state, int64_t value) {
  ConstantOp::build(builder, state, builder.getIndexAttr(value));
}

ConstantIndexOp ConstantIndexOp::create(OpBuilder &builder, Location location, int64_t value) {
  return builder.create<ConstantIndexOp>(location, value);
}

ConstantIndexOp ConstantIndexOp::create(ImplicitLocOpBuilder &builder, int64_t value) {
  return builder.create<ConstantIndexOp>(value);
}

// A missing or non-integer value also reads as 0, so 0 alone does not prove that a zero is stored.
int64_t ConstantIndexOp::value() const {
  auto integer = dyn_cast_or_null<IntegerAttr>(getValue());
  return integer ? integer.getInt() : 0;
}

// ----- arith.index_cast ----------------------------------------------------------------------

void IndexCastOp::build(OpBuilder &, OperationState &state, Type resultType, Value in) {
  state.addOperands(in);
  state.addTypes(resultType);
}

/// `index` on one side and an integer type on the other.
static bool isIndexIntegerPair(Type lhs, Type rhs) {
  // Exactly one side must be `index`: i32 to index passes in both directions, while i32 to i64 and
  // index to index do not.
  return (lhs.isIndex() && isa<IntegerType>(rhs)) || (isa<IntegerType>(lhs) && rhs.isIndex());
}

bool IndexCastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  if (inputs.size() != 1 || outputs.size() != 1)
    return false;
  Type in = inputs.front();
  Type out = outputs.front();
  auto inTensor = dyn_cast<TensorType>(in);
  auto outTensor = dyn_cast<TensorType>(out);
  if (!inTensor && !outTensor)
    return isIndexIntegerPair(in, out);
  // A scalar never casts to a tensor or back.
  if (!inTensor || !outTensor)
    return false;
  // Tensors are judged by their elements, and their shapes need only be compatible: tensor<3xi32>
  // may become tensor<?xindex>.
  return isIndexIntegerPair(inTensor.getElementType(), outTensor.getElementType()) &&
         succeeded(verifyCompatibleShape(inTensor, outTensor));
}

OpFoldResult IndexCastOp::fold(FoldAdaptor adaptor) {
  Type resultType = getOperation()->getResult(0).getType();
  Attribute operand = adaptor.getOperand(0);
  // Index values are 64 bits wide: reading the value sign-extended and storing it in the
  // result type extends an integer to index and truncates index to a narrower integer.
  if (auto integer = dyn_cast_or_null<IntegerAttr>(operand)) {
    if (!resultType.isIntOrIndex())
      return {};
    return IntegerAttr::get(resultType, integer.getInt());
  }
  auto dense = dyn_cast_or_null<DenseIntElementsAttr>(operand);
  auto shapedResult = dyn_cast<ShapedType>(resultType);
  if (!dense || !shapedResult || shapedResult.getNumElements() != dense.getNumElements())
    return {};
  // A splat casts as its one value; other constants only up to the expansion bound.
  if (dense.isSplat())
    return DenseElementsAttr::get(shapedResult, ArrayRef<int64_t>(dense.getSplatValue<int64_t>()));
  if (dense.getNumElements() > kMaxExpandedElements)
    return {};
  SmallVector<int64_t, 8> values;
  for (int64_t value : dense.getValues<int64_t>())
    values.push_back(value);
  return DenseElementsAttr::get(shapedResult, values);
}

ParseResult IndexCastOp::parse(OpAsmParser &parser, OperationState &state) {
  OpAsmParser::UnresolvedOperand in;
  Type inType, outType;
  // The operand can be resolved only once its type has been read, which the text gives after the
  // colon, as in `%0 : index to i64`.
  if (parser.parseOperand(in) || parser.parseOptionalAttrDict(state.attributes) ||
      parser.parseColonType(inType) || parser.parseKeyword("to") || parser.parseType(outType) ||
      parser.resolveOperand(in, inType, state.operands))
    return failure();
  state.addTypes(outType);
  return success();
}

void IndexCastOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  printer << ' ' << op->getOperand(0);
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << op->getOperand(0).getType() << " to " << op->getResult(0).getType();
}
