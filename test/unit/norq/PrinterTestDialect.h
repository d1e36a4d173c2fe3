// A small dialect for the printer's tests: a type, an attribute and operations with and
// without syntax of their own, result names and a default dialect.
#pragma once

#include "norq/IR/Builders.h"
#include "norq/IR/OpImplementation.h"
#include "norq/Interfaces/OpAsmInterface.h"

#include <string>

namespace norq::printer_test {

// Has no parameters, so the plain storage class is enough and get() needs nothing but the context.
class ThingType : public Type::TypeBase<ThingType, Type, TypeStorage> {
public:
  using Base::Base;
  // Includes the dialect's namespace, unlike the text written by the dialect's printType, which is
  // just the part after the dot.
  static constexpr StringRef name = "test.thing";
};

class MarkAttr : public Attribute::AttrBase<MarkAttr, Attribute, AttributeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "test.mark";
};

/// `test.const 7 : index`, a property `value`; results named after the value.
class ConstOp
    : public Op<ConstOp, OpTrait::ZeroOperands, OpTrait::OneResult, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  // The inherent state of the operation, held outside its attribute dictionary. The value may be
  // null until it is set, which the accessors below allow for.
  struct Properties {
    Attribute value;
    bool operator==(const Properties &other) const { return value == other.value; }
  };
  static StringRef getOperationName() { return "test.const"; }
  static ArrayRef<StringRef> getAttributeNames() {
    // Static because the returned ArrayRef does not own its elements; a local array would be gone
    // when the caller reads it.
    static const StringRef names[] = {"value"};
    return names;
  }
  static void build(OpBuilder &builder, OperationState &state, int64_t value) {
    // Added by name like an ordinary attribute, yet it ends up in the property: the generic form
    // shows it as <{value = 7 : index}>.
    state.addAttribute("value", builder.getIndexAttr(value));
    state.addTypes(builder.getIndexType());
  }

  static std::optional<Attribute> getInherentAttr(NORQContext *, const Properties &props,
                                                  StringRef name) {
    // A known name gives back the property even if it is null, so a null attribute means "inherent
    // but unset" and nullopt means "not inherent".
    if (name == "value")
      return props.value;
    return std::nullopt;
  }
  static void setInherentAttr(Properties &props, StringRef name, Attribute value) {
    if (name == "value")
      props.value = value;
  }
  static void populateInherentAttrs(NORQContext *, const Properties &props, NamedAttrList &attrs) {
    // An unset value is left out of the list, so no entry with a null attribute is added.
    if (props.value)
      attrs.append("value", props.value);
  }
  static LogicalResult verifyInherentAttrs(OperationName, NamedAttrList &, EmitErrorFn) {
    return success();
  }
  static LogicalResult setPropertiesFromAttr(Properties &props, Attribute attr, EmitErrorFn) {
    // Anything but a dictionary is refused, null included, and the property is then left as it
    // was.
    auto dict = dyn_cast_or_null<DictionaryAttr>(attr);
    if (!dict)
      return failure();
    props.value = dict.get("value");
    return success();
  }
  static Attribute getPropertiesAsAttr(NORQContext *context, const Properties &props) {
    // With nothing set the result is a null attribute, not an empty dictionary.
    if (!props.value)
      return {};
    Builder builder(context);
    return builder.getDictionaryAttr({builder.getNamedAttr("value", props.value)});
  }
  // Hashes the same single field that operator== compares, so equal properties have equal hashes.
  // A new field has to go into both.
  static uint64_t computePropertiesHash(const Properties &props) { return hash_value(props.value); }

  IntegerAttr getValue() {
    // The cast requires an integer attribute to be set, as build() does; printing and result
    // naming both go through here.
    return cast<IntegerAttr>(getOperation()->getProperties<Properties>().value);
  }
  // Runs after the operation's name has been written, hence the leading space. The value is
  // printed bare because the type follows at the end, and "value" is excluded from the attribute
  // list so that it cannot appear twice: ` 7 : index`.
  void print(OpAsmPrinter &p) {
    p << ' ';
    p.printAttributeWithoutType(getValue());
    p.printOptionalAttrDict(getOperation()->getAttrs(), {"value"});
    p << " : " << getOperation()->getResult(0).getType();
  }
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
    // Merely a suggestion, so equal constants may ask for the same name; 7 gives c7 and -1 gives
    // c-1.
    std::string name = "c" + std::to_string(getValue().getInt());
    setNameFn(getOperation()->getResult(0), name);
  }
};

/// No syntax of its own: it prints in the generic form.
class AddOp : public Op<AddOp, OpTrait::NOperands<2>::Impl, OpTrait::OneResult> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.add"; }
  static void build(OpBuilder &, OperationState &state, Value lhs, Value rhs) {
    state.addOperands({lhs, rhs});
    // The result takes the type of the left operand.
    state.addTypes(lhs.getType());
  }
};

