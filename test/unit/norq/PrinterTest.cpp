// The textual printer: builtin types and attributes, and IR built with builders in the
// dialect of PrinterTestDialect.h, printed in custom and generic form.
#include "PrinterTestDialect.h"

#include "norq/IR/BuiltinOps.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace norq;
using namespace norq::printer_test;

namespace {

// ----- Fixture -------------------------------------------------------------------------------

class PrinterTest : public ::testing::Test {
protected:
  // Loading the dialect registers its type, attribute and operations before a test builds them.
  // Allowing unregistered dialects lets the tests create "other.*" operations, whose dialect is
  // not loaded here.
  PrinterTest() : builder(&context) {
    context.getOrLoadDialect<TestDialect>();
    context.allowUnregisteredDialects();
  }

  // Serves values, types, attributes, locations and blocks, whether temporaries or named objects.
  // A call with an Operation pointer or a ModuleOp goes to the overloads below, because a
  // non-template wins over an equally good template.
  template <typename T> static std::string print(T &&entity) {
    std::string text;
    raw_string_ostream os(text);
    entity.print(os);
    return text;
  }
  /// Custom forms whether or not the IR verifies: these tests build IR that need not
  /// (operations of unloaded dialects, bodies without terminators).
  static std::string print(Operation *op, bool generic = false, bool debugInfo = false) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os, generic, debugInfo, /*assumeVerified=*/true);
    return text;
  }
  static std::string print(ModuleOp module, bool generic = false) {
    return print(module.getOperation(), generic);
  }
  /// A detached unregistered operation.
  Operation *createOther(StringRef name, ValueRange operands, TypeRange results,
                         unsigned numRegions = 0, ArrayRef<Block *> successors = {}) {
    // The regions added here hold no blocks, so a test that needs a body must create one. The
    // result belongs to no block: the caller either inserts it into one or calls destroy() on it.
    OperationState state(loc(), name);
    state.addOperands(operands);
    state.addTypes(results);
    state.addSuccessors(successors);
    for (unsigned i = 0; i < numRegions; ++i)
      state.addRegion();
    return Operation::create(state);
  }
  Location loc() { return builder.getUnknownLoc(); }
  // The file name is fixed, so a test varies line and column alone and expects text such as
  // "f.norq":3:7.
  Location fileLoc(unsigned line, unsigned column) {
    return FileLineColLoc::get(&context, "f.norq", line, column);
  }

  // Must stay declared before the builder. Members are constructed in this order and destroyed in
  // reverse, so the context exists whenever the builder's pointer to it is in use.
  NORQContext context;
  OpBuilder builder;
};

// ----- Types and attributes ------------------------------------------------------------------

TEST_F(PrinterTest, BuiltinTypes) {
  Type i32 = builder.getI32Type(), f32 = builder.getF32Type(), index = builder.getIndexType();
  // This value alone prints as `?`: {4, dyn, 3} gives 4x?x3. Another negative size is printed as a
  // number, so {0, -2} gives 0x-2.
  int64_t dyn = ShapedType::kDynamic;
  // Function types are the subtle rows. A single result has no parentheses, several results do,
  // and a single result that is itself a function type gets them too, or its arrow would run into
  // the outer one.
  const std::pair<Type, const char *> cases[] = {
      {index, "index"},
      {builder.getI1Type(), "i1"},
      {i32, "i32"},
      {IntegerType::get(&context, 8, IntegerType::Signed), "si8"},
      {IntegerType::get(&context, 16, IntegerType::Unsigned), "ui16"},
      {builder.getF16Type(), "f16"},
      {builder.getBF16Type(), "bf16"},
      {f32, "f32"},
      {builder.getF64Type(), "f64"},
      {builder.getNoneType(), "none"},
      {TokenType::get(&context), "token"},
      {RankedTensorType::get({4, dyn, 3}, f32), "tensor<4x?x3xf32>"},
      {RankedTensorType::get({}, f32), "tensor<f32>"},
      {RankedTensorType::get({0, -2}, i32), "tensor<0x-2xi32>"},
      {UnrankedTensorType::get(f32), "tensor<*xf32>"},
      {RankedTensorType::get({3}, index, MarkAttr::get(&context)), "tensor<3xindex, #test.mark>"},
      {MemRefType::get({4, dyn}, f32), "memref<4x?xf32>"},
      {VectorType::get({4}, f32), "vector<4xf32>"},
      {builder.getFunctionType({i32, index}, {f32}), "(i32, index) -> f32"},
      {builder.getFunctionType({i32}, {f32, index}), "(i32) -> (f32, index)"},
      {builder.getFunctionType({}, {}), "() -> ()"},
      {builder.getFunctionType({i32}, {builder.getFunctionType({i32}, {i32})}),
       "(i32) -> ((i32) -> i32)"},
      {ThingType::get(&context), "!test.thing"},
      {RankedTensorType::get({2}, ThingType::get(&context)), "tensor<2x!test.thing>"},
      {Type(), "<<NULL TYPE>>"},
  };
  for (const auto &[type, expected] : cases)
    EXPECT_EQ(print(type), expected);
}

