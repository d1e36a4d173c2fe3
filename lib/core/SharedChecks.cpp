// The shared type, region and attribute checks, and the error-propagation rule.
#include "SharedChecks.h"
#include "norq/IR/Region.h"
#include "shape/ShapeTypes.h"

using namespace norq;
using namespace norq::shape;

// Holds the bodies of the numbered constraint checks and the rule on which result types may follow
// error-carrying operands. Two macros stamp out the checks from a test and a text: a type check
// hands its test's outcome to this function, which builds the message on failure, while an
// attribute check lets null pass and reports through an emitter. The small static predicates serve
// as tests inside those macros. No state is shared, so the checks may run in any order.
LogicalResult norq::shape::checkTypeConstraint(Operation *op, Type type, bool passes,
                                               StringRef valueKind, unsigned valueIndex,
                                               StringRef messageText) {
  if (passes)
    return success();
  return op->emitOpError(valueKind) << " #" << valueIndex << messageText << type;
}

static bool isRankOneIndexTensor(Type type) {
  auto ranked = dyn_cast<RankedTensorType>(type);
  return ranked && ranked.getShape().size() == 1 && isa<IndexType>(ranked.getElementType());
}
static bool isShapedNonToken(Type type) {
  auto shaped = dyn_cast<ShapedType>(type);
  return shaped && !isa<TokenType>(shaped.getElementType());
}

#define DEFINE_TYPE_CHECK(N, TEST, TEXT)                                                           \
  LogicalResult norq::shape::__norq_vyr_local_type_constraint_ShapeOps##N(                         \
      Operation *op, Type type, StringRef valueKind, unsigned valueIndex) {                        \
    if (TEST)                                                                                      \
      return success();                                                                            \
    return checkTypeConstraint(op, type, false, valueKind, valueIndex, TEXT);                      \
  }

DEFINE_TYPE_CHECK(1, (isa<SizeType, IndexType>(type)), " must be size or index, but got ")
DEFINE_TYPE_CHECK(2, isa<ShapeType>(type) || isRankOneIndexTensor(type),
                  " must be variadic of shape or extent tensor, but got ")
DEFINE_TYPE_CHECK(3, isa<ShapeType>(type) || isRankOneIndexTensor(type),
                  " must be shape or extent tensor, but got ")
DEFINE_TYPE_CHECK(5, isa<WitnessType>(type), " must be , but got ")
DEFINE_TYPE_CHECK(6, !isa<TokenType>(type), " must be variadic of any non-token type, but got ")
DEFINE_TYPE_CHECK(7, isa<SizeType>(type), " must be , but got ")
DEFINE_TYPE_CHECK(8, type.isSignlessInteger(1), " must be 1-bit signless integer, but got ")
DEFINE_TYPE_CHECK(9, isa<SizeType>(type) || isa<ShapeType>(type),
                  " must be shape or size, but got ")
DEFINE_TYPE_CHECK(10, isShapedNonToken(type),
                  " must be shaped of any non-token type values, but got ")
DEFINE_TYPE_CHECK(12, isa<ShapeType>(type), " must be , but got ")
DEFINE_TYPE_CHECK(14, isa<IndexType>(type), " must be index, but got ")
DEFINE_TYPE_CHECK(15, (isa<ShapeType, SizeType, IndexType>(type) || isRankOneIndexTensor(type)),
                  " must be any shape or size, but got ")
DEFINE_TYPE_CHECK(16, isShapedNonToken(type) || isa<ValueShapeType>(type),
                  " must be shaped of any non-token type values or , but got ")
DEFINE_TYPE_CHECK(19, isa<ValueShapeType>(type), " must be , but got ")
#undef DEFINE_TYPE_CHECK

LogicalResult norq::shape::__norq_vyr_local_region_constraint_ShapeOps1(Operation *op,
                                                                      Region &region,
                                                                      StringRef regionName,
                                                                      unsigned regionIndex) {
  // A region without blocks fails just as one with two does.
  if (region.hasOneBlock())
    return success();
  // With index 0 and the name "body" the message runs "region #0 ('body') failed to verify ...";
  // without a name it runs "region #0 failed to verify ...".
  InFlightDiagnostic diag = op->emitOpError("region #") << regionIndex;
  if (!regionName.empty())
    diag << " ('" << regionName << "') ";
  else
    diag << " ";
  return diag << "failed to verify constraint: region with 1 blocks";
}

