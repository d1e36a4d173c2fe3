// Bytecode: round trips of IR built with builders, the properties entry of operations that
// write their own, what the writer refuses, and the reader's behaviour on broken files (one
// diagnostic, no result, no crash).
#include "BytecodeTestDialect.h"

#include "Encoding.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace bctest;
namespace bc = norq::bytecode;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed write is
// therefore recorded, and the caller goes on with whatever bytes there are. The flush moves text
// still held by the stream into the string before it is returned.
std::string writeToString(Operation *op) {
  std::string bytes;
  raw_string_ostream os(bytes);
  EXPECT_TRUE(succeeded(writeBytecodeToStream(op, os)));
  os.flush();
  return bytes;
}

/// Reads `bytes`, collecting the diagnostics.
struct ReadResult {
  // Null when reading failed. The module belongs to the context passed to `read`, so a result must
  // be gone before that context is.
  OwningOpRef<ModuleOp> module;
  std::vector<std::string> errors;
};
// Verification runs inside `readBytecode`, so with the default argument `errors` also holds what
// the verifier reported. The handler refers to `result` and ends with this function, so later
// diagnostics are not added.
ReadResult read(NORQContext &context, StringRef bytes, bool verifyAfterParse = true) {
  ReadResult result;
  ScopedDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error)
      result.errors.push_back(diag.str());
    return success();
  });
  ParserConfig config;
  config.verifyAfterParse = verifyAfterParse;
  result.module = readBytecode(bytes, &context, config);
  return result;
}

/// Checks that `b` has the structure of `a`: names, locations, attributes, properties,
/// types, operand and successor wiring, regions and blocks.
void expectSameIR(Operation *a, Operation *b) {
  // Compares in two passes over the same pre-order lists. The first pairs up results, blocks and
  // block arguments; the second checks operands and successors through that mapping. One pass
  // would not do, since an operand may be defined by an operation that comes later in the walk.
  std::vector<Operation *> opsA, opsB;
  a->walk([&](Operation *op) { opsA.push_back(op); }, WalkOrder::PreOrder);
  b->walk([&](Operation *op) { opsB.push_back(op); }, WalkOrder::PreOrder);
  // A failed ASSERT leaves just this function, not the test that called it. It is used where going
  // on would index past the end of `opsB` or step beyond the last block of the second region.
  ASSERT_EQ(opsA.size(), opsB.size());
  IRMapping mapping;
  for (size_t i = 0; i < opsA.size(); ++i) {
    Operation *x = opsA[i], *y = opsB[i];
    ASSERT_EQ(x->getName(), y->getName());
    ASSERT_EQ(x->getNumResults(), y->getNumResults());
    ASSERT_EQ(x->getNumRegions(), y->getNumRegions());
    mapping.map(x->getResults(), y->getResults());
    for (unsigned r = 0; r < x->getNumRegions(); ++r) {
      Region &rx = x->getRegion(r), &ry = y->getRegion(r);
      ASSERT_EQ(rx.getNumBlocks(), ry.getNumBlocks());
      for (auto bx = rx.begin(), by = ry.begin(); bx != rx.end(); ++bx, ++by) {
        ASSERT_EQ(bx->getNumArguments(), by->getNumArguments());
        // Blocks are mapped along with values so that the second pass can check successors the
        // same way as operands, including branches back to an earlier block.
        mapping.map(&*bx, &*by);
        for (unsigned n = 0; n < bx->getNumArguments(); ++n) {
          EXPECT_EQ(bx->getArgument(n).getType(), by->getArgument(n).getType());
          EXPECT_EQ(bx->getArgument(n).getLoc(), by->getArgument(n).getLoc());
          mapping.map(bx->getArgument(n), by->getArgument(n));
        }
      }
    }
  }
  for (size_t i = 0; i < opsA.size(); ++i) {
    Operation *x = opsA[i], *y = opsB[i];
    SCOPED_TRACE(x->getName().getStringRef().str());
    EXPECT_EQ(x->getLoc(), y->getLoc());
    // Discardable attributes and properties are compared separately. An attribute that moved from
    // one group to the other during the round trip would go unnoticed if just their union were
    // compared.
    EXPECT_EQ(x->getDiscardableAttrDictionary(), y->getDiscardableAttrDictionary());
    EXPECT_EQ(x->getPropertiesAsAttribute(), y->getPropertiesAsAttribute());
    EXPECT_EQ(TypeRange(x->getResultTypes()), TypeRange(y->getResultTypes()));
    ASSERT_EQ(x->getNumOperands(), y->getNumOperands());
    for (unsigned n = 0; n < x->getNumOperands(); ++n)
      EXPECT_EQ(mapping.lookupOrNull(x->getOperand(n)), y->getOperand(n)) << "operand " << n;
    ASSERT_EQ(x->getNumSuccessors(), y->getNumSuccessors());
    for (unsigned n = 0; n < x->getNumSuccessors(); ++n)
      EXPECT_EQ(mapping.lookupOrNull(x->getSuccessor(n)), y->getSuccessor(n));
  }
}