TEST_F(PrinterTest, BuiltinAttributes) {
  Type index = builder.getIndexType(), i64 = builder.getI64Type();
  auto tensorOf = [&](ArrayRef<int64_t> shape, Type element) {
    return ShapedType(RankedTensorType::get(shape, element));
  };
  // Deliberately not in name order: the expected text lists a, b, "quoted key", test.op. It also
  // shows that a key with a space is quoted and that a unit value prints as the key alone.
  NamedAttribute entries[] = {
      builder.getNamedAttr("test.op", builder.getSymbolRefAttr("f")),
      builder.getNamedAttr("quoted key", builder.getIntegerAttr(builder.getI32Type(), 2)),
      builder.getNamedAttr("b", builder.getUnitAttr()),
      builder.getNamedAttr("a", builder.getI64IntegerAttr(1)),
  };
  // An i64 integer has no type suffix (42), whereas index, i32 and ui8 values name theirs. The
  // smallest i64 is written as a subtraction because its magnitude does not fit the signed type.
  // Infinity has no decimal form and prints as its bit pattern. A dense tensor given one element
  // for three places prints that element once, and otherwise its brackets follow the shape, so
  // 2x1x2 nests three deep.
  const std::pair<Attribute, const char *> cases[] = {
      {builder.getI64IntegerAttr(42), "42"},
      {builder.getI64IntegerAttr(-9223372036854775807 - 1), "-9223372036854775808"},
      {builder.getIndexAttr(7), "7 : index"},
      {builder.getI32IntegerAttr(-5), "-5 : i32"},
      {builder.getIntegerAttr(IntegerType::get(&context, 8, IntegerType::Unsigned), 255),
       "255 : ui8"},
      {builder.getIntegerAttr(IntegerType::get(&context, 8, IntegerType::Signed), -1), "-1 : si8"},
      {builder.getBoolAttr(true), "true"},
      {builder.getBoolAttr(false), "false"},
      {builder.getF32FloatAttr(1.5f), "1.5 : f32"},
      {builder.getF64FloatAttr(1.0), "1.0 : f64"},
      {builder.getF64FloatAttr(0.1), "0.1 : f64"},
      {builder.getF64FloatAttr(-0.0), "-0.0 : f64"},
      {builder.getF64FloatAttr(1e100), "1.0e+100 : f64"},
      {builder.getF64FloatAttr(2.5e-7), "2.5e-07 : f64"},
      {builder.getF64FloatAttr(INFINITY), "0x7FF0000000000000 : f64"},
      {builder.getStringAttr("a\\b\"c\nd\te\x01"), "\"a\\\\b\\\"c\\nd\\te\\01\""},
      {builder.getStringAttr(""), "\"\""},
      {builder.getArrayAttr(
           {builder.getI64IntegerAttr(1), builder.getStringAttr("x"), builder.getUnitAttr()}),
       "[1, \"x\", unit]"},
      {builder.getArrayAttr({}), "[]"},
      {builder.getDictionaryAttr(entries), "{a = 1, b, \"quoted key\" = 2 : i32, test.op = @f}"},
      {builder.getDictionaryAttr({}), "{}"},
      {builder.getTypeAttr(builder.getI32Type()), "i32"},
      {builder.getTypeAttr(tensorOf({3}, index)), "tensor<3xindex>"},
      {builder.getSymbolRefAttr("sym"), "@sym"},
      {builder.getSymbolRefAttr("with space"), "@\"with space\""},
      {SymbolRefAttr::get(&context, "sym", {FlatSymbolRefAttr::get(&context, "nested")}),
       "@sym::@nested"},
      {builder.getUnitAttr(), "unit"},
      {builder.getIndexTensorAttr({1, 2}), "dense<[1, 2]> : tensor<2xindex>"},
      {DenseElementsAttr::get(tensorOf({3}, index), ArrayRef<int64_t>{5}),
       "dense<5> : tensor<3xindex>"},
      {DenseElementsAttr::get(tensorOf({2, 2}, i64), ArrayRef<int64_t>{1, 2, 3, 4}),
       "dense<[[1, 2], [3, 4]]> : tensor<2x2xi64>"},
      {DenseElementsAttr::get(tensorOf({2, 1, 2}, i64), ArrayRef<int64_t>{1, 2, 3, 4}),
       "dense<[[[1, 2]], [[3, 4]]]> : tensor<2x1x2xi64>"},
      {DenseElementsAttr::get(tensorOf({}, index), ArrayRef<int64_t>{-3}),
       "dense<-3> : tensor<index>"},
      {builder.getIndexTensorAttr({}), "dense<> : tensor<0xindex>"},
      {DenseElementsAttr::get(tensorOf({2}, builder.getI1Type()), ArrayRef<bool>{true, false}),
       "dense<[true, false]> : tensor<2xi1>"},
      {MarkAttr::get(&context), "#test.mark"},
      {Attribute(), "<<NULL ATTRIBUTE>>"},
  };
  for (const auto &[attr, expected] : cases)
    EXPECT_EQ(print(attr), expected);

  // Without their types, numbers are bare; other attributes are unchanged.
  auto elided = [](Attribute attr) {
    std::string text;
    raw_string_ostream os(text);
    attr.print(os, /*elideType=*/true);
    return text;
  };
  EXPECT_EQ(elided(builder.getIndexAttr(7)), "7");
  EXPECT_EQ(elided(builder.getF32FloatAttr(2.0f)), "2.0");
  // The tensor keeps its type even when types are elided, since the shape cannot be told from the
  // elements: a single 1 prints as dense<1> for a tensor of any static size.
  EXPECT_EQ(elided(builder.getIndexTensorAttr({1})), "dense<1> : tensor<1xindex>");
}

