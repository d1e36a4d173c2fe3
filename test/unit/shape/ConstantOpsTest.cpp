// The constant operations through their programming interface: builders and create
// functions, properties and their conversions, bytecode records, verification, the adaptor,
// folding, type inference, constant materialization and the TensorCastConstShape pattern.
#include "BytecodeLists.h"
#include "ShapeTestFixture.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/PatternMatch.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ShapeTestFixture;

namespace {

// Both the constant tests and, through TensorCastConstShapeTest, the pattern tests run on this
// fixture. What it adds to ShapeTestFixture is one more loaded dialect.
class ConstantOps : public ShapeTestFixture {
protected:
  // Loads the dialect before a test body runs: the materialization table builds a ub::PoisonAttr
  // and expects "ub.poison" operations, and both need their dialect in the context.
  ConstantOps() { context.getOrLoadDialect<ub::UBDialect>(); }
};

TEST_F(ConstantOps, BuildersFillTheRecordAndTheResultType) {
  auto shape = ConstShapeOp::create(builder, loc, ShapeType::get(&context), extents({1, 2}));
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape.getShape(), extents({1, 2}));
  EXPECT_TRUE(isa<ShapeType>(shape.getType()));
  // The inferring builder gives the extent tensor of as many extents as there are.
  EXPECT_EQ(ConstShapeOp::create(builder, loc, extents({1, 2, 3})).getType(), extentTensor(3));

  // getSExtValue reads the top bit as a sign, so the stored 64-bit pattern of all ones comes back
  // as -1. A zero-extending read would give 18446744073709551615 instead.
  EXPECT_EQ(ConstSizeOp::create(builder, loc, int64_t(-1)).getValue().getSExtValue(), -1);
  auto size = ConstSizeOp::create(builder, loc, SizeType::get(&context), APInt(64, 5));
  EXPECT_EQ(size.getValueAttr(), builder.getIndexAttr(5));
  // The setter takes a plain integer and wraps it in a new index attribute. Attributes are uniqued
  // in their context, so the comparison below holds only if the stored attribute has both the
  // value 9 and the index type.
  size.setValue(APInt(64, 9));
  EXPECT_EQ(size.getValueAttr(), builder.getIndexAttr(9));