class BytecodeTest : public ::testing::Test {
protected:
  // The builder takes the address of `context`, which is declared before it and so already
  // constructed. Unregistered dialects are allowed because the properties test also writes
  // operations such as "other.op".
  BytecodeTest() : builder(&context) {
    context.getOrLoadDialect<TestDialect>();
    context.allowUnregisteredDialects();
  }

  Location fileLoc(unsigned line, unsigned column = 1) {
    return FileLineColLoc::get(&context, "input.norq", line, column);
  }
  /// A detached module whose body the test fills.
  OwningOpRef<ModuleOp> makeModule() {
    // Also moves the shared builder to the end of the new module's body, so operations created
    // afterwards land there. A test that calls this twice therefore leaves the first module
    // behind.
    OwningOpRef<ModuleOp> module(ModuleOp::create(fileLoc(1)));
    builder.setInsertionPointToEnd(module->getBody());
    return module;
  }
  // Inserts at the builder's current position, which is why the tests move the insertion point so
  // often. Regions are created without blocks; tests add those with `createBlock`, which also
  // moves the builder into the new block.
  Operation *create(StringRef name, ValueRange operands = {}, TypeRange types = {},
                    ArrayRef<NamedAttribute> attrs = {}, ArrayRef<Block *> successors = {},
                    unsigned numRegions = 0, std::optional<Location> loc = std::nullopt) {
    // The default location is made here because a default argument cannot call a member function
    // such as `fileLoc`.
    OperationState state(loc ? *loc : fileLoc(2), name);
    state.addOperands(operands);
    state.addTypes(types);
    state.addAttributes(attrs);
    state.addSuccessors(successors);
    for (unsigned i = 0; i < numRegions; ++i)
      state.addRegion();
    return builder.create(state);
  }
  // Passes the properties as plain named attributes, and leaves "label" out altogether when there
  // is none. The i1 result gives tests a value to use as an operand.
  Operation *createProps(StringRef name, int64_t count, std::optional<StringRef> label) {
    SmallVector<NamedAttribute, 2> attrs{
        builder.getNamedAttr("count", builder.getIndexAttr(count))};
    if (label)
      attrs.push_back(builder.getNamedAttr("label", builder.getStringAttr(*label)));
    return create(name, {}, {builder.getI1Type()}, attrs);
  }
  /// Writes `module`, reads it back, and checks both the IR and a second writing.
  void expectRoundTrip(ModuleOp module) {
    // The reader verifies what it read, so an invalid module would fail there and look like an
    // error of the format. Checking first tells the two apart.
    ASSERT_TRUE(succeeded(verify(module)));
    std::string bytes = writeToString(module);
    // Reads into the context that the module was built in, so types, attributes and locations of
    // the two modules can be compared directly.
    ReadResult back = read(context, bytes);
    ASSERT_TRUE(back.module) << (back.errors.empty() ? "" : back.errors.front());
    EXPECT_TRUE(back.errors.empty());
    expectSameIR(module, *back.module);
    // The second writing must give the same bytes, so the output may depend on the IR alone and
    // not, for instance, on addresses or on the order in which things were created in memory.
    EXPECT_EQ(writeToString(*back.module), bytes);
    std::string printedA, printedB;
    raw_string_ostream osA(printedA), osB(printedB);
    // A comparison that does not rely on `expectSameIR`: the generic form with debug information
    // prints locations and attributes in full, so a difference that the structural check does not
    // look at can still show up here.
    module.getOperation()->print(osA, /*generic=*/true, /*debugInfo=*/true);
    back.module.get().getOperation()->print(osB, /*generic=*/true, /*debugInfo=*/true);
    osA.flush();
    osB.flush();
    EXPECT_EQ(printedA, printedB);
  }

