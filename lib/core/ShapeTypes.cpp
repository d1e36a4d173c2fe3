// The dialect's types: construction, extent tensors, and their textual syntax.
#include "norq/IR/OpImplementation.h"
#include "shape/ShapeDialect.h"

using namespace norq;
using namespace norq::shape;

// Gives the dialect's four types their identities, builds and recognises extent tensors, and reads
// and writes the types as bare mnemonics. Parsing and printing share the mnemonic constants, so
// printed text reads back. A further type needs a branch in both and an entry in the completion
// list.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::ShapeType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::SizeType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::ValueShapeType)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::shape::WitnessType)

RankedTensorType norq::shape::getExtentTensorType(NORQContext *context, int64_t extent) {
  return RankedTensorType::get({extent}, IndexType::get(context));
}

// A null type gives false. The extent may be static or dynamic: tensor<3xindex> and
// tensor<?xindex> pass, tensor<2x3xindex> and tensor<3xi64> do not.
bool norq::shape::isExtentTensorType(Type type) {
  auto ranked = dyn_cast_or_null<RankedTensorType>(type);
  return ranked && ranked.getRank() == 1 && ranked.getElementType().isIndex();
}

Type ShapeDialect::parseType(DialectAsmParser &parser) const {
  static constexpr StringRef mnemonics[] = {ShapeType::mnemonic, SizeType::mnemonic,
                                            ValueShapeType::mnemonic, WitnessType::mnemonic};
  // Taken before the keyword is consumed, so that the error below points at the keyword and not
  // past it.
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  // A missing keyword is the parser's to report.
  if (parser.parseOptionalKeyword(&keyword))
    return Type();
  NORQContext *context = getContext();
  if (keyword == ShapeType::mnemonic)
    return ShapeType::get(context);
  if (keyword == SizeType::mnemonic)
    return SizeType::get(context);
  if (keyword == ValueShapeType::mnemonic)
    return ValueShapeType::get(context);
  if (keyword == WitnessType::mnemonic)
    return WitnessType::get(context);
  if (keyword.empty() && parser.isCodeCompletion())
    parser.codeCompleteExpectedTokens(mnemonics);
  parser.emitError(loc) << "unknown  type `" << keyword << "` in dialect `"
                         << getNamespace() << "`";
  return Type();
}

// A type of none of the four classes prints nothing.
void ShapeDialect::printType(Type type, DialectAsmPrinter &printer) const {
  if (isa<ShapeType>(type))
    printer << ShapeType::mnemonic;
  else if (isa<SizeType>(type))
    printer << SizeType::mnemonic;
  else if (isa<ValueShapeType>(type))
    printer << ValueShapeType::mnemonic;
  else if (isa<WitnessType>(type))
    printer << WitnessType::mnemonic;
}
