// Construction and queries of the built-in types.
#include "norq/IR/BuiltinTypes.h"
#include "IR/BuiltinCache.h"
#include "norq/IR/OperationSupport.h"

using namespace norq;

// Builds and queries the built-in types, which are uniqued per context so that equal types share
// one handle. Signless integers of up to 64 bits and index are first looked for in the context's
// BuiltinCache, and the uniquer is asked when the cache has no entry. Tensors, memrefs and vectors
// pass the same key fields (shape, element type, encoding and a ranked flag), so ShapedType can
// answer for them together. Element counts are optional: nullopt means unranked, dynamic or too
// large for int64_t, and building dense attributes depends on that.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::IndexType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::NoneType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::TokenType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::IntegerType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FloatType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::RankedTensorType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::UnrankedTensorType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::MemRefType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::VectorType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::FunctionType)

bool Type::isInteger() const { return zeth::isa<IntegerType>(*this); }
bool Type::isInteger(unsigned width) const {
  auto integer = zeth::dyn_cast<IntegerType>(*this);
  return integer && integer.getWidth() == width;
}
bool Type::isSignlessInteger() const {
  auto integer = zeth::dyn_cast<IntegerType>(*this);
  return integer && integer.isSignless();
}
// Signed and unsigned integers of the same width do not match.
bool Type::isSignlessInteger(unsigned width) const {
  auto integer = zeth::dyn_cast<IntegerType>(*this);
  return integer && integer.isSignless() && integer.getWidth() == width;
}
// Index is a type of its own and not an IntegerType, so it needs a separate test.
bool Type::isIntOrIndex() const { return isIndex() || isInteger(); }
static bool isFloatKind(Type type, FloatType::Kind kind) {
  auto f = zeth::dyn_cast<FloatType>(type);
  return f && f.getKind() == kind;
}
bool Type::isF16() const { return isFloatKind(*this, FloatType::F16); }
bool Type::isBF16() const { return isFloatKind(*this, FloatType::BF16); }
bool Type::isF32() const { return isFloatKind(*this, FloatType::F32); }
bool Type::isF64() const { return isFloatKind(*this, FloatType::F64); }

IntegerType IntegerType::get(NORQContext *context, unsigned width, SignednessSemantics signedness) {
  assert(width >= 1 && width <= kMaxWidth && "integer width out of range");
  // The width test also keeps the array access in bounds. i32 reads slot 32, while si32 goes to
  // the uniquer, as does any width whose slot is still null.
  if (signedness == Signless && width <= detail::BuiltinCache::kMaxCachedWidth)
    if (const void *cached = detail::getBuiltinCache(context).signlessIntegers[width])
      return IntegerType(static_cast<const detail::IntegerTypeStorage *>(cached));
  return Base::get(context, width, signedness);
}
IndexType IndexType::get(NORQContext *context) {
  if (const void *cached = detail::getBuiltinCache(context).index)
    return IndexType(static_cast<const TypeStorage *>(cached));
  return Base::get(context);
}
unsigned IntegerType::getWidth() const { return getImpl()->width; }
IntegerType::SignednessSemantics IntegerType::getSignedness() const {
  return getImpl()->signedness;
}

FloatType FloatType::get(NORQContext *context, Kind kind) {
  return Base::get(context, unsigned(kind));
}
FloatType::Kind FloatType::getKind() const { return getImpl()->kind; }
unsigned FloatType::getWidth() const {
  // The four kinds return from the switch; the 0 after it is left for a value outside them.
  switch (getKind()) {
  case F16:
  case BF16:
    return 16;
  case F32:
    return 32;
  case F64:
    return 64;
  }
  return 0;
}