TEST_F(PrinterTest, Locations) {
  StringAttr name = builder.getStringAttr("name");
  // The loc(...) wrapper appears once, at the outermost level; locations nested in a name or a
  // fused list print without it. A name created without a child prints no parentheses after it.
  const std::pair<Location, const char *> cases[] = {
      {loc(), "loc(unknown)"},
      {fileLoc(3, 7), "loc(\"f.norq\":3:7)"},
      {FileLineColLoc::get(&context, "a \"b\".norq", 1, 2), "loc(\"a \\\"b\\\".norq\":1:2)"},
      {builder.getFusedLoc({fileLoc(1, 2), fileLoc(3, 4)}),
       "loc(fused[\"f.norq\":1:2, \"f.norq\":3:4])"},
      {NameLoc::get(name), "loc(\"name\")"},
      {NameLoc::get(name, fileLoc(1, 1)), "loc(\"name\"(\"f.norq\":1:1))"},
      {NameLoc::get(name, NameLoc::get(builder.getStringAttr("inner"),
                                       builder.getFusedLoc({fileLoc(1, 1), fileLoc(2, 2)}))),
       "loc(\"name\"(\"inner\"(fused[\"f.norq\":1:1, \"f.norq\":2:2])))"},
  };
  for (const auto &[location, expected] : cases)
    EXPECT_EQ(print(location), expected);

  // A long chain of names prints without exhausting the stack.
  Location deep = fileLoc(1, 1);
  // Each pass wraps the previous location, so the file location ends up under 100000 names. A
  // printer that recursed once per name would need that many stack frames.
  for (int i = 0; i < 100000; ++i)
    deep = NameLoc::get(name, deep);
  std::string text = print(deep);
  // The length is 4 for the opening "loc(", 8 for each name (six characters of quoted text and two
  // parentheses), 12 for the file location and 1 for the last parenthesis: 800017 in total.
  EXPECT_EQ(text.size(), 4 + 100000 * 8 + std::string("\"f.norq\":1:1").size() + 1);
}

// ----- Operations ----------------------------------------------------------------------------