  // This builder carries a location of its own, so the create call below takes none. The check on
  // getLoc shows that the carried location reaches the operation.
  ImplicitLocOpBuilder implicit(fileLoc(3), builder);
  auto witness = ConstWitnessOp::create(implicit, false);
  EXPECT_FALSE(witness.getPassing());
  EXPECT_EQ(witness->getLoc(), fileLoc(3));
  EXPECT_TRUE(isa<WitnessType>(witness.getType()));
  witness.setPassing(true);
  EXPECT_EQ(witness.getPassingAttr(), builder.getBoolAttr(true));
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

TEST_F(ConstantOps, GenericBuildersConvertAttributesOrUseTheRecord) {
  NamedAttribute value = builder.getNamedAttr("value", builder.getIndexAttr(4));
  NamedAttribute note = builder.getNamedAttr("note", builder.getUnitAttr());
  // The list mixes a property with a foreign name. Creation splits it: `value` lands in the
  // properties record, while `note` stays in the discardable dictionary, and the two checks below
  // look in one place each.
  auto size = ConstSizeOp::create(builder, loc, TypeRange{SizeType::get(&context)}, ValueRange{},
                                  ArrayRef<NamedAttribute>{value, note});
  EXPECT_EQ(size.getValueAttr(), builder.getIndexAttr(4));
  EXPECT_TRUE(size->getDiscardableAttr("note"));

  // Names that are no properties convert, and stay attributes.
  OperationState state(loc, ConstSizeOp::getOperationName());
  // The state is examined before an operation is made from it, to see the builder's own effect. A
  // non-empty list is enough to start the conversion, so the record is allocated even though
  // nothing in the list fills it; its `value` stays null and no failure is raised for that.
  ConstSizeOp::build(builder, state, TypeRange{}, ValueRange{}, ArrayRef<NamedAttribute>{note});
  ASSERT_TRUE(state.getRawProperties());
  EXPECT_FALSE(state.getRawProperties().as<ConstSizeOp::Properties>()->value);
  EXPECT_EQ(state.attributes.size(), 1u);
  // An empty list leaves the record alone.
  OperationState empty(loc, ConstSizeOp::getOperationName());
  ConstSizeOp::build(builder, empty, TypeRange{}, ValueRange{}, ArrayRef<NamedAttribute>{});
  EXPECT_FALSE(empty.getRawProperties());

  ConstWitnessOp::Properties properties;
  properties.passing = builder.getBoolAttr(true);
  // Here the record is handed over ready made and no result type is given. The builder has to work
  // the type out itself, which is why the result is checked to be a WitnessType.
  auto witness =
      ConstWitnessOp::create(builder, loc, ValueRange{}, properties, ArrayRef<NamedAttribute>{});
  EXPECT_TRUE(witness.getPassing());
  EXPECT_TRUE(isa<WitnessType>(witness.getType()));
}

TEST_F(ConstantOps, CreateOfAnUnregisteredNameGivesANullClassValue) {
  // A fresh context is needed because the fixture's already has the shape dialect loaded, which
  // would make the name a registered one. It is declared before the module since locals are
  // destroyed in reverse order, and the module must go before the context that owns its types and
  // attributes.
  NORQContext bare;
  bare.allowUnregisteredDialects();
  OpBuilder other(&bare);
  OwningOpRef<ModuleOp> otherModule = ModuleOp::create(other.getUnknownLoc());
  other.setInsertionPointToEnd(otherModule->getBody());
  Builder attrs(&bare);
  // The result is given the builtin index type, because a type of the shape dialect cannot be had
  // in a context where that dialect is not loaded.
  auto created = ConstSizeOp::create(other, other.getUnknownLoc(), attrs.getIndexType(),
                                     attrs.getIndexAttr(1));
  // A null class value does not mean that nothing happened. The operation was created and inserted
  // under its name, but it is unregistered and so does not cast to ConstSizeOp; the block still
  // holds it, as the next two checks show.
  EXPECT_FALSE(created);
  ASSERT_EQ(otherModule->getBody()->getOperations().size(), 1u);
  EXPECT_EQ(otherModule->getBody()->front().getName().getStringRef(), "shape.const_size");
}

TEST_F(ConstantOps, InvariantsReportTheFirstViolation) {
  struct Case {
    const char *text;
    const char *message;
  };
  // Most rows break more than one rule, which is what fixes the order of the checks. The first
  // three all declare an index result: with no value the absence is reported, with an i64 value
  // the attribute constraint is, and only with a proper index value does the complaint about the
  // result type come through. The last row has a good property and a legal kind of type, so it
  // fails later, when the inferred tensor<2xindex> is compared with the declared one.
  const Case cases[] = {
      // The property comes before the result type.
      {"\"shape.const_size\"() : () -> index", "'shape.const_size' op requires attribute 'value'"},
      {"\"shape.const_size\"() <{value = 3}> : () -> index",
       "'shape.const_size' op attribute 'value' failed to satisfy constraint: index attribute"},
      {"\"shape.const_size\"() <{value = 3 : index}> : () -> index",
       "'shape.const_size' op result #0 must be , but got index"},
      {"\"shape.const_witness\"() <{passing = true}> : () -> index",
       "'shape.const_witness' op result #0 must be , but got index"},
      {"\"shape.const_shape\"() <{shape = dense<[1]> : tensor<1xi64>}> : () -> index",
       "'shape.const_shape' op attribute 'shape' failed to satisfy constraint: index elements "
       "attribute"},
      {"shape.const_shape [1, 2] : tensor<?xindex>",
       "'shape.const_shape' op inferred type(s) tensor<2xindex> are incompatible with return "
       "type(s) of operation tensor<?xindex>"},
  };
  for (const Case &c : cases) {
    // The parse result is dropped on purpose: parsing also verifies what it has built, and the
    // diagnostic is what the row is about. The source text is added to a failed expectation
    // because the loop gives no other hint of the row.
    std::string message = firstMessage([&] { (void)parseSourceString(c.text, &context); });
    EXPECT_EQ(message, c.message) << c.text;
  }
  // The accepted forms show the limits of the checks. A !shape.shape result goes with a constant
  // of any length, a tensor result must have exactly as many extents as the constant, and an
  // extent of -1 passes, so its sign is not verified.
  for (const char *valid :
       {"shape.const_shape [] : tensor<0xindex>", "shape.const_shape [] : !shape.shape",
        "shape.const_shape [1, 2, 3] : !shape.shape", "shape.const_shape [-1] : tensor<1xindex>"})
    EXPECT_TRUE(parseSourceString(valid, &context)) << valid;
}

// The custom printers rely on what verification guarantees: an operation that does not
// verify (here, one without its value) prints in the generic form, quietly, without crashing.
TEST_F(ConstantOps, OperationsThatDoNotVerifyPrintGenerically) {
  // The state is filled by hand instead of through a class builder, which leaves the `value`
  // property null while the result type is right. The missing property is then the one thing that
  // can make verification fail.
  OperationState state(loc, ConstSizeOp::getOperationName());
  state.addTypes(SizeType::get(&context));
  Operation *op = builder.create(state);
  // Capturing starts after the creation and before the print, so that whatever it holds comes from
  // printing. Printing has to find out whether the operation verifies, and the diagnostics of that
  // attempt must not reach the user.
  CapturedDiagnostics captured(&context);
  std::string text;
  raw_string_ostream os(text);
  op->print(os);
  EXPECT_EQ(text, "%0 = \"shape.const_size\"() : () -> !shape.size");
  EXPECT_TRUE(captured.get().empty());
  op->erase();

  auto size = ConstSizeOp::create(builder, loc, int64_t(7));
  // The stream appends to this same string, so clearing the string is enough to use the stream
  // again for the second print.
  text.clear();
  size->print(os);
  // The valid operation gets the short form, and its result is named after its value: 7 gives %c7,
  // where the generic print above had the plain number %0.
  EXPECT_EQ(text, "%c7 = shape.const_size 7");
}

TEST_F(ConstantOps, AdaptorVerifiesPropertiesAtALocation) {
  // Verifies a record that belongs to no operation, and returns the message while checking success
  // inside. The result and the message are thus tested together, so a failure without a report, or
  // a report with a success, would be noticed.
  auto verifyShape = [&](DenseIntElementsAttr shape) {
    ConstShapeOp::Properties properties;
    properties.shape = shape;
    return firstMessage([&] {
      // The expected outcome is computed from the input. The null test must stay on the left of
      // the &&, because the first caller passes a null attribute, on which getElementType cannot
      // be called.
      EXPECT_EQ(
          succeeded(ConstShapeOpAdaptor(ValueRange{}, DictionaryAttr(), properties).verify(loc)),
          bool(shape) && shape.getElementType().isIndex());
    });
  };
  EXPECT_EQ(verifyShape({}), "'shape.const_shape' op requires attribute 'shape'");
  EXPECT_EQ(verifyShape(builder.getI64TensorAttr({1})),
            "'shape.const_shape' op attribute 'shape' failed to satisfy constraint: index "
            "elements attribute");
  EXPECT_EQ(verifyShape(extents({1})), "");

  ConstSizeOp::Properties size;
  size.value = builder.getI64IntegerAttr(1);
  EXPECT_EQ(
      firstMessage(
          [&] { (void)ConstSizeOpAdaptor(ValueRange{}, DictionaryAttr(), size).verify(loc); }),
      "'shape.const_size' op attribute 'value' failed to satisfy constraint: index attribute");
  EXPECT_EQ(firstMessage([&] {
              (void)ConstWitnessOpAdaptor(ValueRange{}, DictionaryAttr(),
                                          ConstWitnessOp::Properties())
                  .verify(loc);
            }),
            "'shape.const_witness' op requires attribute 'passing'");

  // An adaptor made from parts knows the operation's name only with a dictionary.
  EXPECT_FALSE(ConstSizeOpAdaptor(ValueRange{}, DictionaryAttr(), size).getOperationNameIfKnown());
  // An empty dictionary suffices: its entries do not matter, but it leads to the context that an
  // OperationName needs. The adaptor above has a null dictionary and therefore no way to the
  // context.
  ConstSizeOpAdaptor named(ValueRange{}, builder.getDictionaryAttr({}), PropertyRef(&size));
  ASSERT_TRUE(named.getOperationNameIfKnown());
  EXPECT_EQ(named.getOperationNameIfKnown()->getStringRef(), "shape.const_size");
  // The accessor returns the record's attribute without judging it. This is still the i64 value
  // that verify refused above.
  EXPECT_EQ(named.getValueAttr(), size.value);
}

TEST_F(ConstantOps, PropertyConversionsAndTheirMessages) {
  using Properties = ConstShapeOp::Properties;
  // Runs one of the two conversions and returns its message. The strict one is used when `parsed`
  // is set. The record is passed by reference, so callers can look at what was stored even after a
  // failure.
  auto convert = [&](Attribute attr, bool parsed, Properties &properties) {
    return firstMessage([&] {
      auto emitError = [&] { return norq::emitError(loc); };
      if (parsed)
        (void)ConstShapeOp::setPropertiesFromParsedAttr(properties, attr, emitError);
      else
        (void)ConstShapeOp::setPropertiesFromAttr(properties, attr, emitError);
    });
  };
  DictionaryAttr none = builder.getDictionaryAttr({});
  DictionaryAttr wrong =
      builder.getDictionaryAttr({builder.getNamedAttr("shape", builder.getStringAttr("x"))});
  // The extra keys are given as "zz" before "aa", but a dictionary attribute keeps its entries
  // sorted by name. The strict conversion therefore meets "aa" first and names that one in its
  // message.
  DictionaryAttr extra = builder.getDictionaryAttr({builder.getNamedAttr("shape", extents({1})),
                                                    builder.getNamedAttr("zz", none),
                                                    builder.getNamedAttr("aa", none)});
  // These two failures read the same in both conversions. A fresh record in each round keeps one
  // conversion from seeing what the other stored.
  for (bool parsed : {false, true}) {
    Properties properties;
    EXPECT_EQ(convert(builder.getUnitAttr(), parsed, properties),
              "expected DictionaryAttr to set properties");
    EXPECT_EQ(convert(wrong, parsed, properties),
              "Invalid attribute `shape` in property conversion: \"x\"");
  }
  Properties properties;
  // The two conversions part here. The lenient one takes an absent key and, further down, unknown
  // keys without a word; the strict one reports both.
  EXPECT_EQ(convert(none, false, properties), ""); // verification reports the absence
  EXPECT_EQ(convert(none, true, properties),
            "expected key entry for shape in DictionaryAttr to set Properties.");
  EXPECT_EQ(convert(extra, false, properties), "");
  EXPECT_EQ(properties.shape, extents({1}));
  Properties parsed;
  EXPECT_EQ(convert(extra, true, parsed), "unknown key 'aa' when parsing properties dictionary");
  EXPECT_EQ(parsed.shape, extents({1})); // stored before the failure

  // Back to a dictionary: null for an empty record.
  EXPECT_FALSE(ConstShapeOp::getPropertiesAsAttr(&context, Properties()));
  EXPECT_EQ(ConstShapeOp::getPropertiesAsAttr(&context, parsed),
            builder.getDictionaryAttr({builder.getNamedAttr("shape", extents({1}))}));
}

TEST_F(ConstantOps, InherentAttributeHooks) {
  ConstShapeOp::Properties properties;
  ConstShapeOp::setInherentAttr(properties, "shape", extents({2}));
  EXPECT_EQ(properties.shape, extents({2}));
  // A name that is no property is ignored: the call reports nothing, and the field keeps the value
  // from the call before.
  ConstShapeOp::setInherentAttr(properties, "other", builder.getStringAttr("x"));
  EXPECT_EQ(properties.shape, extents({2}));
  // An attribute of another class clears the field.
  ConstShapeOp::setInherentAttr(properties, "shape", builder.getStringAttr("x"));
  EXPECT_FALSE(properties.shape);
  // The returned optional has two levels. An engaged optional holding a null attribute means that
  // the name is a property that is not set, as here after the field was cleared; an empty optional
  // means that the name is no property at all, as for "value" below.
  std::optional<Attribute> present = ConstShapeOp::getInherentAttr(&context, properties, "shape");
  ASSERT_TRUE(present);
  EXPECT_FALSE(*present);
  EXPECT_FALSE(ConstShapeOp::getInherentAttr(&context, properties, "value"));

  NamedAttrList attrs;
  // A null field is left out and not added as a null entry, so the list stays empty and can take
  // the bad attribute appended next.
  ConstShapeOp::populateInherentAttrs(&context, properties, attrs);
  EXPECT_TRUE(attrs.empty());
  attrs.append("shape", builder.getI64TensorAttr({1}));
  OperationName name(ConstShapeOp::getOperationName(), &context);
  // The reporter starts the diagnostic with a prefix of its own. Finding "checking: " in front of
  // the message shows that the hook continues the diagnostic it is given and does not open
  // another.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(ConstShapeOp::verifyInherentAttrs(
                  name, attrs, [&] { return norq::emitError(loc) << "checking: "; })));
            }),
            "checking: attribute 'shape' failed to satisfy constraint: index elements attribute");
  // Without a reporter the failure alone comes back.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(ConstShapeOp::verifyInherentAttrs(name, attrs, nullptr)));
            }),
            "");
}