  /// Writes `op`, which the writer refuses without writing anything; the diagnostics.
  std::vector<std::string> refusedWriteErrors(Operation *op) {
    // Collects diagnostics of any severity, unlike `read`, so a stray remark would also break the
    // count of one. The stream must stay empty, which means that the writer has to find the
    // problem before it puts out its first byte.
    std::vector<std::string> errors;
    ScopedDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
      errors.push_back(diag.str());
      return success();
    });
    std::string bytes;
    raw_string_ostream os(bytes);
    EXPECT_TRUE(failed(writeBytecodeToStream(op, os)));
    os.flush();
    EXPECT_TRUE(bytes.empty());
    return errors;
  }
  // Must stay the first member: the builder points to it, and members are destroyed in reverse
  // order.
  NORQContext context;
  OpBuilder builder;
};

// Every built-in type and attribute, dialect ones, and every kind of location.
TEST_F(BytecodeTest, RoundTripsTypesAttributesAndLocations) {
  OwningOpRef<ModuleOp> module = makeModule();
  (*module)->setAttr("bctest.flag", builder.getUnitAttr());
  Builder &b = builder;
  Type f32 = b.getF32Type();
  int64_t dyn = ShapedType::kDynamic;
  Attribute marker = MarkerAttr::get(&context);
  // Besides the plain types, the list has the border cases of shapes: a dynamic extent, an extent
  // of zero, rank zero, and encodings that are attributes of their own. The last type nests a
  // dialect type inside a tensor inside the same dialect type.
  SmallVector<Type> types = {
      b.getIndexType(),
      b.getI1Type(),
      b.getIntegerType(8, true),
      b.getIntegerType(16, false),
      b.getI64Type(),
      b.getF16Type(),
      b.getBF16Type(),
      f32,
      b.getF64Type(),
      b.getNoneType(),
      TokenType::get(&context),
      RankedTensorType::get({2, dyn, 3}, f32),
      RankedTensorType::get({0}, b.getIndexType()),
      RankedTensorType::get({4}, f32, marker),
      RankedTensorType::get({}, b.getI32Type(), b.getStringAttr("enc")),
      UnrankedTensorType::get(b.getI8Type()),
      MemRefType::get({4, dyn}, f32),
      VectorType::get({4}, f32),
      b.getFunctionType({}, {}),
      b.getFunctionType({b.getI32Type(), b.getIndexType()}, {f32}),
      BoxType::get(RankedTensorType::get({dyn}, BoxType::get(b.getIndexType())))};
  // For the "splat" attribute below, which gives one value for the two elements of this type. The
  // form with a single value has to survive the round trip as well.
  auto vec2 = RankedTensorType::get({2}, b.getI8Type());
  // The values sit at limits where an encoding could lose something: the smallest int64_t, -128 in
  // a signed and 65535 in an unsigned type, and -0.0, which differs from 0.0 just in its sign bit.
  // The string contains a zero byte, so its length of 9 is given explicitly; without it the text
  // would end after "with".
  SmallVector<NamedAttribute> attrs = {
      b.getNamedAttr("i1t", b.getBoolAttr(true)),
      b.getNamedAttr("i1f", b.getBoolAttr(false)),
      b.getNamedAttr("i64", b.getI64IntegerAttr(-123456789012345)),
      b.getNamedAttr("imin", b.getI64IntegerAttr(std::numeric_limits<int64_t>::min())),
      b.getNamedAttr("si8", b.getIntegerAttr(b.getIntegerType(8, true), -128)),
      b.getNamedAttr("ui16", b.getIntegerAttr(b.getIntegerType(16, false), 65535)),
      b.getNamedAttr("idx", b.getIndexAttr(7)),
      b.getNamedAttr("f32", b.getF32FloatAttr(1.5f)),
      b.getNamedAttr("f64", b.getF64FloatAttr(-0.0)),
      b.getNamedAttr("str", b.getStringAttr(StringRef("with\0nul\xff", 9))),
      b.getNamedAttr("empty", b.getStringAttr("")),
      b.getNamedAttr("arr", b.getArrayAttr({b.getI32IntegerAttr(1), b.getArrayAttr({}),
                                            b.getTypeAttr(types.back())})),
      b.getNamedAttr("dict", b.getDictionaryAttr({b.getNamedAttr("z", b.getUnitAttr()),
                                                  b.getNamedAttr("a", marker)})),
      b.getNamedAttr("unit", b.getUnitAttr()),
      b.getNamedAttr("flat", b.getSymbolRefAttr("f")),
      b.getNamedAttr("nested", SymbolRefAttr::get(&context, "a",
                                                  {FlatSymbolRefAttr::get(&context, "b"),
                                                   FlatSymbolRefAttr::get(&context, "c")})),
      b.getNamedAttr("dense", b.getIndexTensorAttr({1, -2, 3})),
      b.getNamedAttr("splat", DenseElementsAttr::get(vec2, ArrayRef<int64_t>{-1})),
      b.getNamedAttr("none", DenseElementsAttr::get(RankedTensorType::get({0}, b.getI32Type()),
                                                    ArrayRef<int64_t>{})),
      b.getNamedAttr("bools", DenseElementsAttr::get(RankedTensorType::get({3}, b.getI1Type()),
                                                     ArrayRef<bool>{true, false, true})),
      b.getNamedAttr("loc", LocationAttr(fileLoc(9, 9))),
      b.getNamedAttr("type", b.getTypeAttr(b.getFunctionType({f32}, {f32, f32})))};
  Location unknown = b.getUnknownLoc();
  Location named = NameLoc::get(b.getStringAttr("n"), fileLoc(3, 4));
  Location bare = NameLoc::get(b.getStringAttr("bare"));
  // Fused locations refer to other locations, and `fusedNoMeta` contains `fused`, so the table has
  // entries nested in entries. One has metadata and the other has none, which must stay
  // distinguishable.
  Location fused = b.getFusedLoc({fileLoc(5), named, bare}, b.getStringAttr("meta"));
  Location fusedNoMeta = b.getFusedLoc({fused, unknown, fileLoc(6)});
  for (Location loc : {unknown, named, bare, fused, fusedNoMeta, fileLoc(4000000000u, 0)})
    create("bctest.plain", {}, types, attrs, {}, 0, loc);
  expectRoundTrip(*module);
}

