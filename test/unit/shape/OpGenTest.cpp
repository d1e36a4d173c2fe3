// The generated operation class on operations made for the purpose (OpGenTestOps.ops): record
// order against declaration order, operand groups around a variadic one, the declarative
// syntax with an optional clause, checks of a single operation and of regions, optional
// properties, and the builders with a record or with inference.
#include "BytecodeLists.h"
#include "ShapeTestFixture.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "shape/ShapeOps.h"

#include "OpGenTestOps.h.inc"

#include "OpGenTestOps.cpp.inc"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::shape;
using namespace norq::shape::opgen_test;
using norq::shape::testing_support::ShapeTestFixture;

// Outputs of the types of the inputs; nothing without `zeta`.
LogicalResult SpreadGenericOp::inferReturnTypes(NORQContext *, std::optional<Location> location,
                                                Adaptor adaptor,
                                                SmallVectorImpl<Type> &inferredReturnTypes) {
  // This returns before the output list is touched. Without a location the failure carries no
  // message, but it is still a failure, and the inferring builders stop on it.
  if (!adaptor.getZetaAttr())
    return emitOptionalError(location, "no zeta");
  // Assigning replaces whatever the list held. Two inputs of witness type therefore give exactly
  // two outputs of witness type, in the same order.
  inferredReturnTypes.assign(adaptor.getInputs().getTypes().begin(),
                             adaptor.getInputs().getTypes().end());
  return success();
}

namespace {

// Hosts the two generated operations, so that they can be built, parsed and verified like those of
// a real dialect.
class OpGenTestDialect : public Dialect {
public:
  explicit OpGenTestDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<OpGenTestDialect>()) {
    // Registration happens in the constructor, so loading the dialect is enough to make both
    // operations known to the context.
    addOperations<SpreadGenericOp, SpreadOp>();
  }
  static StringRef getDialectNamespace() { return "opgen_test"; }
};

class OpGen : public ShapeTestFixture {
protected:
  // The dialect must be loaded before an operation is created or parsed. Unregistered dialects are
  // allowed because the parsed texts get their operands from "test.source", which no dialect here
  // defines.
  OpGen() {
    context.getOrLoadDialect<OpGenTestDialect>();
    context.allowUnregisteredDialects();
  }
  // Gives the text of an operation, which the syntax test searches and then parses again.
  std::string print(Operation *op) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os);
    return text;
  }
  // Sets the two required properties and leaves `error` null. Tests that want all three add it
  // themselves.
  SpreadOp::Properties fullRecord() {
    SpreadOp::Properties properties;
    properties.zeta = builder.getIndexAttr(2);
    properties.beta = builder.getBoolAttr(true);
    return properties;
  }
};