/// A module with two functions, result groups, a nested region and an unregistered op.
class PrinterIRTest : public PrinterTest {
protected:
  // Builds the IR from the outside in, moving the builder's insertion point before each group of
  // operations. The expected texts below depend on this exact order, because names and numbers are
  // given out as values are met.
  PrinterIRTest() : module(ModuleOp::create(loc())) {
    Type index = builder.getIndexType();
    builder.setInsertionPointToEnd(module->getBody());
    auto f = builder.create<FuncOp>(loc(), "f", TypeRange{index, ThingType::get(&context)});
    // The function's build method has already made this block and its arguments, so front() is
    // valid at once.
    Block *body = &f->getRegion(0).front();
    builder.setInsertionPointToEnd(body);
    // Two constants with the same value suggest the same name, c7. The second has to be renamed,
    // which the custom form shows as %c7_0.
    Value c7 = builder.create<ConstOp>(loc(), 7)->getResult(0);
    Value c7b = builder.create<ConstOp>(loc(), 7)->getResult(0);
    Value sum = builder.create<AddOp>(loc(), c7, body->getArgument(0))->getResult(0);
    Operation *split = builder.create<SplitOp>(loc(), sum);
    // Its region has no block yet; the next step adds one. As the operation is not isolated, code
    // inside the region may use values of the function body, such as the second result of the
    // split.
    Operation *pair = builder.insert(
        createOther("other.pair", split->getResult(0), TypeRange{index, index}, /*numRegions=*/1));
    Block *inner = builder.createBlock(&pair->getRegion(0), {}, TypeRange{index}, {loc()});
    builder.insert(createOther("other.yield", {inner->getArgument(0), split->getResult(1)}, {}));
    // Creating the inner block moved the insertion point into it, which is why the yield landed
    // there. Without this reset the return would follow the yield inside the nested region.
    builder.setInsertionPointToEnd(body);
    // Takes the second result of a two-result group, so the printed operand needs an index: %1#1.
    builder.create<ReturnOp>(loc(), ValueRange{pair->getResult(1), c7b});

    builder.setInsertionPointToEnd(module->getBody());
    auto g = builder.create<FuncOp>(loc(), "g", TypeRange{});
    // An attribute with no place in the function's own syntax, so that the `attributes` clause has
    // something to show.
    g->setAttr("test.flag", builder.getUnitAttr());
    builder.setInsertionPointToEnd(&g->getRegion(0).front());
    // The same value again, now in another isolated function: it prints as %c7 with no suffix,
    // because names start afresh there.
    builder.create<ConstOp>(loc(), 7);
    builder.create<ReturnOp>(loc());
  }

  // Owns the whole IR. As a member of the derived fixture it is destroyed before the context in
  // the base, which its types and attributes belong to.
  OwningOpRef<ModuleOp> module;
};

TEST_F(PrinterIRTest, CustomForm) {
  // Inside a function the "test." prefix is dropped from custom forms (`const`, `return`) but kept
  // in the quoted generic ones. Values with suggested names use up no number, so the sum is %0 and
  // the pair %1. The argument of the nested block continues the function's count as %arg2. The
  // return of g has no operands and is left out.
  EXPECT_EQ(print(*module), "module {\n"
                            "  test.func @f(%arg0: index, %arg1: !test.thing) {\n"
                            "    %c7 = const 7 : index\n"
                            "    %c7_0 = const 7 : index\n"
                            "    %0 = \"test.add\"(%c7, %arg0) : (index, index) -> index\n"
                            "    %head, %tail = \"test.split\"(%0) : (index) -> (index, index)\n"
                            "    %1:2 = \"other.pair\"(%head) ({\n"
                            "    ^bb0(%arg2: index):\n"
                            "      \"other.yield\"(%arg2, %tail) : (index, index) -> ()\n"
                            "    }) : (index) -> (index, index)\n"
                            "    return %1#1, %c7_0 : index, index\n"
                            "  }\n"
                            "  test.func @g() attributes {test.flag} {\n"
                            "    %c7 = const 7 : index\n"
                            "  }\n"
                            "}");
}