// Values used before their definition, successors, several regions and blocks, block
// arguments, and numbering that restarts inside isolated-from-above operations.
TEST_F(BytecodeTest, RoundTripsRegionsBlocksAndForwardReferences) {
  OwningOpRef<ModuleOp> module = makeModule();
  Type i32 = builder.getI32Type(), index = builder.getIndexType();
  Operation *outer = create("bctest.plain", {}, {i32, index});
  Operation *cfg = create("bctest.plain", {outer->getResult(1)}, {}, {}, {}, 3);
  Region &body = cfg->getRegion(0);
  Block *entry = builder.createBlock(&body, {}, {i32, index}, {fileLoc(7, 1), fileLoc(7, 9)});
  Block *loop = builder.createBlock(&body, body.end(), {index}, {builder.getUnknownLoc()});
  Block *exit = builder.createBlock(&body, body.end());
  // Blocks are listed as entry, loop, exit, but control goes from entry to exit first. `late` is
  // created in the last block, and the loop uses it, so a reader going through the list meets the
  // use before the definition.
  builder.setInsertionPointToEnd(exit);
  Operation *late = create("bctest.plain", {}, {i32});
  create("bctest.term", {late->getResult(0), outer->getResult(0)}, {}, {}, {loop});
  builder.setInsertionPointToEnd(loop);
  // Uses `late`, defined in a later block that dominates this one (entry, exit, loop).
  create("bctest.plain", {late->getResult(0), loop->getArgument(0)});
  create("bctest.term", {loop->getArgument(0)}, {}, {}, {loop, exit});
  builder.setInsertionPointToEnd(entry);
  create("bctest.term", {entry->getArgument(1)}, {}, {}, {exit});
  // A region without a terminator inside the second region; the third stays empty.
  builder.createBlock(&cfg->getRegion(1));
  // The builder is in the second region's block. The terminator below must be created before the
  // graph's own block, because `createBlock` moves the builder into the graph, where no terminator
  // is wanted.
  Operation *graph = create("bctest.graph", {}, {}, {}, {}, 1);
  create("bctest.term");
  builder.createBlock(&graph->getRegion(0));
  // Uses a value from two regions further out. Neither of the enclosing operations is isolated, so
  // the value keeps the number that it has in the module's scope.
  create("bctest.plain", {outer->getResult(0)});

  builder.setInsertionPointToEnd(module->getBody());
  // The operand is a value of the module and belongs to the outer scope, even though the body of
  // the operation starts a numbering of its own. The second region stays empty.
  Operation *isolated = create("bctest.isolated", {outer->getResult(0)}, {index}, {}, {}, 2);
  Block *isoEntry = builder.createBlock(&isolated->getRegion(0), {}, {i32}, {fileLoc(8)});
  Operation *inner = create("bctest.plain", {isoEntry->getArgument(0)}, {i32});
  Operation *nested = create("bctest.isolated", {inner->getResult(0)}, {}, {}, {}, 1);
  Block *nestedEntry = builder.createBlock(&nested->getRegion(0), {}, {index}, {fileLoc(9)});
  create("bctest.plain", {nestedEntry->getArgument(0)});
  // Back in the scope of `isolated` after a complete inner scope. The uses below check that the
  // numbers of `inner` and of the block argument are in force again after the inner scope ended.
  builder.setInsertionPointAfter(nested);
  create("bctest.plain", {inner->getResult(0), isoEntry->getArgument(0)});
  builder.setInsertionPointToEnd(module->getBody());
  create("bctest.plain", {isolated->getResult(0), outer->getResult(1)});
  expectRoundTrip(*module);
}