TEST_F(OpGen, RecordOrderIsAlphabeticalAndDeclarationOrderIsTheDefinitions) {
  ArrayRef<StringRef> names = SpreadOp::getAttributeNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "beta");
  EXPECT_EQ(names[1], "error");
  EXPECT_EQ(names[2], "zeta");

  // The parsed dictionary is read in declaration order (zeta, error, beta) ...
  SpreadGenericOp::Properties parsed;
  // Both required keys are missing from the empty dictionary. The one reported shows which is read
  // first.
  EXPECT_EQ(firstMessage([&] {
              (void)SpreadGenericOp::setPropertiesFromParsedAttr(
                  parsed, builder.getDictionaryAttr({}), [&] { return emitError(loc); });
            }),
            "expected key entry for zeta in DictionaryAttr to set Properties.");
  // ... the invariants in record order (beta before zeta).
  auto op = SpreadGenericOp::create(builder, loc, TypeRange{}, ValueRange{},
                                    SpreadGenericOp::Properties(), ArrayRef<NamedAttribute>{});
  // The body must hold one block. With it in place, the missing attribute is what the verifier
  // reports.
  op->getRegion(0).push_back(new Block());
  EXPECT_EQ(firstMessage([&] { (void)verify(op); }),
            "'opgen_test.spread_generic' op requires attribute 'beta'");

  // A wrong class stops the conversion at once, in record order; what came before stays.
  DictionaryAttr dict =
      builder.getDictionaryAttr({builder.getNamedAttr("beta", builder.getBoolAttr(false)),
                                 builder.getNamedAttr("error", builder.getIndexAttr(1)),
                                 builder.getNamedAttr("zeta", builder.getIndexAttr(3))});
  // Starts out empty, so whatever it holds after the failed conversion was written by that
  // conversion.
  SpreadOp::Properties converted;
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(SpreadOp::setPropertiesFromAttr(converted, dict,
                                                                 [&] { return emitError(loc); })));
            }),
            "Invalid attribute `error` in property conversion: 1 : index");
  // A failed conversion does not restore the record. `beta` was stored before `error` was refused,
  // and `zeta` was not reached although its value 3 is valid.
  EXPECT_EQ(converted.beta, builder.getBoolAttr(false));
  EXPECT_FALSE(converted.zeta);

  // The dictionary, the inherent list, the hash and the bytecode record run in record order.
  SpreadOp::Properties full = fullRecord();
  // With the optional property set as well, all three entries appear in the lists below.
  full.error = builder.getStringAttr("e");
  NamedAttrList attrs;
  SpreadOp::populateInherentAttrs(&context, full, attrs);
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs.begin()[0].getName().getValue(), "beta");
  EXPECT_EQ(attrs.begin()[2].getName().getValue(), "zeta");
  // The combined hash depends on the order of its parts. Each property is converted to the common
  // attribute type first, so that all are hashed in the same way.
  EXPECT_EQ(SpreadOp::computePropertiesHash(full),
            zeth::hash_combine(Attribute(full.beta), Attribute(full.error), Attribute(full.zeta)));
  auto spread =
      SpreadOp::create(builder, loc, TypeRange{ShapeType::get(&context)},
                       ValueRange{opaque(builder.getIndexType()), opaque(builder.getIndexType())},
                       full, ArrayRef<NamedAttribute>{});
  // Stands in for a bytecode stream and keeps each attribute written, along with whether it was
  // written as optional.
  testing_support::AttributeListWriter writer;
  spread.writeProperties(writer);
  ASSERT_EQ(writer.entries.size(), 3u);
  EXPECT_EQ(writer.entries[0].attr, full.beta);
  // The flag belongs to the property and not to its value: `error` is set here and is still
  // written as optional.
  EXPECT_TRUE(writer.entries[1].optional);
  EXPECT_EQ(writer.entries[2].attr, full.zeta);
}

TEST_F(OpGen, OptionalPropertiesReadBackAsAbsent) {
  SpreadOp::Properties properties = fullRecord();
  // The reader hands out these attributes one by one, so they must stand in record order. The null
  // in the middle is the absent `error`.
  testing_support::AttributeListReader reader(&context,
                                              {properties.beta, Attribute(), properties.zeta});
  // Reading fills the record inside the state, before any operation exists. The comparison below
  // looks at it there.
  OperationState state(loc, SpreadOp::getOperationName());
  ASSERT_TRUE(succeeded(SpreadOp::readProperties(reader, state)));
  EXPECT_EQ(*state.getRawProperties().as<SpreadOp::Properties>(), properties);

  // A present optional attribute of another class fails; a missing required one too.
  OperationState wrong(loc, SpreadOp::getOperationName());
  testing_support::AttributeListReader wrongReader(
      &context, {properties.beta, builder.getIndexAttr(1), properties.zeta});
  EXPECT_EQ(firstMessage([&] { (void)SpreadOp::readProperties(wrongReader, wrong); }),
            "expected norq::StringAttr, but got: 1 : index");
  // Two of the three attributes were taken, so reading stopped at the wrong one and `zeta` was
  // left unread.
  EXPECT_EQ(wrongReader.consumed(), 2u);

  auto op =
      SpreadOp::create(builder, loc, TypeRange{ShapeType::get(&context)},
                       ValueRange{opaque(builder.getIndexType()), opaque(builder.getIndexType())},
                       properties, ArrayRef<NamedAttribute>{});
  EXPECT_EQ(op.getError(), std::nullopt);
  // The setter changes the record of the operation, and the adaptor made from the operation
  // afterwards sees the new text.
  op.setError(StringRef("why"));
  EXPECT_EQ(op.getError(), std::optional<StringRef>("why"));
  EXPECT_EQ(SpreadOpAdaptor(op).getError(), std::optional<StringRef>("why"));
  op.setError(std::nullopt);
  EXPECT_FALSE(op.getErrorAttr());
  EXPECT_EQ(op.getZeta().getSExtValue(), 2);
  EXPECT_TRUE(op.getBeta());
}