TEST_F(PrinterIRTest, GenericForm) {
  // Name suggestions are ignored here, so results are numbered from %0 and start over in g, while
  // arguments keep their %arg names. The constant's property stands in <{...}> before the type,
  // and ordinary attributes follow the regions. The entry block of f is labelled because it has
  // arguments; that of g has none and gets no label. Empty returns are printed.
  EXPECT_EQ(print(*module, /*generic=*/true),
            "\"builtin.module\"() ({\n"
            "  \"test.func\"() ({\n"
            "  ^bb0(%arg0: index, %arg1: !test.thing):\n"
            "    %0 = \"test.const\"() <{value = 7 : index}> : () -> index\n"
            "    %1 = \"test.const\"() <{value = 7 : index}> : () -> index\n"
            "    %2 = \"test.add\"(%0, %arg0) : (index, index) -> index\n"
            "    %3:2 = \"test.split\"(%2) : (index) -> (index, index)\n"
            "    %4:2 = \"other.pair\"(%3#0) ({\n"
            "    ^bb0(%arg2: index):\n"
            "      \"other.yield\"(%arg2, %3#1) : (index, index) -> ()\n"
            "    }) : (index) -> (index, index)\n"
            "    \"test.return\"(%4#1, %1) : (index, index) -> ()\n"
            "  }) {sym_name = \"f\"} : () -> ()\n"
            "  \"test.func\"() ({\n"
            "    %0 = \"test.const\"() <{value = 7 : index}> : () -> index\n"
            "    \"test.return\"() : () -> ()\n"
            "  }) {sym_name = \"g\", test.flag} : () -> ()\n"
            "}) : () -> ()");
}

// IR that does not verify may use a value or a block of another isolated operation, printed
// before or after the use: the use prints the name the value or block has in its own scope.
TEST_F(PrinterIRTest, UsesAcrossIsolatedOperationsPrintTheirNames) {
  // References to the two function bodies, taken as first and last operation of the module. They
  // stay valid while operations are inserted into them.
  Block &fBody = module->getBody()->front().getRegion(0).front();
  Block &gBody = module->getBody()->back().getRegion(0).front();
  Value fSecondConst = std::next(fBody.begin())->getResult(0);
  Value gConst = gBody.front().getResult(0);
  // Inserting before the return keeps it last and leaves the numbers of the earlier values alone,
  // because the added operations have no results.
  builder.setInsertionPoint(&fBody.back());
  builder.insert(createOther("other.use", {gConst}, {}));
  builder.setInsertionPoint(&gBody.back());
  builder.insert(createOther("other.use", {fSecondConst, fBody.getArgument(1)}, {}));
  // A successor in a different function: it prints as ^bb0, the label that block has within f.
  builder.insert(createOther("other.br", {}, {}, 0, {&fBody}));
  // f's use is g's first value, g's uses are f's second value and argument, and f's entry.
  std::string text = print(*module, /*generic=*/true);
  for (const char *use : {"    \"other.use\"(%0) : (index) -> ()\n",
                          "    \"other.use\"(%1, %arg1) : (index, !test.thing) -> ()\n",
                          "    \"other.br\"() [^bb0] : () -> ()\n"})
    EXPECT_NE(text.find(use), std::string::npos) << use << "is not in:\n" << text;
  // The string is read while the stream is still alive, which relies on the stream writing through
  // without a flush. Printing as an operand uses suggested names, hence %c7 here and %0 in the
  // generic text above.
  std::string name;
  raw_string_ostream os(name);
  gConst.printAsOperand(os);
  EXPECT_EQ(name, "%c7");
}

TEST_F(PrinterIRTest, PartsPrintWithTheirOwnScope) {
  Operation *f = &module->getBody()->front();
  Block &body = f->getRegion(0).front();
  // Two steps past the first operation skips both constants and reaches the addition.
  Operation *add = &*std::next(body.begin(), 2);
  // Operands defined outside the printed operation are not known to it.
  EXPECT_EQ(print(add), "%0 = \"test.add\"(<<UNKNOWN SSA VALUE>>, <<UNKNOWN SSA VALUE>>) : "
                        "(index, index) -> index");
  // A value prints as its name in the whole IR, or as its definition.
  std::string name;
  raw_string_ostream os(name);
  // Both calls write to the same stream with nothing between them, so the names run together. The
  // sum is %0 because the constants before it have names of their own.
  add->getResult(0).printAsOperand(os);
  body.getArgument(1).printAsOperand(os);
  EXPECT_EQ(name, "%0%arg1");
  EXPECT_EQ(print(body.getArgument(1)), "<block argument> of type '!test.thing' at index: 1");
  EXPECT_EQ(print(Value()), "<<NULL VALUE>>");
}