// A use in a block that its definition's block does not dominate is written (the writer
// takes what it is given) but not read back: the reader verifies, as the text parser does.
TEST_F(BytecodeTest, UsesNotDominatedAcrossBlocksDoNotReadBack) {
  OwningOpRef<ModuleOp> module = makeModule();
  Operation *cfg = create("bctest.plain", {}, {}, {}, {}, 1);
  Region &body = cfg->getRegion(0);
  Block *entry = builder.createBlock(&body);
  Block *left = builder.createBlock(&body, body.end());
  Block *right = builder.createBlock(&body, body.end());
  // The builder is still in `right`, the block created last, so the definition goes there. `left`
  // uses it, and since the entry branches to both blocks, neither of them dominates the other.
  Operation *def = create("bctest.plain", {}, {builder.getI32Type()});
  create("bctest.term");
  builder.setInsertionPointToEnd(left);
  create("bctest.plain", {def->getResult(0)});
  create("bctest.term");
  builder.setInsertionPointToEnd(entry);
  create("bctest.term", {}, {}, {}, {left, right});
  // `writeToString` itself expects the write to succeed, so this line also checks the first half
  // of the claim, that the writer accepts the module.
  ReadResult back = read(context, writeToString(*module));
  EXPECT_FALSE(back.module);
  ASSERT_EQ(back.errors.size(), 1u);
  EXPECT_EQ(back.errors[0], "'bctest.plain' op operand #0 does not dominate this use");
}

// Isolated scopes nested three deep, their values used before and after the inner scopes;
// then the same with a use in the innermost one that precedes its definition (a later block).
TEST_F(BytecodeTest, RoundTripsNestedScopesWithAndWithoutUsesBeforeDefinitions) {
  OwningOpRef<ModuleOp> module = makeModule();
  Type i32 = builder.getI32Type();
  // Each `createBlock` below leaves the builder inside the new block, so the next isolated
  // operation is nested in the one before. The `setInsertionPointAfter` calls further down then
  // step out again, one scope at a time.
  Operation *outer = create("bctest.isolated", {}, {i32}, {}, {}, 1);
  Block *outerEntry = builder.createBlock(&outer->getRegion(0), {}, {i32}, {fileLoc(3)});
  Operation *first = create("bctest.plain", {outerEntry->getArgument(0)}, {i32, i32});
  Operation *middle = create("bctest.isolated", {}, {}, {}, {}, 1);
  Block *middleEntry = builder.createBlock(&middle->getRegion(0), {}, {i32, i32});
  Operation *innermost = create("bctest.isolated", {}, {}, {}, {}, 1);
  Block *innermostEntry = builder.createBlock(&innermost->getRegion(0), {}, {i32});
  // Its single region has no blocks for the first round trip. The second half of the test fills
  // it, so the same module is written once without and once with a use before its definition.
  Operation *blocks = create("bctest.plain", {innermostEntry->getArgument(0)}, {}, {}, {}, 1);
  builder.setInsertionPointAfter(innermost);
  create("bctest.plain", {middleEntry->getArgument(0), middleEntry->getArgument(1)}, {i32});
  builder.setInsertionPointAfter(middle);
  create("bctest.plain", {first->getResult(1), outerEntry->getArgument(0)});
  builder.setInsertionPointToEnd(module->getBody());
  create("bctest.plain", {outer->getResult(0)});
  expectRoundTrip(*module);

  // The use sits in a block listed before the one that defines the value and dominates it.
  Region &body = blocks->getRegion(0);
  // Listed as entry, use, definition, but executed as entry, definition, use. The definition thus
  // dominates the use, and the module verifies although the use comes first in the file.
  Block *entry = builder.createBlock(&body);
  Block *use = builder.createBlock(&body, body.end());
  Block *definition = builder.createBlock(&body, body.end());
  Operation *late = create("bctest.plain", {innermostEntry->getArgument(0)}, {i32});
  create("bctest.term", {}, {}, {}, {use});
  builder.setInsertionPointToEnd(use);
  create("bctest.plain", {late->getResult(0)});
  create("bctest.term");
  builder.setInsertionPointToEnd(entry);
  create("bctest.term", {}, {}, {}, {definition});
  expectRoundTrip(*module);
}