static bool isArrayOfDictionaries(Attribute attr) {
  auto array = dyn_cast<ArrayAttr>(attr);
  if (!array)
    return false;
  for (Attribute element : array)
    if (!isa_and_nonnull<DictionaryAttr>(element))
      return false;
  return true;
}
static bool isIndexElements(Attribute attr) {
  // Index elements are integer elements: one test is both.
  auto dense = dyn_cast<DenseElementsAttr>(attr);
  return dense && isa<IndexType>(dense.getElementType());
}
static bool isIndexInteger(Attribute attr) {
  auto integer = dyn_cast<IntegerAttr>(attr);
  return integer && isa<IndexType>(integer.getType());
}
static bool isFunctionTypeAttr(Attribute attr) {
  auto type = dyn_cast<TypeAttr>(attr);
  return type && isa<FunctionType>(type.getValue());
}

#define DEFINE_ATTR_CHECK(N, TEST, SUMMARY)                                                        \
  LogicalResult norq::shape::__norq_vyr_local_attr_constraint_ShapeOps##N(                         \
      Attribute attr, StringRef attrName, ConstraintEmitter emitError) {                           \
    if (!attr || (TEST))                                                                           \
      return success();                                                                            \
    if (!emitError) /* without a reporter the failure alone is returned */                         \
      return failure();                                                                            \
    return emitError() << "attribute '" << attrName << "' failed to satisfy constraint: " SUMMARY; \
  }                                                                                                \
  LogicalResult norq::shape::__norq_vyr_local_attr_constraint_ShapeOps##N(                         \
      Operation *op, Attribute attr, StringRef attrName) {                                         \
    if (!attr || (TEST))                                                                           \
      return success();                                                                            \
    return __norq_vyr_local_attr_constraint_ShapeOps##N(attr, attrName,                            \
                                                        [op] { return op->emitOpError(); });       \
  }

DEFINE_ATTR_CHECK(1, isa<StringAttr>(attr), "string attribute")
DEFINE_ATTR_CHECK(2, isIndexElements(attr), "index elements attribute")
DEFINE_ATTR_CHECK(3, isIndexInteger(attr), "index attribute")
DEFINE_ATTR_CHECK(4, isa<BoolAttr>(attr), "bool attribute")
DEFINE_ATTR_CHECK(5, isFunctionTypeAttr(attr), "type attribute of function type")
DEFINE_ATTR_CHECK(6, isArrayOfDictionaries(attr), "Array of dictionary attributes")
DEFINE_ATTR_CHECK(7, isa<DictionaryAttr>(attr), "dictionary of named attribute values")
#undef DEFINE_ATTR_CHECK

static bool canHoldErrors(Type type) { return isa<SizeType, ShapeType, ValueShapeType>(type); }

bool norq::shape::canHoldErrorValues(TypeRange types) {
  for (Type type : types)
    if (canHoldErrors(type))
      return true;
  return false;
}

template <typename ErrorCarrying>
static LogicalResult verifyPropagation(Operation *op, StringRef typeName) {
  Type resultType = op->getResult(0).getType();
  if (isa<ErrorCarrying>(resultType))
    return success();
  // The operands themselves: a range of their types would read each through a call.
  for (Value operand : op->getOperands())
    if (canHoldErrors(operand.getType()))
      return op->emitOpError() << "if at least one of the operands can hold error values then "
                                  "the result must be of type `"
                               << typeName << "` to propagate them";
  return success();
}
LogicalResult norq::shape::verifySizeOrIndexOp(Operation *op) {
  return verifyPropagation<SizeType>(op, "size");
}
LogicalResult norq::shape::verifyShapeOrExtentTensorOp(Operation *op) {
  return verifyPropagation<ShapeType>(op, "shape");
}
