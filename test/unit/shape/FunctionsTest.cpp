// Shape functions, function libraries and reductions through their programming interface:
// the builders and create functions, the interface methods of "shape.func", the properties in
// their orders, the lookup of a library's shape functions, the "shape.lib" check on IR built
// in memory, and the block that the reduction's builder makes.
#include "BytecodeLists.h"
#include "ShapeTestFixture.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Interfaces/SideEffectInterfaces.h"
#include "norq/Parser/Parser.h"
#include "shape/ShapeOps.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace norq::shape;
using norq::shape::testing_support::ShapeTestFixture;

namespace {

class Functions : public ShapeTestFixture {
protected:
  // The result of `verify` is dropped on purpose: an empty message stands for success, so one
  // string comparison covers both outcomes.
  std::string verifyMessage(Operation *op) {
    return firstMessage([&] { (void)verify(op); });
  }
  FunctionType signature(TypeRange inputs, TypeRange results) {
    return builder.getFunctionType(inputs, results);
  }
  DictionaryAttr dictionary(StringRef name) {
    return builder.getDictionaryAttr({builder.getNamedAttr(name, builder.getUnitAttr())});
  }
};

// ----- shape.func ---------------------------------------------------------------------------

TEST_F(Functions, DetachedFunctionsBelongToNoBlock) {
  Type index = builder.getIndexType();
  NamedAttribute note = builder.getNamedAttr("test.note", builder.getUnitAttr());
  // Created from a location alone, without a builder, so the function is inserted nowhere and the
  // test has to release it.
  FuncOp plain = FuncOp::create(loc, "plain", signature({index}, {}), {note});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->getBlock());
  EXPECT_EQ(plain.getSymName(), "plain");
  EXPECT_EQ(plain.getFunctionType(), signature({index}, {}));
  EXPECT_TRUE(plain->getDiscardableAttr("test.note"));
  // With no argument dictionaries given, the property stays null instead of becoming an empty
  // array.
  EXPECT_FALSE(plain.getArgAttrsAttr());

  // The dialect attributes of another operation, gathered in their order.
  FuncOp copied = FuncOp::create(loc, "copied", signature({}, {}), plain->getDialectAttrs());
  EXPECT_TRUE(copied->getDiscardableAttr("test.note"));

  // Argument dictionaries are set after creation; no result dictionaries appear.
  FuncOp withArgs = FuncOp::create(loc, "with_args", signature({index, index}, {}), {},
                                   {dictionary("test.a"), DictionaryAttr()});
  // The array has one entry for each argument, also for the second one, whose dictionary was
  // passed as null.
  ASSERT_TRUE(withArgs.getArgAttrsAttr());
  EXPECT_EQ(withArgs.getArgAttrsAttr().size(), 2u);
  EXPECT_FALSE(withArgs.getResAttrsAttr());

  // No block owns these three functions, so nothing else would free them.
  for (FuncOp function : {plain, copied, withArgs})
    function->destroy();
}