TEST_F(ConstantOps, EqualRecordsHashEqual) {
  ConstSizeOp::Properties a, b;
  // The two calls give the same uniqued attribute, so the records hold identical handles. That
  // makes both the equality and the equal hashes follow without looking into the attributes.
  a.value = builder.getIndexAttr(3);
  b.value = builder.getIndexAttr(3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ConstSizeOp::computePropertiesHash(a), ConstSizeOp::computePropertiesHash(b));
  // The support library's combined hash of the handles, in record order.
  EXPECT_EQ(ConstSizeOp::computePropertiesHash(a), zeth::hash_combine(Attribute(a.value)));
  b.value = builder.getIndexAttr(4);
  EXPECT_NE(a, b);
  EXPECT_NE(ConstSizeOp::computePropertiesHash(a), ConstSizeOp::computePropertiesHash(b));
}

TEST_F(ConstantOps, BytecodeRecordsRoundTripAndNameTheExpectedClass) {
  auto size = ConstSizeOp::create(builder, loc, int64_t(12));
  testing_support::AttributeListWriter writer;
  // The list writer notes which of its methods was called. The value must arrive as a required
  // attribute, since a reader expecting a required one refuses an absent entry.
  size.writeProperties(writer);
  ASSERT_EQ(writer.entries.size(), 1u);
  EXPECT_FALSE(writer.entries[0].optional);

  OperationState state(loc, ConstSizeOp::getOperationName());
  // The reader is given exactly what the writer recorded, which closes the round trip. The state
  // starts without a record, so readProperties has to allocate one before it can store the value.
  testing_support::AttributeListReader reader(&context, {writer.entries[0].attr});
  ASSERT_TRUE(succeeded(ConstSizeOp::readProperties(reader, state)));
  EXPECT_EQ(state.getRawProperties().as<ConstSizeOp::Properties>()->value,
            builder.getIndexAttr(12));

  OperationState wrongState(loc, ConstSizeOp::getOperationName());
  // The list reader hands out the string attribute without complaint, as it is not null. The
  // failure comes from the class check made on the attribute afterwards, whose message names the
  // class that was wanted and prints what came.
  testing_support::AttributeListReader wrong(&context, {builder.getStringAttr("x")});
  EXPECT_EQ(
      firstMessage([&] { EXPECT_TRUE(failed(ConstSizeOp::readProperties(wrong, wrongState))); }),
      "expected norq::IntegerAttr, but got: \"x\"");
}