TEST_F(OpGen, VariadicGroupSharesWhatTheSingleGroupsLeave) {
  Value index = opaque(builder.getIndexType());
  Value shape = opaque(ShapeType::get(&context));
  // A tensor of rank two is not an extent tensor. Being last in the variadic group, it is the
  // operand the verifier refuses below.
  Value matrix = opaque(RankedTensorType::get({2, 2}, builder.getIndexType()));
  auto op = SpreadOp::create(builder, loc, ShapeType::get(&context), index,
                             ValueRange{shape, shape, matrix}, index, builder.getIndexAttr(1),
                             StringAttr(), builder.getBoolAttr(true));
  // The pairs hold start and length. Five operands less the two single ones leave three for the
  // middle group, so the groups start at 0, 1 and 4.
  EXPECT_EQ(op.getODSOperandIndexAndLength(0), std::make_pair(0u, 1u));
  EXPECT_EQ(op.getODSOperandIndexAndLength(1), std::make_pair(1u, 3u));
  EXPECT_EQ(op.getODSOperandIndexAndLength(2), std::make_pair(4u, 1u));
  EXPECT_EQ(op.getShapes().size(), 3u);
  EXPECT_EQ(op.getLast(), index);
  SpreadOpAdaptor adaptor(op);
  EXPECT_EQ(adaptor.getShapes().size(), 3u);
  EXPECT_EQ(adaptor.getLast(), index);

  // The index of a reported value counts across the groups.
  EXPECT_EQ(firstMessage([&] { (void)verify(op); }),
            "'opgen_test.spread' op operand #3 must be variadic of shape or extent tensor, but "
            "got tensor<2x2xindex>");
  // The position counts within the group, so this removes operand 3, the matrix. The last group
  // then moves from 4 to 3.
  op.getShapesMutable().erase(2);
  EXPECT_EQ(op.getODSOperandIndexAndLength(2), std::make_pair(3u, 1u));
  // Operand 3 is now the last group, and the same number in the message stands for a different
  // constraint than before.
  op->setOperand(3, shape);
  EXPECT_EQ(firstMessage([&] { (void)verify(op); }),
            "'opgen_test.spread' op operand #3 must be size or index, but got !shape.shape");
  // An empty variadic group is allowed. The last group then starts at 1 and still holds the shape
  // set above, so it must become an index again before the operation verifies.
  op.getShapesMutable().clear();
  op->setOperand(1, index);
  EXPECT_TRUE(succeeded(verify(op)));
}

TEST_F(OpGen, ChecksOfOneOperationAndOfRegions) {
  // This operation has two defects at once: an operand of the wrong type and a body without a
  // block. The operand is reported first.
  auto op =
      SpreadGenericOp::create(builder, loc, ValueRange{opaque(builder.getIndexType())},
                              builder.getIndexAttr(1), StringAttr(), builder.getBoolAttr(false));
  EXPECT_EQ(firstMessage([&] { (void)verify(op); }),
            "'opgen_test.spread_generic' op operand #0 must be variadic of , but got index");
  // Without the operand, the verifier gets as far as the region.
  op->setOperands(ValueRange{});
  EXPECT_EQ(firstMessage([&] { (void)verify(op); }),
            "'opgen_test.spread_generic' op region #0 ('body') failed to verify constraint: "
            "region with 1 blocks");
}