TEST_F(Functions, BuildersInsertAndRecordArgumentDictionariesOnlyWhenGiven) {
  Type size = SizeType::get(&context);
  auto bare = FuncOp::create(builder, loc, "bare", signature({size}, {size}));
  // The function has no body, and a declaration must not be public. Without this the check of the
  // whole module at the end of the test would fail.
  bare.setSymVisibility(StringRef("private"));
  EXPECT_EQ(bare->getBlock(), module->getBody());
  EXPECT_FALSE(bare.getArgAttrsAttr());
  EXPECT_FALSE(bare.getResAttrsAttr());
  // The region exists from the start even though it has no block; having no block is what makes
  // the function a declaration.
  EXPECT_EQ(bare->getNumRegions(), 1u);

  auto annotated =
      FuncOp::create(builder, loc, "annotated", signature({size}, {size}), {}, {dictionary("a.b")});
  annotated.setSymVisibility(StringRef("private"));
  ASSERT_TRUE(annotated.getArgAttrsAttr());
  EXPECT_EQ(annotated.getArgAttrsAttr()[0], dictionary("a.b"));
  EXPECT_FALSE(annotated.getResAttrsAttr());
  // The plain accessors give the attribute when it is set and nothing when not; so do the
  // adaptor's.
  EXPECT_EQ(annotated.getArgAttrs(), std::optional<ArrayAttr>(annotated.getArgAttrsAttr()));
  EXPECT_EQ(annotated.getResAttrs(), std::nullopt);
  // An adaptor built from an operation reads the same properties, so it must agree with the
  // accessors both where the attribute is set and where it is not.
  FuncOpAdaptor adaptor(annotated);
  EXPECT_EQ(adaptor.getArgAttrs(), annotated.getArgAttrs());
  EXPECT_EQ(adaptor.getResAttrs(), std::nullopt);

  // The generated builder from plain values; an optional property given as null stays unset.
  auto generated = FuncOp::create(builder, loc, StringRef("generated"), signature({}, {}),
                                  ArrayAttr(), ArrayAttr(), builder.getStringAttr("private"));
  EXPECT_EQ(generated.getSymVisibility(), std::optional<StringRef>("private"));
  EXPECT_FALSE(generated.getArgAttrsAttr());
  EXPECT_TRUE(generated.isDeclaration());

  // "shape.func" has no results, so a builder given result types makes an invalid function.
  auto withResults =
      FuncOp::create(builder, loc, TypeRange{size}, StringRef("results"), signature({}, {}),
                     ArrayAttr(), ArrayAttr(), builder.getStringAttr("private"));
  // Just the presence of an error matters here, not its text.
  EXPECT_NE(verifyMessage(withResults), "");
  // Has to go before the module is verified, because it sits in the module's body and is invalid.
  withResults->erase();
  EXPECT_EQ(verifyMessage(module->getOperation()), "");
}

TEST_F(Functions, InterfaceMethodsReadTheBodyAndTheProperties) {
  Type index = builder.getIndexType();
  auto function = FuncOp::create(builder, loc, "f", signature({index}, {index, index}));
  // Both answers follow from the empty region: there is no body to call, so the callable region is
  // null and not a pointer to an empty region.
  EXPECT_TRUE(function.isDeclaration());
  EXPECT_FALSE(function.getCallableRegion());
  // A declaration must not be public.
  EXPECT_EQ(verifyMessage(function),
            "'shape.func' op symbol declaration cannot have public visibility");
  function.setSymVisibility(StringRef("private"));
  EXPECT_EQ(verifyMessage(function), "");

  // Creating the block also moves the builder to its end, so the return below lands inside the
  // function. The block's one index argument matches the one input of the signature.
  Block *entry = builder.createBlock(&function.getBody(), function.getBody().end(), {index}, {loc});
  EXPECT_FALSE(function.isDeclaration());
  EXPECT_EQ(function.getCallableRegion(), &function.getBody());
  EXPECT_EQ(function.getArgumentTypes().size(), 1u);
  EXPECT_EQ(function.getResultTypes().size(), 2u);
  // The return's operands are not compared with the function's result types.
  ReturnOp::create(builder, loc, ValueRange{entry->getArgument(0)});
  // The signature promises two index results while the return carries one operand, and
  // verification still passes.
  EXPECT_EQ(verifyMessage(function), "");

  // The views of the framework's interfaces see the same.
  auto callable = dyn_cast<CallableOpInterface>(function.getOperation());
  ASSERT_TRUE(callable);
  EXPECT_EQ(callable.getCallableRegion(), &function.getBody());
  auto asFunction = dyn_cast<FunctionOpInterface>(function.getOperation());
  ASSERT_TRUE(asFunction);
  // The interface gives the function type as a plain `Type`, hence the conversion on the expected
  // side.
  EXPECT_EQ(asFunction.getFunctionType(), Type(signature({index}, {index, index})));
  auto asm_ = dyn_cast<OpAsmOpInterface>(function.getOperation());
  ASSERT_TRUE(asm_);
  EXPECT_EQ(asm_.getDefaultDialect(), "shape");

  // Removing an unset array gives null and leaves it unset; a set one comes back.
  EXPECT_FALSE(function.removeArgAttrsAttr());
  EXPECT_FALSE(function.getArgAttrsAttr());
  // Two dictionaries, one for each of the two results in the signature.
  ArrayAttr results = builder.getArrayAttr({dictionary("a.b"), dictionary("a.c")});
  function.setResAttrsAttr(results);
  EXPECT_EQ(function.removeResAttrsAttr(), results);
  EXPECT_FALSE(function.getResAttrsAttr());

  function.setSymName("g");
  EXPECT_EQ(function.getSymName(), "g");
  // The entry block keeps its index argument while the new type has no inputs. That is fine for
  // testing the setters, but the function would have to be brought in line before being verified
  // again.
  function.setFunctionType(signature({}, {}));
  EXPECT_EQ(function.getFunctionTypeAttr(), TypeAttr::get(signature({}, {})));
  // Giving no value removes the attribute; it does not store an empty string.
  function.setSymVisibility(std::nullopt);
  EXPECT_FALSE(function.getSymVisibilityAttr());
}

