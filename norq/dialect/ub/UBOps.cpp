// The "ub" dialect: `#ub.poison` and `ub.poison`.
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/OpImplementation.h"

using namespace norq;
using namespace norq::ub;

// Registers the poison attribute and operation, and converts between their text, attribute and
// operation forms. A folded poison attribute comes back as an operation through
// materializeConstant, which goes through create to build. The value is stored by both build and
// parse, yet getValue also copes with a record that has none, and the verifier accepts that case.
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ub::UBDialect)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ub::PoisonAttr)
NORQ_DEFINE_EXPLICIT_TYPE_ID(norq::ub::PoisonOp)

static constexpr StringRef kPoisonKeyword = "poison";

UBDialect::UBDialect(NORQContext *context)
    : Dialect(getDialectNamespace(), context, TypeID::get<UBDialect>()) {
  addAttributes<PoisonAttr>();
  addOperations<PoisonOp>();
}

// The keyword is shared with printAttribute, so both directions change together. Failure is a null
// attribute; for an unknown keyword the error is placed at its start, which is why the location is
// taken first.
Attribute UBDialect::parseAttribute(DialectAsmParser &parser, Type) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return {};
  if (keyword != kPoisonKeyword) {
    (void)(parser.emitError(loc, "unknown attribute '") << keyword << "' in dialect 'ub'");
    return {};
  }
  return PoisonAttr::get(getContext());
}

void UBDialect::printAttribute(Attribute attr, DialectAsmPrinter &printer) const {
  if (isa<PoisonAttr>(attr))
    printer << kPoisonKeyword;
}

Operation *UBDialect::materializeConstant(OpBuilder &builder, Attribute value, Type type,
                                          Location loc) {
  // The value may be null or of another kind; both give a null operation, which tells the caller
  // that nothing was created.
  auto poison = dyn_cast_or_null<PoisonAttrInterface>(value);
  if (!poison)
    return nullptr;
  return PoisonOp::create(builder, loc, type, poison).getOperation();
}

// ----- ub.poison -----------------------------------------------------------------------------

static constexpr StringRef kValueName = "value";

void PoisonOp::build(OpBuilder &builder, OperationState &state, Type type,
                     PoisonAttrInterface value) {
  // A null value is replaced here, so operations built this way always store an attribute.
  state.addAttribute(kValueName,
                     value ? Attribute(value) : Attribute(PoisonAttr::get(builder.getContext())));
  state.addTypes(type);
}

PoisonOp PoisonOp::create(OpBuilder &builder, Location location, Type type,
                          PoisonAttrInterface value) {
  return builder.create<PoisonOp>(location, type, value);
}

PoisonAttrInterface PoisonOp::getValue() const {
  // Slot 0 is the "value" property. Folding returns this result, so the fallback below keeps it
  // from ever being null.
  if (auto value = dyn_cast_or_null<PoisonAttrInterface>(getPropertyAttr(0)))
    return value;
  return PoisonAttr::get(getContext());
}

LogicalResult PoisonOp::verifyInvariantsImpl() {
  Attribute value = getPropertyAttr(0);
  // A missing value is valid because getValue supplies the plain poison; only a present attribute
  // of another kind is an error.
  if (value && !isa<PoisonAttrInterface>(value))
    return emitOpError("attribute 'value' failed to satisfy constraint: a poison attribute, but "
                       "got ")
           << value;
  return success();
}

ParseResult PoisonOp::parse(OpAsmParser &parser, OperationState &state) {
  // The form always gives the value (the plain poison when it writes none).
  if (parser.parseOptionalAttrDict(state, {kValueName}))
    return failure();
  Attribute value = PoisonAttr::get(parser.getContext());
  // The angle brackets are optional: without them the default set above is kept, and with them
  // parseAttribute overwrites it, so the kind has to be checked again.
  if (succeeded(parser.parseOptionalLess())) {
    SMLoc valueLoc = parser.getCurrentLocation();
    if (parser.parseAttribute(value) || parser.parseGreater())
      return failure();
    if (!isa<PoisonAttrInterface>(value))
      return parser.emitError(valueLoc, "expected a poison attribute");
  }
  Type type;
  if (parser.parseColonType(type))
    return failure();
  state.addAttribute(kValueName, value);
  state.addTypes(type);
  return success();
}

void PoisonOp::print(OpAsmPrinter &printer) {
  Operation *op = getOperation();
  // The value is held back from the dictionary because it has its own place in the syntax. Plain
  // poison is not printed at all, as parse restores it.
  printer.printOptionalAttrDict(op->getAttrs(), {kValueName});
  PoisonAttrInterface value = getValue();
  if (!isa<PoisonAttr>(value))
    printer << " <" << Attribute(value) << ">";
  printer << " : " << op->getResult(0).getType();
}