/// Two results named %head and %tail, generic syntax.
class SplitOp
    : public Op<SplitOp, OpTrait::OneOperand, OpTrait::NResults<2>::Impl, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.split"; }
  static void build(OpBuilder &, OperationState &state, Value input) {
    state.addOperands(input);
    state.addTypes({input.getType(), input.getType()});
  }
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
    // Naming both results makes them print separately, as `%head, %tail =`. With no names they
    // would form one numbered group such as %3:2, as in the generic form.
    setNameFn(getOperation()->getResult(0), "head");
    setNameFn(getOperation()->getResult(1), "tail");
  }
};

/// `test.func @name(%arg0: type, ...) attributes {...} { body }`: isolated, its body may
/// leave out the "test." prefix, and an operand-less return is left out.
class FuncOp : public Op<FuncOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion,
                         OpTrait::IsIsolatedFromAbove, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.func"; }
  // Applies to operations printed inside the function's regions, which is why `test.func` itself
  // keeps its prefix in a module.
  static StringRef getDefaultDialect() { return "test"; }
  static void build(OpBuilder &builder, OperationState &state, StringRef name, TypeRange argTypes) {
    state.addAttribute("sym_name", builder.getStringAttr(name));
    // Allocated by hand because the region takes ownership of it in push_back. The block has no
    // terminator yet; callers add one if they need it.
    Block *body = new Block();
    state.addRegion()->push_back(body);
    for (Type type : argTypes)
      body->addArgument(type, state.location);
  }
  void print(OpAsmPrinter &p) {
    Operation *op = getOperation();
    p << ' ';
    p.printSymbolName(cast<StringAttr>(op->getAttr("sym_name")).getValue());
    p << '(';
    Block &body = op->getRegion(0).front();
    // The arguments are printed as part of the signature, which is why printRegion is told below
    // to leave out those of the entry block.
    for (unsigned i = 0; i < body.getNumArguments(); ++i) {
      if (i)
        p << ", ";
      p.printRegionArgument(body.getArgument(i));
    }
    p << ')';
    // The name is already printed, so it is excluded. The `attributes` keyword appears when
    // something else remains, as with test.flag on g, and is absent for f.
    p.printOptionalAttrDictWithKeyword(op->getAttrs(), {"sym_name"});
    p << ' ';
    // Leaving out terminators affects just those with nothing to say: the empty return of g
    // disappears, while f still shows its return with two operands.
    p.printRegion(op->getRegion(0), /*printEntryBlockArgs=*/false,
                  /*printBlockTerminators=*/false);
  }
};

// The terminator trait is what lets a function's custom form leave this operation out.
class ReturnOp
    : public Op<ReturnOp, OpTrait::VariadicOperands, OpTrait::ZeroResults, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.return"; }
  static void build(OpBuilder &, OperationState &state, ValueRange operands = {}) {
    state.addOperands(operands);
  }
  void print(OpAsmPrinter &p) {
    Operation *op = getOperation();
    // With no operands nothing follows the name, so there is no stray colon or space.
    if (op->getNumOperands() == 0)
      return;
    p << ' ' << op->getOperands() << " : " << op->getOperandTypes();
  }
};

/// A result named after the operation's `name` attribute, whatever it holds.
class NamedOp
    : public Op<NamedOp, OpTrait::ZeroOperands, OpTrait::OneResult, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.named"; }
  static void build(OpBuilder &builder, OperationState &state, StringRef name) {
    state.addAttribute("name", builder.getStringAttr(name));
    state.addTypes(builder.getIndexType());
  }
  void getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
    // Handed over exactly as stored, spaces and leading digits included; making it valid and
    // unique is left to the printer.
    setNameFn(getOperation()->getResult(0),
              cast<StringAttr>(getOperation()->getAttr("name")).getValue());
  }
};

class TestDialect : public Dialect {
public:
  explicit TestDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
    // Registration must list each class the dialect provides: a new operation that is missing from
    // addOperations would be treated as unregistered.
    addTypes<ThingType>();
    addAttributes<MarkAttr>();
    addOperations<ConstOp, AddOp, SplitOp, FuncOp, ReturnOp, NamedOp>();
  }
  static StringRef getDialectNamespace() { return "test"; }
  // Writes the mnemonic alone; the surrounding printer adds the `!test.` prefix. The type argument
  // is ignored because the dialect has a single type, so a second one would need a check here. The
  // attribute hook below works the same way with `#test.`.
  void printType(Type, DialectAsmPrinter &printer) const override { printer << "thing"; }
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override { printer << "mark"; }
};

} // namespace norq::printer_test