TEST_F(Functions, AFunctionTypeOfAnotherKindReadsAsNone) {
  auto function = FuncOp::create(builder, loc, "f", signature({}, {}));
  // The raw setter takes a type attribute around any type. The typed getter must then answer null,
  // and the argument list must come out empty, without tripping over the missing function type.
  function.setFunctionTypeAttr(TypeAttr::get(builder.getIndexType()));
  EXPECT_FALSE(function.getFunctionType());
  EXPECT_TRUE(function.getArgumentTypes().empty());
  EXPECT_EQ(verifyMessage(function), "'shape.func' op attribute 'function_type' failed to satisfy "
                                     "constraint: type attribute of function type");
  // A missing attribute and one of the wrong kind look the same through the getter, but
  // verification tells them apart.
  function.setFunctionTypeAttr(TypeAttr());
  EXPECT_FALSE(function.getFunctionType());
  EXPECT_EQ(verifyMessage(function), "'shape.func' op requires attribute 'function_type'");
}

TEST_F(Functions, AdaptorsReportTheFirstFaultOfTheirProperties) {
  TypeAttr type = TypeAttr::get(signature({}, {}));
  StringAttr name = builder.getStringAttr("f");
  // An array is not enough: its elements must be dictionaries, and this one holds a string.
  ArrayAttr badArray = builder.getArrayAttr({builder.getStringAttr("x")});
  // Fills a new record for each call and verifies it through an adaptor, with no operation behind
  // it. Null arguments leave their property unset.
  auto funcMessage = [&](TypeAttr functionType, StringAttr symName, ArrayAttr argAttrs,
                         ArrayAttr resAttrs) {
    FuncOp::Properties properties;
    properties.function_type = functionType;
    properties.sym_name = symName;
    properties.arg_attrs = argAttrs;
    properties.res_attrs = resAttrs;
    return firstMessage(
        [&] { (void)FuncOpAdaptor(ValueRange{}, DictionaryAttr(), properties).verify(loc); });
  };
  // Everything is missing and "function_type" is named; once it is given, "sym_name" is next.
  EXPECT_EQ(funcMessage({}, {}, {}, {}), "'shape.func' op requires attribute 'function_type'");
  EXPECT_EQ(funcMessage(type, {}, {}, {}), "'shape.func' op requires attribute 'sym_name'");
  // Two faults at once, a type that is no function type and a bad "arg_attrs". The message is
  // about the type, which shows which is looked at first.
  EXPECT_EQ(funcMessage(TypeAttr::get(builder.getIndexType()), name, badArray, {}),
            "'shape.func' op attribute 'function_type' failed to satisfy constraint: type "
            "attribute of function type");
  EXPECT_EQ(funcMessage(type, name, {}, badArray),
            "'shape.func' op attribute 'res_attrs' failed to satisfy constraint: Array of "
            "dictionary attributes");
  // An empty array meets the constraint because it has no element that could break it.
  EXPECT_EQ(funcMessage(type, name, builder.getArrayAttr({}), {}), "");

  auto libraryMessage = [&](DictionaryAttr mapping, StringAttr symName) {
    FunctionLibraryOp::Properties properties;
    properties.mapping = mapping;
    properties.sym_name = symName;
    return firstMessage([&] {
      (void)FunctionLibraryOpAdaptor(ValueRange{}, DictionaryAttr(), properties).verify(loc);
    });
  };
  EXPECT_EQ(libraryMessage({}, {}), "'shape.function_library' op requires attribute 'mapping'");
  // With both missing "mapping" comes first, so "sym_name" can be seen missing only when a mapping
  // is present. An empty mapping counts as present.
  EXPECT_EQ(libraryMessage(builder.getDictionaryAttr({}), {}),
            "'shape.function_library' op requires attribute 'sym_name'");
  EXPECT_EQ(libraryMessage(builder.getDictionaryAttr({}), name), "");
}