TEST_F(PrinterTest, BlocksSuccessorsAndLocations) {
  Type index = builder.getIndexType();
  // Stays detached throughout, which makes it the top of what is printed; the builder works
  // directly on its region.
  Operation *root = createOther("other.root", {}, {}, /*numRegions=*/1);
  root->setLoc(fileLoc(1, 1));
  Region &region = root->getRegion(0);
  Block *entry = builder.createBlock(&region);
  // Placed at the end of the region, so it is the second block and prints as ^bb1. The arguments
  // have distinct locations so that the debug output can show which belongs to which.
  Block *exit =
      builder.createBlock(&region, region.end(), {index, index}, {fileLoc(5, 6), fileLoc(5, 20)});
  builder.setInsertionPointToEnd(entry);
  Operation *value = builder.insert(createOther("other.value", {}, {index}));
  value->setLoc(fileLoc(2, 3));
  Operation *branch = builder.insert(createOther("other.br", {value->getResult(0)}, {}, 0, {exit}));
  branch->setLoc(NameLoc::get(builder.getStringAttr("br")));
  builder.setInsertionPointToEnd(exit);
  builder.insert(createOther("other.end", {exit->getArgument(1)}, {}));

  // The entry block has no label but still counts as bb0. Arguments of a later block are numbered
  // together with the results, %1 and %2 after %0, instead of getting %arg names.
  const char *plain = "\"other.root\"() ({\n"
                      "  %0 = \"other.value\"() : () -> index\n"
                      "  \"other.br\"(%0) [^bb1] : (index) -> ()\n"
                      "^bb1(%1: index, %2: index):\n"
                      "  \"other.end\"(%2) : (index) -> ()\n"
                      "}) : () -> ()";
  EXPECT_EQ(print(root), plain);
  // With debug info each operation's location follows its type and each block argument's location
  // follows the argument. An unknown location is printed as well, not skipped.
  EXPECT_EQ(print(root, /*generic=*/false, /*debugInfo=*/true),
            "\"other.root\"() ({\n"
            "  %0 = \"other.value\"() : () -> index loc(\"f.norq\":2:3)\n"
            "  \"other.br\"(%0) [^bb1] : (index) -> () loc(\"br\")\n"
            "^bb1(%1: index loc(\"f.norq\":5:6), %2: index loc(\"f.norq\":5:20)):\n"
            "  \"other.end\"(%2) : (index) -> () loc(unknown)\n"
            "}) : () -> () loc(\"f.norq\":1:1)");
  // A block on its own is ^bb0 and names its arguments like any other block's.
  EXPECT_EQ(print(*exit), "^bb0(%0: index, %1: index):\n"
                          "  \"other.end\"(%1) : (index) -> ()\n");
  // No block or owning reference holds this operation, so the test must free it; its region, with
  // both blocks and their operations, goes with it.
  root->destroy();
}

TEST_F(PrinterTest, EmptyRegionsAndBlocks) {
  Operation *op = createOther("other.op", {}, {}, /*numRegions=*/3);
  // Of the three regions the first has no block, the second an empty block and the third an empty
  // block with an argument. The ^bb0 label is what tells the second from the first in the text.
  op->getRegion(1).emplaceBlock();
  op->getRegion(2).emplaceBlock().addArgument(builder.getIndexType(), loc());
  // The generic form keeps every block, so that it reads back the same.
  EXPECT_EQ(print(op), "\"other.op\"() ({\n"
                       "}, {\n"
                       "^bb0:\n"
                       "}, {\n"
                       "^bb0(%arg0: index):\n"
                       "}) : () -> ()");
  op->destroy();

  // A custom form can leave out an empty body and an operand-less terminator.
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc(), "named");
  // The module's name is printed as a symbol after the keyword, so the attribute list holds just
  // this entry.
  module->getOperation()->setAttr("a", builder.getI64IntegerAttr(1));
  EXPECT_EQ(print(*module), "module @named attributes {a = 1} {\n}");
  builder.setInsertionPointToEnd(module->getBody());
  auto f = builder.create<FuncOp>(loc(), "f", TypeRange{});
  builder.setInsertionPointToEnd(&f->getRegion(0).front());
  // Has no operands, so the function's custom form omits it and the printed body is empty.
  builder.create<ReturnOp>(loc());
  // An operation at the end of a block that is not known to be a terminator always prints.
  builder.setInsertionPointToEnd(module->getBody());
  // It is last in the module body, the place where a terminator would be dropped, but nothing
  // registers it as one.
  builder.insert(createOther("other.last", {}, {}));
  EXPECT_EQ(print(*module), "module @named attributes {a = 1} {\n"
                            "  test.func @f() {\n"
                            "  }\n"
                            "  \"other.last\"() : () -> ()\n"
                            "}");
}