TEST_F(OpGen, DeclarativeSyntaxWithAnOptionalClause) {
  const char *text =
      "%i = \"test.source\"() : () -> index\n"
      "%s = \"test.source\"() : () -> !shape.shape\n"
      "%0 = opgen_test.spread %i, %i [%s, %s], error = \"why\" {beta = true, zeta = 2 : index} "
      ": !shape.shape, !shape.shape -> !shape.shape\n"
      "%1 = opgen_test.spread %i, %i [%s] {beta = false, zeta = 3 : index} : !shape.shape -> "
      "tensor<?xindex>\n";
  OwningOpRef<ModuleOp> parsed = parseSourceString(text, &context);
  ASSERT_TRUE(parsed);
  std::string printed = print(parsed->getOperation());
  EXPECT_NE(printed.find("%2 = opgen_test.spread %0, %0 [ %1, %1 ], error = \"why\" {beta = "
                         "true, zeta = 2 : index} : !shape.shape, !shape.shape -> !shape.shape"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("%3 = opgen_test.spread %0, %0 [ %1 ] {beta = false, zeta = 3 : index}"),
            std::string::npos)
      << printed;
  OwningOpRef<ModuleOp> reparsed = parseSourceString(printed, &context);
  ASSERT_TRUE(reparsed);
  EXPECT_EQ(print(reparsed->getOperation()), printed);

  struct Case {
    const char *op;
    const char *message;
  };
  const Case cases[] = {
      {"opgen_test.spread %i, %i [%s, %s] {beta = true, zeta = 2 : index} : !shape.shape -> "
       "!shape.shape",
       "number of operands and types do not match: got 2 operands and 1 types"},
      {"opgen_test.spread %i, %i [%s], error = 3 {beta = true, zeta = 2 : index} : !shape.shape "
       "-> !shape.shape",
       "invalid kind of attribute specified"},
      {"opgen_test.spread %i, %i [%s] {error = 3, beta = true, zeta = 2 : index} : !shape.shape "
       "-> !shape.shape",
       "'opgen_test.spread' op attribute 'error' failed to satisfy constraint: string "
       "attribute"},
      // What the clause gave, the dictionary may not give again; its entry's check comes
      // first.
      {"opgen_test.spread %i, %i [%s], error = \"a\" {error = \"b\", beta = true, zeta = 2 : "
       "index} : !shape.shape -> !shape.shape",
       "'opgen_test.spread' op attribute 'error' is given twice"},
      {"opgen_test.spread %i, %i [%s], error = \"a\" {error = 3, beta = true, zeta = 2 : index} "
       ": !shape.shape -> !shape.shape",
       "'opgen_test.spread' op attribute 'error' failed to satisfy constraint: string "
       "attribute"},
  };
  for (const Case &c : cases) {
    std::string source = std::string("%i = \"test.source\"() : () -> index\n"
                                     "%s = \"test.source\"() : () -> !shape.shape\n") +
                         c.op;
    EXPECT_EQ(firstMessage([&] { (void)parseSourceString(source, &context); }), c.message) << c.op;
  }
}

TEST_F(OpGen, GenericFormGoesThroughTheParsedConversion) {
  // Both required properties are present and of the right class, which leaves the extra key as the
  // one thing to report.
  const char *text = "\"opgen_test.spread_generic\"() <{beta = true, zeta = 1 : index, zz = 1}> "
                     "({\n}) : () -> ()";
  EXPECT_EQ(firstMessage([&] { (void)parseSourceString(text, &context); }),
            "unknown key 'zz' when parsing properties dictionary");
}

TEST_F(OpGen, RecordBuildersCopyTheRecordAndInferringOnesInfer) {
  SpreadGenericOp::Properties properties;
  properties.zeta = builder.getIndexAttr(1);
  properties.beta = builder.getBoolAttr(true);
  Value witness = opaque(WitnessType::get(&context));
  // No result types are passed: the inference reads `zeta` from the record and gives one result
  // per input.
  auto op = SpreadGenericOp::create(builder, loc, ValueRange{witness, witness}, properties,
                                    ArrayRef<NamedAttribute>{});
  // The operation holds a copy, so a change to the caller's record after building does not reach
  // it, and `zeta` stays 1.
  properties.zeta = builder.getIndexAttr(5);
  EXPECT_EQ(op.getZeta().getSExtValue(), 1);
  ASSERT_EQ(op->getNumResults(), 2u);
  EXPECT_EQ(op->getResult(1).getType(), WitnessType::get(&context));
  // The builder adds the region by itself; callers only fill it.
  EXPECT_EQ(op->getNumRegions(), 1u);

  // The plain forms make the attributes.
  auto plain =
      SpreadGenericOp::create(builder, loc, ValueRange{witness}, APInt(64, 7), StringAttr(), false);
  EXPECT_EQ(plain.getZetaAttr(), builder.getIndexAttr(7));
  EXPECT_EQ(plain.getBetaAttr(), builder.getBoolAttr(false));
}

using OpGenDeathTest = OpGen;

TEST_F(OpGenDeathTest, InferringBuildersStopWhenNothingIsInferred) {
  // With no attributes `zeta` is missing, so the inference fails and the builder ends the process.
  // Having no inputs is not the cause, as an empty output list would be valid.
  EXPECT_DEATH(SpreadGenericOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{}),
               "Failed to infer result type\\(s\\)\\.");
  EXPECT_DEATH(
      SpreadGenericOp::create(builder, loc, ValueRange{}, IntegerAttr(), StringAttr(), BoolAttr()),
      "Failed to infer result type\\(s\\):");
  // The message is about the conversion and not about inference, so the attributes are turned into
  // the record before the result types are inferred from it.
  NamedAttribute wrong = builder.getNamedAttr("zeta", builder.getStringAttr("x"));
  EXPECT_DEATH(SpreadGenericOp::create(builder, loc, ValueRange{}, ArrayRef<NamedAttribute>{wrong}),
               "Property conversion failed.");
}

} // namespace