TEST_F(Functions, PropertyOrdersOfTheRecordsAndTheParsedForm) {
  // A record with nothing set. Its attribute form is null, not an empty dictionary.
  FuncOp::Properties none;
  auto parsedMessage = [&](DictionaryAttr attr) {
    FuncOp::Properties properties;
    return firstMessage([&] {
      (void)FuncOp::setPropertiesFromParsedAttr(properties, attr,
                                                [&] { return norq::emitError(loc); });
    });
  };
  // Declaration order for a parsed dictionary: "sym_name" before "function_type".
  EXPECT_EQ(parsedMessage(builder.getDictionaryAttr({})),
            "expected key entry for sym_name in DictionaryAttr to set Properties.");
  // For the same two missing properties the adaptor names "function_type" first, so the two orders
  // must not be merged.
  EXPECT_EQ(parsedMessage(builder.getDictionaryAttr(
                {builder.getNamedAttr("sym_name", builder.getStringAttr("f"))})),
            "expected key entry for function_type in DictionaryAttr to set Properties.");

  // Record order for the dictionary form and the bytecode record.
  auto function = FuncOp::create(builder, loc, "f", signature({}, {}), {}, {});
  function.setSymVisibility(StringRef("private"));
  // Unset properties are left out: neither "arg_attrs" nor "res_attrs" appears, so three of the
  // five names remain.
  DictionaryAttr asDictionary =
      cast<DictionaryAttr>(FuncOp::getPropertiesAsAttr(&context, function.getProperties()));
  std::vector<std::string> names;
  for (NamedAttribute entry : asDictionary)
    names.push_back(entry.getNameStr().str());
  EXPECT_EQ(names, (std::vector<std::string>{"function_type", "sym_name", "sym_visibility"}));
  EXPECT_FALSE(FuncOp::getPropertiesAsAttr(&context, none));

  testing_support::AttributeListWriter writer;
  // Unlike the dictionary form, the bytecode record keeps a place for unset optional properties.
  // All five are written, and a reader has to take them in the same order.
  function.writeProperties(writer);
  std::vector<bool> optional;
  for (const auto &entry : writer.entries)
    optional.push_back(entry.optional);
  // arg_attrs, function_type, res_attrs, sym_name, sym_visibility.
  EXPECT_EQ(optional, (std::vector<bool>{true, false, true, false, true}));

  auto library = FunctionLibraryOp::create(builder, loc, "lib");
  library.setMappingAttr(builder.getDictionaryAttr({}));
  testing_support::AttributeListWriter libraryWriter;
  library.writeProperties(libraryWriter);
  // The visibility was never set, yet it takes its place as a null optional entry, which makes
  // three and not two.
  ASSERT_EQ(libraryWriter.entries.size(), 3u);
  // mapping, sym_name, sym_visibility.
  EXPECT_EQ(libraryWriter.entries[0].attr, Attribute(builder.getDictionaryAttr({})));
  EXPECT_FALSE(libraryWriter.entries[1].optional);
  EXPECT_TRUE(libraryWriter.entries[2].optional);
}

// ----- shape.function_library ---------------------------------------------------------------