// A new shaped type has to be listed here and, to keep its kind when cloned, also handled in
// cloneWith.
bool ShapedType::classof(Type type) {
  return zeth::isa<RankedTensorType, UnrankedTensorType, MemRefType, VectorType>(type);
}
int64_t ShapedType::getNumDynamicDims() const {
  return zeth::count_if(getShape(), [](int64_t d) { return isDynamic(d); });
}
// The rank is tested because an unranked tensor stores an empty shape, which has no dynamic
// extents either.
bool ShapedType::hasStaticShape() const { return hasRank() && getNumDynamicDims() == 0; }
/// The product of `shape`'s extents, leaving out dynamic ones when `skipDynamic`; nullopt when
/// it does not fit in int64_t. A zero extent makes any product zero.
static std::optional<int64_t> multiplyExtents(ArrayRef<int64_t> shape, bool skipDynamic) {
  // Zeros are sought first, because larger extents ahead of one could overflow: 2^40 x 2^40 x 0 is
  // 0, not nullopt.
  for (int64_t extent : shape)
    if (extent == 0)
      return 0;
  // An empty shape leaves this at 1, since a rank-0 value has one element.
  int64_t product = 1;
  for (int64_t extent : shape) {
    if (skipDynamic && ShapedType::isDynamic(extent))
      continue;
    if (__builtin_mul_overflow(product, extent, &product))
      return std::nullopt;
  }
  return product;
}
// A negative extent makes the count unknown even beside a zero, so it is tested before
// multiplyExtents, which would answer 0.
std::optional<int64_t> ShapedType::getNumElements(ArrayRef<int64_t> shape) {
  for (int64_t extent : shape)
    if (extent < 0)
      return std::nullopt;
  return multiplyExtents(shape, /*skipDynamic=*/false);
}
std::optional<int64_t> ShapedType::getNumElements() const {
  // Without this test the empty shape of an unranked tensor would count as one element.
  if (!hasRank())
    return std::nullopt;
  return getNumElements(getShape());
}
// Tells whether the known extents alone fit: a dynamic extent with 4 passes, one with 2^32 x 2^32
// does not, as 2^64 exceeds int64_t.
bool ShapedType::hasCountableExtents(ArrayRef<int64_t> shape) {
  return multiplyExtents(shape, /*skipDynamic=*/true).has_value();
}
std::string ShapedType::getUncountableMessage(Type type) {
  std::string text;
  raw_string_ostream os(text);
  os << "the number of elements of " << type << " does not fit in int64_t";
  return os.str();
}
// Replaces the element type and, if one is given, the shape, keeping the kind of type. An unranked
// tensor stays unranked without a new shape and becomes a ranked tensor with one.
ShapedType ShapedType::cloneWith(std::optional<ArrayRef<int64_t>> shape, Type elementType) const {
  if (zeth::isa<MemRefType>(*this))
    return MemRefType::get(shape ? *shape : getShape(), elementType);
  if (zeth::isa<VectorType>(*this))
    return VectorType::get(shape ? *shape : getShape(), elementType);
  if (!shape && !hasRank())
    return UnrankedTensorType::get(elementType);
  // Stays null when the source is unranked, as there is no encoding to carry over.
  Attribute encoding;
  if (auto ranked = zeth::dyn_cast<RankedTensorType>(*this))
    encoding = ranked.getEncoding();
  return RankedTensorType::get(shape ? *shape : getShape(), elementType, encoding);
}

RankedTensorType RankedTensorType::get(ArrayRef<int64_t> shape, Type elementType,
                                       Attribute encoding) {
  return Base::get(elementType.getContext(), shape, elementType, encoding, true);
}
Attribute RankedTensorType::getEncoding() const { return getImpl()->encoding; }

UnrankedTensorType UnrankedTensorType::get(Type elementType) {
  // The empty shape is a filler; the final false tells this from a rank-0 tensor, whose shape is
  // empty too.
  return Base::get(elementType.getContext(), ArrayRef<int64_t>(), elementType, Attribute(), false);
}
MemRefType MemRefType::get(ArrayRef<int64_t> shape, Type elementType) {
  return Base::get(elementType.getContext(), shape, elementType, Attribute(), true);
}
VectorType VectorType::get(ArrayRef<int64_t> shape, Type elementType) {
  return Base::get(elementType.getContext(), shape, elementType, Attribute(), true);
}

FunctionType FunctionType::get(NORQContext *context, TypeRange inputs, TypeRange results) {
  // The key needs contiguous arrays of types, so both ranges are copied out first. These copies
  // end with the call, and the storage must not refer to them.
  SmallVector<Type, 8> in(inputs.begin(), inputs.end());
  SmallVector<Type, 4> out(results.begin(), results.end());
  return Base::get(context, ArrayRef<Type>(in), ArrayRef<Type>(out));
}
unsigned FunctionType::getNumInputs() const { return unsigned(getImpl()->inputs.size()); }
unsigned FunctionType::getNumResults() const { return unsigned(getImpl()->results.size()); }
ArrayRef<Type> FunctionType::getInputs() const { return getImpl()->inputs; }
ArrayRef<Type> FunctionType::getResults() const { return getImpl()->results; }
FunctionType FunctionType::clone(TypeRange inputs, TypeRange results) const {
  return get(getContext(), inputs, results);
}