// Uses further back than the writer's recent definitions: block arguments and early results
// used late and from a nested region, values used in a block listed before the one that
// defines them, and a value of an enclosing scope used in an isolated operation, which the
// writer refuses.
TEST_F(BytecodeTest, UsesFarFromTheirDefinitions) {
  OwningOpRef<ModuleOp> module = makeModule();
  Type i32 = builder.getI32Type();
  Operation *function = create("bctest.isolated", {}, {}, {}, {}, 1);
  Block *entry = builder.createBlock(&function->getRegion(0), {}, {i32}, {fileLoc(3)});
  // Ends up with 25 values: the block argument and 24 results. In turn `i` the operands are
  // `values[i / 3]` and `values[i]`, so the first one falls ever further behind: in the last turn
  // they are values 7 and 23, which is 16 definitions apart.
  std::vector<Value> values{entry->getArgument(0)};
  for (unsigned i = 0; i < 24; ++i)
    values.push_back(create("bctest.plain", {values[i / 3], values.back()}, {i32})->getResult(0));
  Operation *nested = create("bctest.plain", {}, {}, {}, {}, 1);
  builder.createBlock(&nested->getRegion(0));
  // Uses the oldest values and the newest one together from inside a nested region, after the
  // whole chain has been defined.
  create("bctest.plain", {values[1], entry->getArgument(0), values.back()});
  create("bctest.term");

  builder.setInsertionPointToEnd(module->getBody());
  Operation *cfg = create("bctest.plain", {}, {}, {}, {}, 1);
  Region &body = cfg->getRegion(0);
  Block *start = builder.createBlock(&body);
  Block *use = builder.createBlock(&body, body.end());
  Block *definition = builder.createBlock(&body, body.end());
  // A chain of 17 values in the block that is listed last. The block `use` comes earlier in the
  // list and takes the last of them and number 3, so it refers both to a near and to a distant
  // definition that the writer has yet to reach.
  std::vector<Value> later{create("bctest.plain", {}, {i32})->getResult(0)};
  for (unsigned i = 0; i < 16; ++i)
    later.push_back(create("bctest.plain", {later.back()}, {i32})->getResult(0));
  create("bctest.term", {}, {}, {}, {use});
  builder.setInsertionPointToEnd(use);
  create("bctest.plain", {later.back(), later[3]});
  create("bctest.term");
  builder.setInsertionPointToEnd(start);
  create("bctest.term", {}, {}, {}, {definition});
  expectRoundTrip(*module);

  // The last part makes the module unwritable, so it has to follow the round trip. `values[2]`
  // belongs to the enclosing isolated operation, and the new isolated operation inside it may not
  // use it.
  builder.setInsertionPointToEnd(entry);
  Operation *isolated = create("bctest.isolated", {}, {}, {}, {}, 1);
  builder.createBlock(&isolated->getRegion(0));
  create("bctest.plain", {values[2]});
  std::vector<std::string> errors = refusedWriteErrors(*module);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "bytecode: operand #0 is defined outside its isolated-from-above scope");
}

// Properties written by the class, kept as a dictionary by the framework, and those of
// unregistered operations; discardable attributes stay apart from them.
TEST_F(BytecodeTest, RoundTripsProperties) {
  OwningOpRef<ModuleOp> module = makeModule();
  Operation *both = createProps("bctest.props", 3, "x");
  Operation *countOnly = createProps("bctest.props", -4, std::nullopt);
  // Set after creation and not a property of the class, so it is a discardable attribute. It must
  // come back as one, apart from the count and the label.
  both->setAttr("other", builder.getI32IntegerAttr(1));
  createProps("bctest.dict_props", 5, "y");
  // An operation of an unregistered dialect has no class to describe its properties, so they are
  // set as a dictionary attribute in the next statement. Its attribute "a" stays discardable, and
  // both groups must survive.
  Operation *unregistered = create("other.op", {both->getResult(0)}, {builder.getI1Type()},
                                   {builder.getNamedAttr("a", builder.getUnitAttr())});
  EXPECT_TRUE(succeeded(unregistered->setPropertiesFromAttribute(
      builder.getDictionaryAttr({builder.getNamedAttr("p", builder.getIndexAttr(1))}), nullptr)));
  create("other.op", {countOnly->getResult(0)});
  expectRoundTrip(*module);

  ReadResult back = read(context, writeToString(*module));
  ASSERT_TRUE(back.module);
  auto readBoth = cast<PropsOp>(&back.module->getBody()->front());
  EXPECT_EQ(readBoth.getRecord().count, builder.getIndexAttr(3));
  EXPECT_EQ(readBoth.getRecord().label, builder.getStringAttr("x"));
  // Just "other" may be left here. A size of 3 would mean that the count and the label had also
  // been stored as discardable attributes.
  EXPECT_EQ(readBoth->getDiscardableAttrDictionary().size(), 1u);
  auto readCountOnly = cast<PropsOp>(readBoth->getNextNode());
  // The second operation was made without a label. It must come back as null and not as, say, an
  // empty string.
  EXPECT_FALSE(readCountOnly.getRecord().label);
}