TEST_F(Functions, ALibraryIsBuiltWithoutMapping) {
  auto library = FunctionLibraryOp::create(builder, loc, "lib");
  ASSERT_TRUE(library);
  EXPECT_EQ(library.getSymName(), "lib");
  EXPECT_EQ(library->getNumRegions(), 1u);
  EXPECT_TRUE(library.getBody().empty());
  EXPECT_FALSE(library.getMappingAttr());
  // The mapping is still unset, so the lookup has to give null before touching it. The library
  // serves as the argument just because some operation is needed.
  EXPECT_FALSE(library.getShapeFunction(library)); // nothing to read
  EXPECT_EQ(verifyMessage(library), "'shape.function_library' op requires attribute 'mapping'");
  library.setMappingAttr(builder.getDictionaryAttr({}));
  EXPECT_EQ(verifyMessage(library), "");
  library.setSymVisibility(StringRef("nested"));
  EXPECT_EQ(library.getSymVisibility(), std::optional<StringRef>("nested"));
}

TEST_F(Functions, ALibraryFindsTheShapeFunctionOfAnOperation) {
  // Written as text since it needs a nested library and several kinds of mapping values. `parsed`
  // owns the IR, so `library` and `fn` are valid no longer than it is.
  OwningOpRef<ModuleOp> parsed = parseSourceString(R"(
    shape.function_library @lib {
      shape.func private @fn(!shape.value_shape) -> !shape.shape
      shape.function_library @inner {
        shape.func private @deep(!shape.value_shape) -> !shape.shape
      } mapping {}
    } mapping {
      shape.const_size = @fn,
      shape.const_witness = "fn",
      shape.const_shape = @inner::@deep,
      shape.rank = @missing,
      shape.shape_of = @inner
    }
  )",
                                                   &context);
  ASSERT_TRUE(parsed);
  auto library = cast<FunctionLibraryOp>(&parsed->getBody()->front());
  // "@fn" is the first operation in the library's body, ahead of "@inner".
  Operation *fn = &library.getBody().front().front();

  // These operations live in the fixture's module and not in the parsed one: the lookup goes by
  // the operation's name, not by where it stands.
  auto size = ConstSizeOp::create(builder, loc, int64_t(1));
  auto witness = ConstWitnessOp::create(builder, loc, true);
  auto shape = ConstShapeOp::create(builder, loc, builder.getIndexTensorAttr({}));
  struct Case {
    Operation *op;
    Operation *found;
  };
  const Case cases[] = {
      {size, fn},
      {witness, nullptr}, // the value is no symbol reference
      {shape, nullptr},   // a nested reference
      {library, nullptr}, // no entry for the name
  };
  // A null function converts to a null operation, so the same comparison serves for hits and
  // misses.
  for (const Case &c : cases)
    EXPECT_EQ(library.getShapeFunction(c.op).getOperation(), c.found)
        << c.op->getName().getStringRef().str();

  // A missing symbol, and a symbol that is no shape function.
  OperationState rank(loc, "shape.rank"), shapeOf(loc, "shape.shape_of");
  // Each operation is made from its bare name, without operands or results, as the name is all the
  // lookup needs. "shape.rank" maps to a symbol that does not exist, "shape.shape_of" to a
  // library.
  for (OperationState *state : {&rank, &shapeOf}) {
    Operation *op = Operation::create(*state);
    EXPECT_FALSE(library.getShapeFunction(op)) << op->getName().getStringRef().str();
    // Never inserted into a block, so it is destroyed by hand.
    op->destroy();
  }
}

// ----- The "shape.lib" attribute --------------------------------------------------------------