TEST_F(ConstantOps, FoldsGiveTheirPropertyAndNothingWithoutIt) {
  auto shape = ConstShapeOp::create(builder, loc, extentTensor(1), extents({4}));
  auto size = ConstSizeOp::create(builder, loc, int64_t(4));
  auto witness = ConstWitnessOp::create(builder, loc, false);
  std::pair<Operation *, Attribute> cases[] = {{shape, extents({4})},
                                               {size, builder.getIndexAttr(4)},
                                               {witness, builder.getBoolAttr(false)}};
  for (auto [op, expected] : cases) {
    SmallVector<OpFoldResult, 1> results;
    // The operand list is empty because constants have no operands. The single result is an
    // attribute and not a value: it is the operation's own property.
    ASSERT_TRUE(succeeded(op->fold({}, results)));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].getAttribute(), expected);
  }
  // Clearing the property through the setter is allowed and makes the operation invalid. Folding
  // must then fail and add nothing, or a caller would receive a null attribute as a constant.
  size.setValueAttr({});
  SmallVector<OpFoldResult, 1> results;
  EXPECT_TRUE(failed(size->fold({}, results)));
  EXPECT_TRUE(results.empty());
}

TEST_F(ConstantOps, InferenceAndCompatibilityOfConstShape) {
  // The vector starts with an unrelated type to show that inference replaces the contents. If it
  // appended, there would be two types below; instead the one type is tensor<0xindex>, from the
  // empty list of extents.
  SmallVector<Type, 1> inferred{builder.getIndexType()};
  ConstShapeOp::Properties properties;
  properties.shape = extents({});
  ASSERT_TRUE(
      succeeded(ConstShapeOp::inferReturnTypes(&context, loc, ValueRange{}, DictionaryAttr(),
                                               PropertyRef(&properties), RegionRange(), inferred)));
  ASSERT_EQ(inferred.size(), 1u);
  EXPECT_EQ(inferred[0], extentTensor(0));

  Type shapeType = ShapeType::get(&context);
  struct Case {
    std::vector<Type> inferred, declared;
    bool compatible;
  };
  // Each side must have exactly one type. The pair is then compatible when the types are equal or
  // either is the shape type, so an inferred shape even goes with tensor<5xindex>. Static and
  // dynamic lengths do not match: tensor<2xindex> against tensor<?xindex> is refused. Two pairs
  // that would each match alone are refused for their number, and so are two empty lists.
  const Case cases[] = {
      {{extentTensor(2)}, {shapeType}, true},
      {{extentTensor(2)}, {extentTensor(2)}, true},
      {{extentTensor(2)}, {extentTensor(ShapedType::kDynamic)}, false},
      {{shapeType}, {extentTensor(5)}, true},
      {{extentTensor(2), extentTensor(2)}, {shapeType, shapeType}, false},
      {{}, {}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ConstShapeOp::isCompatibleReturnTypes(c.inferred, c.declared), c.compatible);
}

TEST_F(ConstantOps, ResultNamesOfSizes) {
  // Needed for the "test.use" operation in the source below, which belongs to no loaded dialect.
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> parsed =
      parseSourceString("%a = shape.const_size 7\n%b = shape.const_size -1\n"
                        "\"test.use\"(%a, %b) : (!shape.size, !shape.size) -> ()",
                        &context);
  ASSERT_TRUE(parsed);
  std::string text;
  raw_string_ostream os(text);
  parsed->getOperation()->print(os);
  // The names %a and %b of the source are gone after parsing; the printed ones are made from the
  // values, with the minus sign kept in %c-1. Substrings are searched because the print holds the
  // whole module.
  EXPECT_NE(text.find("%c7 = shape.const_size 7"), std::string::npos) << text;
  EXPECT_NE(text.find("%c-1 = shape.const_size -1"), std::string::npos) << text;
}

/// The fatal stops of the builders.
using ConstantOpsDeathTest = ConstantOps;

// Each EXPECT_DEATH runs its statement in a child process, so the stops leave this process and its
// module untouched and the later cases still run. The expected texts are regular expressions,
// hence the escaped parentheses. The final period or colon tells the two inference stops apart.
TEST_F(ConstantOpsDeathTest, BuildersStopOnWhatTheyCannotMake) {
  NamedAttribute wrong = builder.getNamedAttr("value", builder.getStringAttr("x"));
  EXPECT_DEATH(ConstSizeOp::create(builder, loc, TypeRange{SizeType::get(&context)}, ValueRange{},
                                   ArrayRef<NamedAttribute>{wrong}),
               "Property conversion failed.");
  // Without `shape` nothing can be inferred.
  EXPECT_DEATH(ConstShapeOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
  // The inferring typed builder stops through the framework's report.
  EXPECT_DEATH(ConstShapeOp::create(builder, loc, DenseIntElementsAttr()),
               "Failed to infer result type\\(s\\):");
}

// The records carry identities fixed by the library, not ones registered by name at run time:
// the explicit storage only exists for a declared identity, so this also fails to compile
// without one.
TEST(ConstantOpProperties, RecordsHaveFixedIdentities) {
  // The opaque pointer of a TypeID is the address of the storage that identifies the type.
  // Comparing it with the resolver's static member shows that the identity is that very object.
  EXPECT_EQ(TypeID::get<ConstShapeOp::Properties>().getAsOpaquePointer(),
            &norq::detail::TypeIDResolver<ConstShapeOp::Properties>::id);
  EXPECT_EQ(TypeID::get<ConstSizeOp::Properties>().getAsOpaquePointer(),
            &norq::detail::TypeIDResolver<ConstSizeOp::Properties>::id);
  EXPECT_EQ(TypeID::get<ConstWitnessOp::Properties>().getAsOpaquePointer(),
            &norq::detail::TypeIDResolver<ConstWitnessOp::Properties>::id);
}

// ----- Constant materialization -------------------------------------------------------------

TEST_F(ConstantOps, MaterializationPicksTheOperationForTheType) {
  auto *dialect = context.getLoadedDialect("shape");
  Type index = builder.getIndexType();
  constexpr int64_t D = ShapedType::kDynamic;
  Attribute poison = ub::PoisonAttr::get(&context);
  struct Case {
    Attribute value;
    Type type;
    const char *created; // null: nothing is created
  };
  // Poison is accepted for whatever type the rows ask, so its first row gives "ub.poison" although
  // an extent tensor otherwise leads to "shape.const_shape". For the rest, attribute and type must
  // fit together: the index attribute 7 gives a size for SizeType and an "arith.constant" for
  // index, but the i64 attribute 7 gives nothing for SizeType. Equal element counts are not enough
  // either: six extents in a row do not make a tensor<2x3xindex>.
  const Case cases[] = {
      {poison, extentTensor(3), "ub.poison"},
      {poison, index, "ub.poison"},
      {extents({1, 2}), ShapeType::get(&context), "shape.const_shape"},
      {extents({}), ShapeType::get(&context), "shape.const_shape"},
      {extents({1, 2, 3}), extentTensor(3), "shape.const_shape"},
      // An extent tensor must have the constant's length.
      {extents({1, 2}), extentTensor(3), nullptr},
      {extents({1, 2}), extentTensor(D), nullptr},
      // A constant of another class than the type needs gives nothing.
      {builder.getI64TensorAttr({1}), ShapeType::get(&context), nullptr},
      {builder.getIndexAttr(1), ShapeType::get(&context), nullptr},
      {builder.getIndexAttr(7), SizeType::get(&context), "shape.const_size"},
      {builder.getI64IntegerAttr(7), SizeType::get(&context), nullptr},
      {builder.getBoolAttr(true), SizeType::get(&context), nullptr},
      {builder.getBoolAttr(true), WitnessType::get(&context), "shape.const_witness"},
      {builder.getIndexAttr(1), WitnessType::get(&context), nullptr},
      // The rest is the "arith" dialect's.
      {builder.getIndexAttr(7), index, "arith.constant"},
      {builder.getBoolAttr(true), builder.getI1Type(), "arith.constant"},
      {builder.getI64TensorAttr({1, 2, 3}), RankedTensorType::get({3}, builder.getI64Type()),
       "arith.constant"},
      {extents({1, 2, 3, 4, 5, 6}), RankedTensorType::get({2, 3}, index), nullptr},
      {extents({1}), UnrankedTensorType::get(index), nullptr},
  };
  for (const Case &c : cases) {
    Operation *op = dialect->materializeConstant(builder, c.value, c.type, loc);
    if (!c.created) {
      // The streamed text is evaluated only when the expectation fails, that is, when `op` is not
      // null, so the call on it does not touch a null pointer in the passing case.
      EXPECT_FALSE(op) << op->getName().getStringRef().str();
      continue;
    }
    // This has to be an ASSERT, as the lines below dereference `op`.
    ASSERT_TRUE(op) << c.created;
    EXPECT_EQ(op->getName().getStringRef(), c.created);
    EXPECT_EQ(op->getResult(0).getType(), c.type);
  }
  EXPECT_TRUE(succeeded(verify(module->getOperation())));
}

// ----- TensorCastConstShape ------------------------------------------------------------------

/// Hears the reasons a pattern gives for not matching.
struct ReasonListener : public RewriterBase::Listener {
  // The reason is copied into a string because a StringRef does not own its characters and the
  // list is read after the call. The location is kept as well, since it tells which operation of
  // the match was at fault.
  void notifyMatchFailure(Location location, StringRef reason) override {
    reasons.push_back({location, reason.str()});
  }
  std::vector<std::pair<Location, std::string>> reasons;
};

class TensorCastConstShapeTest : public ConstantOps {
protected:
  // The rewriter holds a pointer to the listener, so `listener` is declared first and outlives it.
  // The patterns are moved out of the local set, which ends with this constructor.
  TensorCastConstShapeTest() : rewriter(&context, &listener) {
    RewritePatternSet set(&context);
    ConstShapeOp::getCanonicalizationPatterns(set, &context);
    patterns = set.takePatterns();
    block = module->getBody();
  }
  /// Applies the one pattern to `cast`; the reason it gives, or "" on success.
  std::string apply(tensor::CastOp cast) {
    // Cleared so that the count below is about this call alone. Callers may read the last reason's
    // location until they call apply again.
    listener.reasons.clear();
    // The pattern creates its replacement at the rewriter's insertion point. In front of the cast,
    // the new value dominates the users of the old one.
    rewriter.setInsertionPoint(cast);
    LogicalResult result = patterns.front()->matchAndRewrite(cast, rewriter);
    if (succeeded(result))
      return "";
    EXPECT_EQ(listener.reasons.size(), 1u);
    // EXPECT_EQ does not stop the function, so the empty case is handled here before back() is
    // called.
    return listener.reasons.empty() ? "<no reason>" : listener.reasons.back().second;
  }

  ReasonListener listener;
  PatternRewriter rewriter;
  std::vector<std::unique_ptr<RewritePattern>> patterns;
  Block *block;
};

TEST_F(TensorCastConstShapeTest, IsTheOnePatternOfConstShape) {
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(patterns.front()->getDebugName(), "TensorCastConstShape");
  EXPECT_EQ(patterns.front()->getBenefit().getBenefit(), 2u);
  EXPECT_EQ(patterns.front()->getRootKind()->getStringRef(), "tensor.cast");
  ASSERT_EQ(patterns.front()->getGeneratedOps().size(), 1u);
  EXPECT_EQ(patterns.front()->getGeneratedOps()[0].getStringRef(), "shape.const_shape");
}

TEST_F(TensorCastConstShapeTest, RewritesAStaticCastAtTheFusedLocation) {
  auto constant = ConstShapeOp::create(builder, fileLoc(1), extentTensor(2), extents({1, 2}));
  auto cast = tensor::CastOp::create(builder, fileLoc(2), extentTensor(2), constant);
  // The rewrite replaces the cast, so the result is reached from a user that stays: its operand 0
  // leads to the new constant.
  Operation *user =
      builder.create(fileLoc(3), builder.getStringAttr("test.use"), ValueRange{cast.getResult()});
  EXPECT_EQ(apply(cast), "");
  auto replacement = user->getOperand(0).getDefiningOp<ConstShapeOp>();
  ASSERT_TRUE(replacement);
  EXPECT_NE(replacement, constant);
  EXPECT_EQ(replacement.getShape(), extents({1, 2}));
  EXPECT_EQ(replacement.getType(), extentTensor(2));
  // The fused location lists the cast before the constant, which is the order in which the pattern
  // meets them.
  EXPECT_EQ(replacement->getLoc(), builder.getFusedLoc({fileLoc(2), fileLoc(1)}));
  EXPECT_TRUE(constant->getBlock()); // the old constant stays
}

TEST_F(TensorCastConstShapeTest, GivesEachReasonForNotMatching) {
  auto constant = ConstShapeOp::create(builder, fileLoc(1), extentTensor(2), extents({1, 2}));
  // Each case from here on has one obstacle, placed one step further along the match: the cast's
  // result type, then the defining operation, then its class, then its attribute. This one has a
  // proper constant as source and fails on the dynamic length alone.
  auto dynamic =
      tensor::CastOp::create(builder, fileLoc(2), extentTensor(ShapedType::kDynamic), constant);
  EXPECT_EQ(apply(dynamic), "entities 'res' failed to satisfy constraint: ''");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(2));

  // A block argument has no defining operation, so the match ends at the cast and the reason
  // carries the cast's location.
  Value argument = block->addArgument(extentTensor(2), fileLoc(9));
  auto ofArgument = tensor::CastOp::create(builder, fileLoc(3), extentTensor(2), argument);
  EXPECT_EQ(apply(ofArgument), "There's no operation that defines operand 0 of castedOp0");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(3));

  Operation *other = builder.create(fileLoc(4), builder.getStringAttr("test.extents"), ValueRange{},
                                    TypeRange{extentTensor(2)});
  auto ofOther = tensor::CastOp::create(builder, fileLoc(5), extentTensor(2), other->getResult(0));
  EXPECT_EQ(apply(ofOther), "castedOp1 is not ::norq::shape::ConstShapeOp type");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(4));

  // The constant passes the class check but lacks its property, which leads to the last reason, at
  // the constant's own location. It comes at the end because the first case needs the same
  // constant intact.
  constant.setShapeAttr({});
  auto ofEmpty = tensor::CastOp::create(builder, fileLoc(6), extentTensor(2), constant);
  EXPECT_EQ(apply(ofEmpty), "expected op 'shape.const_shape' to have attribute 'shape' of type "
                            "'::norq::DenseIntElementsAttr'");
  EXPECT_EQ(listener.reasons.back().first, fileLoc(1));
}

} // namespace