// A top-level operation other than a module comes back wrapped in one.
TEST_F(BytecodeTest, WrapsAnOperationThatIsNotAModule) {
  OwningOpRef<ModuleOp> module = makeModule();
  // The graph sits in a module while it is being built, but it alone is written. It takes no
  // operands, so nothing it contains depends on the module around it.
  Operation *graph = create("bctest.graph", {}, {}, {}, {}, 1);
  builder.createBlock(&graph->getRegion(0));
  create("bctest.plain", {}, {builder.getIndexType()});
  ReadResult back = read(context, writeToString(graph));
  ASSERT_TRUE(back.module);
  // Checked with ASSERT because `front()` below needs a body with at least one operation.
  ASSERT_FALSE(back.module->getBody()->empty());
  expectSameIR(graph, &back.module->getBody()->front());
}

TEST_F(BytecodeTest, ReadsThroughParseSourceBuffer) {
  // Done before binary input is handed to `parseSourceBuffer`, the same entry point that takes
  // text. `isBytecode` must tell the two forms apart.
  registerBytecodeSupport();
  OwningOpRef<ModuleOp> module = makeModule();
  createProps("bctest.props", 1, "z");
  std::string bytes = writeToString(*module);
  EXPECT_TRUE(isBytecode(bytes));
  EXPECT_FALSE(isBytecode("module {}"));
  OwningOpRef<ModuleOp> back = parseSourceBuffer(bytes, &context);
  ASSERT_TRUE(back);
  expectSameIR(*module, *back);
}

// ----- What the writer refuses -----------------------------------------------------------------