TEST_F(Functions, TheLibCheckReadsNoMappingThatIsUnset) {
  auto library = FunctionLibraryOp::create(builder, loc, "lib");
  auto *dialect = context.getLoadedDialect<ShapeDialect>();
  FlatSymbolRefAttr ref = FlatSymbolRefAttr::get(&context, "lib");
  // Naming the same library twice is the shortest way to a duplicate: any operation it maps is
  // then mapped twice.
  NamedAttribute twice = builder.getNamedAttr("shape.lib", builder.getArrayAttr({ref, ref}));
  // The library is in the module, so both references resolve, but its mapping is null. The check
  // has to pass over it, which leaves nothing to collide.
  EXPECT_TRUE(succeeded(dialect->verifyOperationAttribute(module->getOperation(), twice)));

  // The first reference brings in "a.op" and "b.op". The second meets "a.op" again, and the check
  // stops there, so "b.op" is not reported.
  library.setMappingAttr(builder.getDictionaryAttr(
      {builder.getNamedAttr("a.op", ref), builder.getNamedAttr("b.op", ref)}));
  // The expectation sits inside the capturing call, so the failure and its message come from one
  // and the same run.
  EXPECT_EQ(firstMessage([&] {
              EXPECT_TRUE(failed(dialect->verifyOperationAttribute(module->getOperation(), twice)));
            }),
            "only one op to shape mapping allowed, found multiple for `\"a.op\"`");
  // One reference is never tested for duplicates; other names are not looked at.
  EXPECT_TRUE(succeeded(dialect->verifyOperationAttribute(module->getOperation(),
                                                          builder.getNamedAttr("shape.lib", ref))));
  // The name "shape.libs" is close to "shape.lib" but not equal, and a unit attribute would be no
  // valid value for the latter. Success shows that the whole name is compared.
  EXPECT_TRUE(succeeded(dialect->verifyOperationAttribute(
      library, builder.getNamedAttr("shape.libs", builder.getUnitAttr()))));
}

// ----- shape.reduce -------------------------------------------------------------------------

TEST_F(Functions, TheReductionBuilderMakesTheBodyArguments) {
  Type index = builder.getIndexType();
  Type size = SizeType::get(&context);
  auto function = FuncOp::create(
      builder, loc, "f",
      signature({ShapeType::get(&context), getExtentTensorType(&context, 3), index, size}, {}));
  // The block arguments take the function's input types in order, and each needs a location of its
  // own, hence four copies of `loc`.
  Block *entry = builder.createBlock(&function.getBody(), function.getBody().end(),
                                     function.getArgumentTypes(), SmallVector<Location, 4>(4, loc));
  Value shape = entry->getArgument(0), extents = entry->getArgument(1);
  Value initIndex = entry->getArgument(2), initSize = entry->getArgument(3);

  struct Case {
    Value shape;
    std::vector<Value> initVals;
    std::vector<Type> blockTypes;
  };
  // The body takes the position, the extent and then one running value for each initial value. The
  // position is an index. The extent is a size for a "!shape.shape" but an index for an extent
  // tensor, so {extents, {initSize}} gives index, index, size.
  const std::vector<Case> cases = {
      {shape, {initIndex, initSize}, {index, size, index, size}},
      {extents, {initSize}, {index, index, size}},
      {extents, {}, {index, index}},
  };
  for (const Case &c : cases) {
    auto reduce = ReduceOp::create(builder, loc, c.shape, c.initVals);
    ASSERT_TRUE(reduce);
    // The insertion point stays where it was, after the new operation and outside its body.
    EXPECT_EQ(builder.getInsertionBlock(), entry);
    // Making the body block moves a builder into that block, so the reduction's builder has to
    // restore the position. Otherwise the next operation would end up inside the body.
    EXPECT_TRUE(builder.getInsertionPoint() == entry->end());
    EXPECT_EQ(&entry->back(), reduce.getOperation());
    Block &body = reduce.getRegion().front();
    std::vector<Type> blockTypes;
    for (BlockArgument argument : body.getArguments())
      blockTypes.push_back(argument.getType());
    EXPECT_EQ(blockTypes, c.blockTypes);
    EXPECT_EQ(reduce->getNumResults(), c.initVals.size());
    for (size_t i = 0; i < c.initVals.size(); ++i)
      EXPECT_EQ(reduce->getResult(unsigned(i)).getType(), c.initVals[i].getType());
    EXPECT_TRUE(body.empty()); // the caller ends the body

    // Puts the builder back at the end of the entry block when the iteration ends, so the next
    // reduction is not nested in this one.
    OpBuilder::InsertionGuard guard(builder);
    builder.setInsertionPointToEnd(&body);
    // Skips the position and the extent. What remains matches the initial values in number and
    // type, which is what the reduction yields.
    SmallVector<Value, 2> running(body.getArguments().begin() + 2, body.getArguments().end());
    YieldOp::create(builder, loc, running);
    EXPECT_EQ(verifyMessage(reduce), "");
  }
  builder.setInsertionPointToEnd(entry);
  // The entry block needs a terminator before the function as a whole can be verified.
  ReturnOp::create(builder, loc, ValueRange{});
  EXPECT_EQ(verifyMessage(function), "");

  // Without an insertion point the builder leaves it unset.
  OpBuilder detached(&context);
  OperationState state(loc, ReduceOp::getOperationName());
  // Calls `build` directly, so it merely fills `state` and creates no operation. The body block is
  // still made, and the builder must not be left pointing into it.
  ReduceOp::build(detached, state, shape, ValueRange{});
  EXPECT_FALSE(detached.getInsertionBlock());
}