TEST_F(PrinterTest, NamesAreUniqueAndValid) {
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc());
  builder.setInsertionPointToEnd(module->getBody());
  auto f = builder.create<FuncOp>(loc(), "f", TypeRange{builder.getIndexType()});
  builder.setInsertionPointToEnd(&f->getRegion(0).front());
  // Repeats take the first free suffix: c7, c7_0, c7_1. The minus sign is allowed in a name, so -1
  // gives c-1.
  for (int64_t value : {7, 7, 7, -1})
    builder.create<ConstOp>(loc(), value);
  // Suggestions that clash with argument names, taken suffixes or the syntax of names.
  for (StringRef name : {"c7", "c7_0", "arg0", "9lives", "a b:c", "", "x$.-y"})
    builder.create<NamedOp>(loc(), name);
  // The fourth "c7" finds suffixes 0 and 1 taken and becomes c7_2. The suggestion "c7_0" is itself
  // taken, so it gets a suffix of its own: c7_0_0. A leading digit would read as a numbered value,
  // so 9lives gains an underscore, and the space and colon in "a b:c" turn into underscores. The
  // characters $, . and - pass unchanged.
  EXPECT_EQ(print(*module), "module {\n"
                            "  test.func @f(%arg0: index) {\n"
                            "    %c7 = const 7 : index\n"
                            "    %c7_0 = const 7 : index\n"
                            "    %c7_1 = const 7 : index\n"
                            "    %c-1 = const -1 : index\n"
                            "    %c7_2 = \"test.named\"() {name = \"c7\"} : () -> index\n"
                            "    %c7_0_0 = \"test.named\"() {name = \"c7_0\"} : () -> index\n"
                            "    %arg0_0 = \"test.named\"() {name = \"arg0\"} : () -> index\n"
                            "    %_9lives = \"test.named\"() {name = \"9lives\"} : () -> index\n"
                            "    %a_b_c = \"test.named\"() {name = \"a b:c\"} : () -> index\n"
                            "    %0 = \"test.named\"() {name = \"\"} : () -> index\n"
                            "    %x$.-y = \"test.named\"() {name = \"x$.-y\"} : () -> index\n"
                            "  }\n"
                            "}");
}

TEST_F(PrinterTest, InvalidIRPrintsGenerically) {
  // A null operand, a null result type and a null attribute value do not stop the printer.
  Operation *op = createOther("other.op", {}, {Type()});
  // Inserted after creation, so the operand list holds a null value. Its type then prints as the
  // null type placeholder in the signature, next to the null result type.
  op->insertOperands(0, {Value()});
  op->setAttr("bad", Attribute());
  EXPECT_EQ(print(op, /*generic=*/true),
            "%0 = \"other.op\"(<<NULL VALUE>>) {bad = <<NULL ATTRIBUTE>>} : (<<NULL TYPE>>) -> "
            "<<NULL TYPE>>");
  op->destroy();
}

TEST_F(PrinterTest, DeepNestingPrints) {
  // As deep as the parser accepts.
  Operation *root = createOther("other.op", {}, {}, /*numRegions=*/1);
  Operation *current = root;
  // Every pass puts one operation into a new block of the previous one and steps into it. The
  // block takes ownership, so destroying the root later frees the whole chain.
  for (int i = 0; i < 1000; ++i) {
    Block &block = current->getRegion(0).emplaceBlock();
    Operation *nested = createOther("other.op", {}, {}, /*numRegions=*/1);
    block.push_back(nested);
    current = nested;
  }
  std::string text = print(root);
  // Indentation grows by two spaces a level, so the innermost of the 1000 nested operations stands
  // behind 2000. The one around it has 1998, so a match proves that the deepest level was printed.
  EXPECT_NE(text.find(std::string(2000, ' ') + "\"other.op\"() ({"), std::string::npos);
  root->destroy();
}

} // namespace