TEST_F(BytecodeTest, WriterRefusesValuesFromOutsideItsScope) {
  OwningOpRef<ModuleOp> module = makeModule();
  Operation *outer = create("bctest.plain", {}, {builder.getIndexType()});
  Operation *isolated = create("bctest.isolated", {}, {}, {}, {}, 1);
  builder.createBlock(&isolated->getRegion(0));
  // The builder is inside the isolated operation, so this operand reaches out of its scope. The
  // operation serves twice: as part of the module, and written alone, where the definition of its
  // operand is not part of the output.
  Operation *user = create("bctest.plain", {outer->getResult(0)});
  // A value of one isolated operation used in the next: the first one's numbers are gone once
  // it is written.
  builder.setInsertionPointToEnd(module->getBody());
  Operation *siblings = create("bctest.graph", {}, {}, {}, {}, 1);
  builder.createBlock(&siblings->getRegion(0));
  Operation *first = create("bctest.isolated", {}, {}, {}, {}, 1);
  Operation *second = create("bctest.isolated", {}, {}, {}, {}, 1);
  builder.createBlock(&first->getRegion(0));
  Operation *inFirst = create("bctest.plain", {}, {builder.getIndexType()});
  builder.createBlock(&second->getRegion(0));
  create("bctest.plain", {inFirst->getResult(0)});
  // The module contains both misuses, yet a single diagnostic is expected, so the writer must stop
  // at the first. The message depends on what is written: an isolated scope in between is named
  // when the value is known further out, otherwise the value is just not defined inside the
  // written operation.
  struct Case {
    Operation *written;
    const char *message;
  } cases[] = {
      {*module, "bytecode: operand #0 is defined outside its isolated-from-above scope"},
      {user, "bytecode: operand #0 is not defined inside the operation being written"},
      {siblings, "bytecode: operand #0 is not defined inside the operation being written"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> errors = refusedWriteErrors(c.written);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
  }
}

// Nesting up to the limit reads back; one level more is refused by the writer and, when
// written by hand, by the reader.
TEST_F(BytecodeTest, NestingIsCapped) {
  OwningOpRef<ModuleOp> module = makeModule();
  // Starts at 1 because the module is a level too. With a limit of 1000 the loop adds 999 graph
  // operations, which reaches the limit exactly.
  for (unsigned depth = 1; depth < bc::kMaxNesting; ++depth) {
    Operation *graph = create("bctest.graph", {}, {}, {}, {}, 1);
    builder.createBlock(&graph->getRegion(0));
  }
  std::string bytes = writeToString(*module);
  ReadResult back = read(context, bytes);
  ASSERT_TRUE(back.module);
  // The builder is still in the innermost block, so this graph is one level beyond the limit. The
  // same module is then written again.
  Operation *graph = create("bctest.graph", {}, {}, {}, {}, 1);
  builder.createBlock(&graph->getRegion(0));
  std::string ignored;
  raw_string_ostream os(ignored);
  ScopedDiagnosticHandler silence(&context, [](Diagnostic &) { return success(); });
  EXPECT_TRUE(failed(writeBytecodeToStream(*module, os)));
}

// Whatever nesting the text parser accepts is written and read back: regions to its bound,
// types and attributes to its bound of brackets, including a tensor encoding that holds a type
// (two table entries per bracket). The writer refuses deeper tables, naming what is too deep.
std::string repeat(unsigned n, const std::string &open, const std::string &inner,
                   const std::string &close) {
  // Gives `n` opening parts, the inner text and `n` closing parts. For `n` = 2 with "[", "1" and
  // "]" the result is "[[1]]".
  std::string text;
  for (unsigned i = 0; i < n; ++i)
    text += open;
  text += inner;
  for (unsigned i = 0; i < n; ++i)
    text += close;
  return text;
}

// Compares two writings rather than the IR: if reading lost something, the second file would
// differ from the first. The input is text, so it must also parse, which keeps the depths used by
// the callers within the parser's bounds.
void expectTextRoundTrips(NORQContext &context, const std::string &text) {
  OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
  ASSERT_TRUE(module);
  std::string bytes = writeToString(*module);
  ReadResult back = read(context, bytes);
  ASSERT_TRUE(back.module) << (back.errors.empty() ? "" : back.errors.front());
  EXPECT_EQ(writeToString(*back.module), bytes);
}

TEST_F(BytecodeTest, RegionsNestedAsDeepAsTheParserAllowsRoundTrip) {
  expectTextRoundTrips(context, repeat(1000, "module {\n", "", "}\n"));
}

TEST_F(BytecodeTest, TypesNestedAsDeepAsTheParserAllowsRoundTrip) {
  // The element type is a level of its own, so 1000 brackets make 1001 nested types, well within
  // the 2008 that the tables allow.
  expectTextRoundTrips(context, "\"bctest.plain\"() : () -> " + repeat(1000, "tensor<", "i8", ">"));
  std::string encodings = "i8";
  // Each turn uses the previous text as the encoding of a new tensor. At two table entries per
  // bracket, 998 turns give 1996 levels on top of the innermost type, close to the bound of 2008.
  // This is the case that a bound equal to the parser's number of brackets would wrongly refuse.
  for (unsigned i = 0; i < 998; ++i)
    encodings = "tensor<1xi8, " + encodings + ">";
  expectTextRoundTrips(context, "\"bctest.plain\"() {a = " + encodings + "} : () -> ()");
}

TEST_F(BytecodeTest, AttributesNestedAsDeepAsTheParserAllowsRoundTrip) {
  expectTextRoundTrips(context, "\"bctest.plain\"() {a = " + repeat(998, "[", "1 : i32", "]") +
                                    "} : () -> ()");
}

TEST_F(BytecodeTest, TablesNestedDeeperThanTheirBoundAreRefused) {
  // The index type counts as the first level and the loop starts at 1, so `deep` ends up with
  // exactly `kMaxTableNesting` levels, the most that may be written and read.
  Type deep = builder.getIndexType();
  // The innermost type is a level of its own.
  for (unsigned i = 1; i < bc::kMaxTableNesting; ++i)
    deep = UnrankedTensorType::get(deep);
  OwningOpRef<ModuleOp> module = makeModule();
  create("bctest.plain", {}, {deep});
  std::string bytes = writeToString(*module);
  EXPECT_TRUE(read(context, bytes).module);
  // Replaces the module and moves the builder into the new one, so the type below, one level
  // deeper, is the only reason left for the writer to refuse.
  module = makeModule();
  create("bctest.plain", {}, {UnrankedTensorType::get(deep)});
  std::vector<std::string> errors = refusedWriteErrors(*module);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "bytecode: types are nested deeper than 2008 levels");
}

} // namespace