TEST_F(Functions, YieldsBuiltWithAndWithoutOperands) {
  // A library has no results: only a yield without operands fits there.
  auto library = FunctionLibraryOp::create(builder, loc, "lib");
  // Verification requires a mapping, if only an empty one; without it the library would be
  // rejected for that and not for the yield.
  library.setMappingAttr(builder.getDictionaryAttr({}));
  builder.createBlock(&library.getBody());
  auto size = ConstSizeOp::create(builder, loc, int64_t(2));
  // One operand against a parent with no results: 1 is not 0, so the library is rejected.
  auto valued = YieldOp::create(builder, loc, ValueRange{size.getResult()});
  ASSERT_TRUE(valued);
  EXPECT_EQ(verifyMessage(library),
            "'shape.yield' op number of operands does not match number of results of its parent");
  // Makes room for the second yield, as a terminator has to be the last operation of its block.
  // The builder still points to the end of that block.
  valued->erase();
  auto empty = YieldOp::create(builder, loc);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getNumOperands(), 0u);
  EXPECT_EQ(verifyMessage(library), "");
}

// The two terminators are free of effects and speculatable; the function, the library and the
// reduction tell the framework nothing about their effects, so none of them is pure.
TEST_F(Functions, OnlyTheTerminatorsArePure) {
  auto library = FunctionLibraryOp::create(builder, loc, "lib");
  auto function = FuncOp::create(builder, loc, "f", signature({ShapeType::get(&context)}, {}));
  Block *entry = builder.createBlock(&function.getBody(), function.getBody().end(),
                                     function.getArgumentTypes(), {loc});
  // No initial values are given, so the reduction has no results and a yield without operands ends
  // its body.
  auto reduce = ReduceOp::create(builder, loc, entry->getArgument(0), ValueRange{});
  auto ret = ReturnOp::create(builder, loc, ValueRange{});
  // The return is already in the entry block by now; from here on the builder works inside the
  // reduction's body.
  builder.setInsertionPointToEnd(&reduce.getRegion().front());
  auto yield = YieldOp::create(builder, loc);
  struct Case {
    Operation *op;
    bool pure;
  };
  const Case cases[] = {
      {library, false}, {function, false}, {reduce, false}, {ret, true}, {yield, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.op->getName().getStringRef().str());
    // Purity needs both no effects and speculatability, so the three answers have to agree for
    // each operation. An operation that implements neither interface counts as having unknown
    // effects.
    EXPECT_EQ(isPure(c.op), c.pure);
    EXPECT_EQ(isa<MemoryEffectOpInterface>(c.op), c.pure);
    EXPECT_EQ(isa<ConditionallySpeculatable>(c.op), c.pure);
  }
  // Covers the reduction and both terminators, which are nested in the function. The library has
  // been given no mapping and is not verified here.
  EXPECT_EQ(verifyMessage(function), "");
}

} // namespace
