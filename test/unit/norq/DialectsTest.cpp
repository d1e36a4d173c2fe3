// Symbols, the function and region-branch interfaces, and the neighbouring dialects, on IR
// built with builders.
#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Bufferization/BufferizableOpInterface.h"
#include "norq/Dialect/Func/FuncOps.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "shape/ShapeDialect.h"

#include <gtest/gtest.h>

#include <functional>

using namespace norq;

namespace {

// ----- A tiny test dialect with region control flow -----------------------------------------

class TestYieldOp;

/// One region whose terminator hands values to the operation's results.
class TestRegionOp : public Op<TestRegionOp, OpTrait::OneRegion, OpTrait::VariadicResults,
                               OpTrait::ZeroOperands, RegionBranchOpInterface::Trait> {
public:
  using Op::Op;
  // The part before the dot must agree with the namespace TestDialect returns, because the dialect
  // registers this operation under its full name.
  static StringRef getOperationName() { return "test.region"; }
  static void build(OpBuilder &, OperationState &state, TypeRange results) {
    state.addTypes(results);
    // The region starts without blocks, so whoever creates the operation must add a block and end
    // it with a test.yield before verifying.
    state.addRegion();
  }
  // There are exactly two edges: the parent enters region 0, and region 0 leaves to the
  // operation's results. No edge leads back into the region, so the body is entered once. The
  // region successor is built without inputs, which matches the operation having no operands to
  // pass in.
  void getSuccessorRegions(RegionBranchPoint point, SmallVectorImpl<RegionSuccessor> &regions) {
    if (point.isParent())
      regions.push_back(RegionSuccessor(&getOperation()->getRegion(0)));
    else
      regions.push_back(RegionSuccessor(getOperation()->getResults()));
  }
  /// Index results accept i64 values: shows that the class's compatibility answer is used.
  static bool areTypesCompatible(Type lhs, Type rhs) {
    // The relation has a direction. The yielded type arrives as lhs and the result type as rhs, so
    // yielding i64 to an index result passes, while yielding index to an i64 result would not.
    return lhs == rhs || (lhs.isInteger(64) && rhs.isIndex());
  }
};

// ReturnLike together with the terminator interface makes the yielded operands the values that
// travel along the edge to the parent's results. The region-branch check compares those operands
// with the results by count and then by type.
class TestYieldOp : public Op<TestYieldOp, OpTrait::ZeroResults, OpTrait::VariadicOperands,
                              RegionBranchTerminatorOpInterface::Trait, OpTrait::ReturnLike,
                              OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "test.yield"; }
  static void build(OpBuilder &, OperationState &state, ValueRange operands) {
    state.addOperands(operands);
  }
};

class TestDialect : public Dialect {
public:
  explicit TestDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<TestDialect>()) {
    // Registration has to happen before a builder creates either operation, which is why the
    // fixture's constructor loads this dialect before a test body runs.
    addOperations<TestRegionOp, TestYieldOp>();
  }
  static StringRef getDialectNamespace() { return "test"; }
};

// ----- Fixture -------------------------------------------------------------------------------

class DialectsTest : public ::testing::Test {
protected:
  // The builder and the diagnostics capture take the address of the context, so the context has to
  // be a member declared ahead of both.
  DialectsTest() : builder(&context), diagnostics(&context) {
    context.getOrLoadDialect<func::FuncDialect>();
    context.getOrLoadDialect<tensor::TensorDialect>();
    context.getOrLoadDialect<ub::UBDialect>();
    context.getOrLoadDialect<TestDialect>();
    module = ModuleOp::create(loc());
    // Tests start with the builder at the end of the module body. A test that moves it into an
    // operation and then erases that operation must set it back here before creating anything
    // else.
    builder.setInsertionPointToEnd(module->getBody());
  }

  // The line number tells locations apart when a test compares them, as loc(1) and loc(2) do in
  // the redefinition test. Elsewhere the default is enough.
  Location loc(unsigned line = 1) { return FileLineColLoc::get(&context, "test", line, 1); }
  FunctionType fnType(TypeRange inputs, TypeRange results) {
    return builder.getFunctionType(inputs, results);
  }
  /// A function with an entry block that takes its arguments, the builder left inside it.
  func::FuncOp createFunction(StringRef name, FunctionType type) {
    auto function = builder.create<func::FuncOp>(loc(), name, type);
    // The block needs one location for each argument type, so the list is sized from the inputs; a
    // signature with no inputs gives an empty list.
    SmallVector<Location, 4> locs(type.getNumInputs(), loc());
    // createBlock also moves the insertion point into the new block. The block has no terminator
    // yet, so the caller must add a func.return before the function can verify.
    builder.createBlock(&function.getBody(), {}, type.getInputs(), locs);
    return function;
  }
  /// Verifies and returns the captured messages.
  std::vector<std::string> verifyMessages(Operation *op) {
    // Old messages are dropped first. Otherwise verifyError, which takes the front of the list,
    // would report an error from an earlier call in the same test.
    diagnostics.clear();
    (void)verify(op);
    // The success or failure result is discarded above, so callers of this helper judge by the
    // messages alone; tests that need the result call verify directly.
    return diagnostics.messages();
  }
  std::string verifyError(Operation *op) {
    // An empty string stands for no message at all. Passing it to contains with a non-empty part
    // fails, so a verification that unexpectedly succeeds still fails the test.
    std::vector<std::string> messages = verifyMessages(op);
    return messages.empty() ? std::string() : messages.front();
  }

  // Members are destroyed in reverse order of declaration, so the module goes first and the
  // context last. Types, attributes and operations live in the context, and moving it below the
  // others would leave them pointing at a dead one.
  NORQContext context;
  OpBuilder builder;
  CapturedDiagnostics diagnostics;
  OwningOpRef<ModuleOp> module;
};

::testing::AssertionResult contains(const std::string &text, const std::string &part) {
  // A substring match lets tests pin the fixed wording of a message without also pinning its
  // prefix or the way types are printed.
  if (text.find(part) != std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "'" << text << "' does not contain '" << part << "'";
}

// ----- Symbols -------------------------------------------------------------------------------

TEST_F(DialectsTest, LookupSymbolInFindsFlatAndNestedReferences) {
  auto f = builder.create<func::FuncOp>(loc(), "f", fnType({}, {}));
  // The function has no body and is therefore a declaration. It must not stay public, or the
  // verification at the end of this test would fail.
  f.setSymVisibility(StringRef("private"));
  ModuleOp inner = builder.create<ModuleOp>(loc(), StringRef("inner"));
  // Moving the builder here puts g into the inner module's table instead of the outer one, which
  // the lookups below rely on.
  builder.setInsertionPointToEnd(inner.getBody());
  auto g = builder.create<func::FuncOp>(loc(), "g", fnType({}, {}));
  g.setSymVisibility(StringRef("private"));

  Operation *top = module->getOperation();
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, "f"), f.getOperation());
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, StringAttr::get(&context, "inner")),
            inner.getOperation());
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, "g"), nullptr) << "g is one table further down";
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, "missing"), nullptr);

  // Builds a reference from a root name and the names below it: an empty list gives the flat @f,
  // and {"g"} under "inner" gives @inner::@g.
  auto ref = [&](StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr, 2> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    return SymbolRefAttr::get(&context, root, refs);
  };
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, ref("f", {})), f.getOperation());
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, ref("inner", {"g"})), g.getOperation());
  // Once the root resolves to inner, the next name is looked up in inner alone. There is no
  // fallback to the outer table, although f exists there.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, ref("inner", {"f"})), nullptr);
  // A function is no symbol table, so a reference cannot descend into it.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(top, ref("f", {"g"})), nullptr);
  EXPECT_EQ(module->lookupSymbol(ref("inner", {"g"})), g.getOperation());

  SymbolTable table(top);
  EXPECT_EQ(table.lookup("inner"), inner.getOperation());
  EXPECT_EQ(table.lookup<func::FuncOp>("f"), f);
  EXPECT_EQ(table.lookup("g"), nullptr);
  // g is not a symbol table itself, so the search goes up to its parent, the inner module.
  EXPECT_EQ(SymbolTable::getNearestSymbolTable(g), inner.getOperation());
  // The same flat name g finds nothing from the top module but resolves here, because the search
  // begins at the table that encloses g.
  EXPECT_EQ(SymbolTable::lookupNearestSymbolFrom(g, ref("g", {})), g.getOperation());
  EXPECT_TRUE(succeeded(verify(top))) << ::testing::PrintToString(diagnostics.messages());
}

TEST_F(DialectsTest, LookupSymbolInARegionWithoutBlocksFindsNothing) {
  // A declaration's body has no blocks; a module whose block was removed has none either.
  auto declaration = builder.create<func::FuncOp>(loc(), "d", fnType({}, {}));
  EXPECT_EQ(SymbolTable::lookupSymbolIn(declaration, "d"), nullptr);
  OwningOpRef<ModuleOp> empty = ModuleOp::create(loc());
  // A fresh module has one body block. Erasing it leaves a region with zero blocks, so a lookup
  // that takes the first block without checking would have nothing to read.
  empty->getBodyRegion().front().erase();
  EXPECT_EQ(SymbolTable::lookupSymbolIn(empty->getOperation(), "d"), nullptr);
  // The string form, the attribute form and a constructed SymbolTable are checked separately, so
  // that each entry point is shown to cope with the empty region.
  EXPECT_EQ(SymbolTable::lookupSymbolIn(empty->getOperation(), SymbolRefAttr::get(&context, "d")),
            nullptr);
  EXPECT_EQ(SymbolTable(empty->getOperation()).lookup("d"), nullptr);
}

TEST_F(DialectsTest, SymbolTableRejectsARedefinition) {
  // The two definitions differ in location, so the test can tell which one is blamed. Both are
  // private to keep the rule on public declarations from raising an error of its own.
  builder.create<func::FuncOp>(loc(1), "twice", fnType({}, {}))
      .setSymVisibility(StringRef("private"));
  builder.create<func::FuncOp>(loc(2), "twice", fnType({}, {}))
      .setSymVisibility(StringRef("private"));
  // This calls verify directly because the helpers return only message text, while the notes and
  // locations are needed below.
  ASSERT_TRUE(failed(verify(module->getOperation())));
  ASSERT_EQ(diagnostics.get().size(), 1u);
  const Diagnostic &error = diagnostics.get().front();
  EXPECT_EQ(error.str(), "redefinition of symbol named 'twice'");
  // The error sits on the later definition and the note on the earlier one, so the operation that
  // comes first in the block counts as the original.
  EXPECT_EQ(error.getLocation(), loc(2));
  ASSERT_EQ(error.getNotes().size(), 1u);
  EXPECT_EQ(error.getNotes().front()->str(), "see existing symbol definition here");
  EXPECT_EQ(error.getNotes().front()->getLocation(), loc(1));
}

TEST_F(DialectsTest, VisibilityIsReadFromTheAttribute) {
  auto f = builder.create<func::FuncOp>(loc(), "f", fnType({}, {}));
  SymbolOpInterface symbol(f.getOperation());
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol.getName(), "f");
  // No visibility attribute has been set, and its absence reads as public. The missing body is
  // what makes the function a declaration.
  EXPECT_TRUE(symbol.isPublic());
  EXPECT_TRUE(symbol.isDeclaration());
  symbol.setPrivate();
  EXPECT_EQ(f.getSymVisibility(), std::optional<StringRef>("private"));
  symbol.setNested();
  EXPECT_TRUE(symbol.isNested());
  // Public is represented by having no attribute, so setPublic removes it instead of storing the
  // string "public".
  symbol.setPublic();
  EXPECT_EQ(f.getSymVisibility(), std::nullopt);
  symbol.setName("renamed");
  EXPECT_EQ(f.getSymName(), "renamed");
}

TEST_F(DialectsTest, SymbolChecksRunInOrder) {
  // A public declaration.
  builder.create<func::FuncOp>(loc(), "public_declaration", fnType({}, {}));
  EXPECT_TRUE(contains(verifyError(module->getOperation()),
                       "symbol declaration cannot have public visibility"));
  // The declaration is the only operation in the module at this point, so front() is the right one
  // to erase. Left in place, it would keep the module invalid.
  module->getBody()->front().erase();

  // A function whose parent is no symbol table: the body of another function.
  func::FuncOp outer = createFunction("outer", fnType({}, {}));
  // The nested function is private so that it passes the declaration rule, which leaves its parent
  // as the thing to complain about. The outer function has a body and may therefore stay public.
  builder.create<func::FuncOp>(loc(), "nested", fnType({}, {}))
      .setSymVisibility(StringRef("private"));
  builder.create<func::ReturnOp>(loc());
  EXPECT_TRUE(contains(verifyError(outer), "symbol's parent must have the SymbolTable trait"));
  outer->erase();
  // The insertion point was inside the body that has just been erased, so it must be moved before
  // the next create.
  builder.setInsertionPointToEnd(module->getBody());

  // A visibility that names none.
  auto odd = builder.create<func::FuncOp>(loc(), "odd", fnType({}, {}));
  odd->setAttr(SymbolTable::getVisibilityAttrName(), builder.getStringAttr("secret"));
  // verifyError returns the first message, so the complaint about the attribute's value has to
  // come before any other.
  EXPECT_TRUE(contains(verifyError(odd), "'sym_visibility' to be \"public\", \"private\" or"));
}

// ----- Functions -----------------------------------------------------------------------------

TEST_F(DialectsTest, AddArgAndResultAttrsAddsOnlyNonEmptyLists) {
  StringAttr argName = builder.getStringAttr("arg_attrs");
  StringAttr resName = builder.getStringAttr("res_attrs");
  DictionaryAttr empty = builder.getDictionaryAttr({});
  DictionaryAttr marked =
      builder.getDictionaryAttr({builder.getNamedAttr("a.b", builder.getUnitAttr())});

  // With no dictionaries passed at all, neither attribute may be added.
  OperationState none(loc(), "test.op");
  call_interface_impl::addArgAndResultAttrs(builder, none, {}, {}, argName, resName);
  EXPECT_TRUE(none.attributes.empty());

  OperationState allEmpty(loc(), "test.op");
  // A null dictionary and an empty one count alike: three entries without content still add no
  // attribute.
  DictionaryAttr empties[] = {empty, DictionaryAttr(), empty};
  call_interface_impl::addArgAndResultAttrs(builder, allEmpty, empties, empties, argName, resName);
  EXPECT_TRUE(allEmpty.attributes.empty());

  OperationState some(loc(), "test.op");
  // One non-empty entry is enough for the whole array to be stored. Null at position 0 and marked
  // at position 1 give an array of two, because the position is what ties a dictionary to its
  // argument.
  DictionaryAttr args[] = {DictionaryAttr(), marked};
  call_interface_impl::addArgAndResultAttrs(builder, some, args, {}, argName, resName);
  // The result list is empty, so res_attrs is not added and arg_attrs is the single attribute.
  ASSERT_EQ(some.attributes.size(), 1u);
  auto array = dyn_cast<ArrayAttr>(some.attributes.get("arg_attrs"));
  ASSERT_TRUE(array);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[0], Attribute(empty)) << "a null dictionary is stored as an empty one";
  EXPECT_EQ(array[1], Attribute(marked));
}

TEST_F(DialectsTest, FunctionBuildersStoreArgumentDictionaries) {
  Type index = builder.getIndexType();
  // The dotted name matters: argument and result dictionaries may hold only dialect attributes,
  // whose names carry a prefix, as the verifier test below shows with the undotted "plain".
  DictionaryAttr marked =
      builder.getDictionaryAttr({builder.getNamedAttr("a.b", builder.getUnitAttr())});

  auto plain = builder.create<func::FuncOp>(loc(), "plain", fnType({index}, {}));
  EXPECT_FALSE(plain.getArgAttrsAttr());
  EXPECT_FALSE(plain.getResAttrsAttr());

  DictionaryAttr argAttrs[] = {marked};
  auto withAttrs = builder.create<func::FuncOp>(loc(), "with", fnType({index}, {index}),
                                                ArrayRef<NamedAttribute>{}, argAttrs);
  FunctionOpInterface function(withAttrs.getOperation());
  ASSERT_TRUE(function);
  EXPECT_EQ(function.getArgAttrDict(0), marked);
  // Without a stored result array, the per-result query answers with an empty list, so callers
  // need not test for the array first.
  EXPECT_TRUE(function.getResultAttrs(0).empty());
  EXPECT_FALSE(withAttrs.getResAttrsAttr()) << "no result dictionaries were given";

  // The detached form is in no block; setting all-empty dictionaries removes the array.
  func::FuncOp detached =
      func::FuncOp::create(loc(), "detached", fnType({index}, {}), {}, argAttrs);
  EXPECT_EQ(detached->getBlock(), nullptr);
  EXPECT_EQ(FunctionOpInterface(detached.getOperation()).getArgAttrDict(0), marked);
  DictionaryAttr none[] = {DictionaryAttr()};
  function_interface_impl::setAllArgAttrDicts(detached, none);
  EXPECT_FALSE(detached.getArgAttrsAttr());
  // No block owns the detached function, so destroying the module would not free it and it has to
  // be erased by hand.
  detached->erase();

  CallableOpInterface callable(withAttrs.getOperation());
  ASSERT_TRUE(callable);
  EXPECT_EQ(callable.getCallableRegion(), nullptr) << "a declaration has no callable region";
  // The argument types come from the function type, so they are available even though a
  // declaration has no entry block to read them from.
  EXPECT_EQ(callable.getArgumentTypes().size(), 1u);
  // Removal hands back the array it took out, here one dictionary for the one argument; afterwards
  // the getter returns null.
  EXPECT_EQ(withAttrs.removeArgAttrsAttr(), Attribute(builder.getArrayAttr({marked})));
  EXPECT_FALSE(withAttrs.getArgAttrsAttr());
}

TEST_F(DialectsTest, FunctionVerifierChecksDictionariesAndTheEntryBlock) {
  Type index = builder.getIndexType();
  Type f32 = builder.getF32Type();
  DictionaryAttr marked =
      builder.getDictionaryAttr({builder.getNamedAttr("a.b", builder.getUnitAttr())});
  DictionaryAttr plainName =
      builder.getDictionaryAttr({builder.getNamedAttr("plain", builder.getUnitAttr())});

  // Each case starts from a valid function, damages one thing through breakIt and names the
  // message that must come first. The lambdas capture locals by reference, so the table must not
  // outlive this test body.
  struct Case {
    const char *what;
    std::function<void(func::FuncOp)> breakIt;
    const char *message;
  };
  const Case cases[] = {
      {"argument array too long",
       [&](func::FuncOp f) {
         // The function has one argument, so two dictionaries produce the "got 2, but expected 1"
         // in the message.
         f.setArgAttrsAttr(builder.getArrayAttr({marked, marked}));
       },
       "expects argument attribute array to have the same number of elements as the number of "
       "function arguments, got 2, but expected 1"},
      {"result array too short",
       [&](func::FuncOp f) { f.setResAttrsAttr(builder.getArrayAttr({})); },
       "expects result attribute array to have the same number of elements as the number of "
       "function results, got 0, but expected 1"},
      {"non-dialect argument attribute",
       [&](func::FuncOp f) { f.setArgAttrsAttr(builder.getArrayAttr({plainName})); },
       "may only have dialect attributes"},
      {"entry block with too few arguments",
       [&](func::FuncOp f) { f.getBody().front().eraseArgument(0); },
       "entry block must have 1 arguments to match function signature"},
      {"entry block argument of another type",
       [&](func::FuncOp f) {
         Block &entry = f.getBody().front();
         // Only the block argument changes to f32. The signature still says index, so counts agree
         // and the type comparison is what fails.
         entry.getArgument(0).setType(f32);
       },
       "type of entry block argument #0("},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new function is built for each case so that one kind of damage cannot hide another. The
    // name can be reused because the previous function is erased at the end of the loop body.
    func::FuncOp f = createFunction("f", fnType({index}, {index}));
    // The returned value is a constant and not the argument. That leaves the argument without
    // uses, which the case that erases it needs.
    Value result = builder.create<arith::ConstantIndexOp>(loc(), 0);
    builder.create<func::ReturnOp>(loc(), ValueRange(result));
    // Verifying before the damage proves that the error seen afterwards comes from breakIt and not
    // from the setup.
    ASSERT_TRUE(succeeded(verify(f))) << ::testing::PrintToString(diagnostics.messages());
    c.breakIt(f);
    EXPECT_TRUE(contains(verifyError(f), c.message));
    f->erase();
    // The builder still points into the erased function, so it goes back to the module before the
    // next round.
    builder.setInsertionPointToEnd(module->getBody());
  }
}

TEST_F(DialectsTest, ReturnMustMatchTheFunctionResults) {
  Type index = builder.getIndexType();
  func::FuncOp f = createFunction("f", fnType({index}, {index}));
  Value arg = f.getBody().front().getArgument(0);
  // The argument is returned twice, giving two operands against one declared result. The count is
  // checked before the types.
  auto ret = builder.create<func::ReturnOp>(loc(), ValueRange{arg, arg});
  EXPECT_TRUE(contains(verifyError(f), "has 2 operands, but enclosing function (@f) returns 1"));
  Value flag = builder.create<arith::ConstantOp>(loc(), builder.getBoolAttr(true));
  // The constant was created at the end of the block, after the return. It must move ahead of it,
  // because the return has to stay last and its operand has to be defined earlier.
  flag.getDefiningOp()->moveBefore(ret);
  ret->setOperands(ValueRange(flag));
  // The count is right now, so the i1 operand is compared with the index result. The message is
  // checked in three pieces to leave out how the types print.
  EXPECT_TRUE(contains(verifyError(f), "type of return operand 0 ("));
  EXPECT_TRUE(contains(verifyError(f), ") doesn't match function result type ("));
  EXPECT_TRUE(contains(verifyError(f), ") in function @f"));
  ret->setOperands(ValueRange(arg));
  EXPECT_TRUE(succeeded(verify(f)));
}

// ----- Region branches -----------------------------------------------------------------------

TEST_F(DialectsTest, RegionBranchVerifierComparesYieldedValuesWithResults) {
  Type index = builder.getIndexType();
  Type i64 = builder.getI64Type();
  Type f32 = builder.getF32Type();
  // The three arguments supply one value of each type to yield: 0 is index, 1 is i64 and 2 is f32.
  func::FuncOp f = createFunction("f", fnType({index, i64, f32}, {}));
  Block &entry = f.getBody().front();
  // The return is placed first and the builder then moved to the start, so the operations created
  // next end up ahead of the terminator.
  builder.create<func::ReturnOp>(loc());
  builder.setInsertionPointToStart(&entry);
  auto region = builder.create<TestRegionOp>(loc(), TypeRange{index, index});
  builder.createBlock(&region->getRegion(0));
  // createBlock left the builder inside the region, so the yield becomes its terminator. It
  // carries one value for two results, which triggers the count error.
  auto yield = builder.create<TestYieldOp>(loc(), ValueRange{entry.getArgument(0)});

  // The captured message includes the "error: " prefix, unlike the text from Diagnostic::str() in
  // the redefinition test.
  EXPECT_EQ(verifyError(f), "error: 'test.region' op region control flow edge from Region #0 to "
                            "parent results: source has 1 operands, but target successor needs 2");
  // With two operands the count passes. Position 0 is index for index and matches, so the mismatch
  // is reported at position 1, f32 against index.
  yield->setOperands(ValueRange{entry.getArgument(0), entry.getArgument(2)});
  EXPECT_TRUE(contains(verifyError(f), "'test.region' op along control flow edge from Region #0 "
                                       "to parent results: source type #1 "));
  EXPECT_TRUE(contains(verifyError(f), " should match input type #1 "));
  // The class accepts i64 for index.
  yield->setOperands(ValueRange{entry.getArgument(0), entry.getArgument(1)});
  EXPECT_TRUE(succeeded(verify(f))) << ::testing::PrintToString(diagnostics.messages());

  RegionBranchOpInterface branch(region.getOperation());
  SmallVector<RegionSuccessor, 2> successors;
  branch.getSuccessorRegions(RegionBranchPoint::parent(), successors);
  ASSERT_EQ(successors.size(), 1u);
  EXPECT_EQ(successors[0].getSuccessor(), &region->getRegion(0));
  EXPECT_TRUE(successors[0].getSuccessorInputs().empty());
  EXPECT_TRUE(branch.getEntrySuccessorOperands(RegionBranchPoint::parent()).empty());
  RegionBranchTerminatorOpInterface terminator(yield.getOperation());
  // Both yielded operands are forwarded to the parent; the terminator holds none back for its own
  // use.
  EXPECT_EQ(terminator.getSuccessorOperands(RegionBranchPoint::parent()).size(), 2u);
}

// ----- Constants and materialization ---------------------------------------------------------

TEST_F(DialectsTest, ArithMaterializesTypedAttributesOfTheRequestedType) {
  Type index = builder.getIndexType();
  Type i1 = builder.getI1Type();
  func::FuncOp f = createFunction("f", fnType({}, {}));
  builder.create<func::ReturnOp>(loc());
  builder.setInsertionPointToStart(&f.getBody().front());

  arith::ConstantOp seven =
      arith::ConstantOp::materialize(builder, builder.getIndexAttr(7), index, loc());
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven.getValue(), builder.getIndexAttr(7));
  EXPECT_EQ(seven->getResult(0).getType(), index);
  // ConstantIndexOp matches an arith.constant whose type is index, which is why the i1 constant
  // below is a ConstantOp but not a ConstantIndexOp.
  EXPECT_TRUE(isa<arith::ConstantIndexOp>(seven.getOperation()));

  Dialect *arithDialect = context.getLoadedDialect("arith");
  ASSERT_TRUE(arithDialect);
  Operation *flag =
      arithDialect->materializeConstant(builder, builder.getBoolAttr(true), i1, loc());
  ASSERT_TRUE(flag);
  EXPECT_TRUE(isa<arith::ConstantOp>(flag));
  EXPECT_FALSE(isa<arith::ConstantIndexOp>(flag));
  EXPECT_EQ(flag->getResult(0).getType(), i1);

  // The size is taken before the refused calls, so that a call returning null after already
  // inserting an operation would be noticed.
  size_t before = f.getBody().front().getOperations().size();
  // The attribute's own type must equal the requested one: an index 7 is not converted to i1. The
  // string and the poison attribute after it are no index values either.
  EXPECT_FALSE(arith::ConstantOp::materialize(builder, builder.getIndexAttr(7), i1, loc()));
  EXPECT_FALSE(arith::ConstantOp::materialize(builder, builder.getStringAttr("x"), index, loc()));
  EXPECT_FALSE(
      arith::ConstantOp::materialize(builder, ub::PoisonAttr::get(&context), index, loc()));
  EXPECT_EQ(f.getBody().front().getOperations().size(), before) << "nothing is inserted";
  EXPECT_TRUE(succeeded(verify(f)));
}

TEST_F(DialectsTest, ConstantsFoldToTheirValues) {
  Type index = builder.getIndexType();
  func::FuncOp f = createFunction("f", fnType({}, {}));
  builder.create<func::ReturnOp>(loc());
  builder.setInsertionPointToStart(&f.getBody().front());

  auto constant = builder.create<arith::ConstantOp>(loc(), builder.getIndexAttr(-1));
  SmallVector<OpFoldResult, 1> results;
  // A constant has no operands, so the list of operand constants is empty and the fold returns the
  // stored value itself.
  ASSERT_TRUE(succeeded(constant->fold({}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), builder.getIndexAttr(-1));

  // A null attribute is passed on purpose. Reading the value back gives a PoisonAttr, so leaving
  // it out means plain poison.
  auto poison = ub::PoisonOp::create(builder, loc(), index, ub::PoisonAttrInterface());
  ASSERT_TRUE(poison);
  EXPECT_TRUE(isa<ub::PoisonAttr>(poison.getValue()));
  // The vector is shared between folds, so it is emptied first to make the size check count this
  // fold's result alone.
  results.clear();
  ASSERT_TRUE(succeeded(poison->fold({}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), ub::PoisonAttr::get(&context));
  EXPECT_TRUE(poison->hasTrait<OpTrait::ConstantLike>());
  EXPECT_TRUE(isPure(poison) && isPure(constant));

  // Poison materializes as a poison operation of any type.
  Operation *materialized = context.getLoadedDialect("ub")->materializeConstant(
      builder, ub::PoisonAttr::get(&context), builder.getF32Type(), loc());
  ASSERT_TRUE(isa_and_nonnull<ub::PoisonOp>(materialized));
  EXPECT_TRUE(builder.getF32Type() == materialized->getResult(0).getType());
  EXPECT_TRUE(succeeded(verify(f))) << ::testing::PrintToString(diagnostics.messages());
}

TEST_F(DialectsTest, ConstantResultNames) {
  (void)createFunction("f", fnType({}, {}));
  // Integers and index values suggest "c" plus the signed decimal value, i1 suggests true or
  // false, and floats and tensors fall back to "cst".
  struct Case {
    TypedAttr value;
    const char *name;
  };
  auto pair = RankedTensorType::get({2}, builder.getIndexType());
  const Case cases[] = {
      {builder.getIndexAttr(7), "c7"},
      {builder.getIndexAttr(-1), "c-1"},
      {builder.getIntegerAttr(builder.getI32Type(), 42), "c42"},
      {builder.getBoolAttr(true), "true"},
      {builder.getBoolAttr(false), "false"},
      {builder.getF32FloatAttr(1.5), "cst"},
      {DenseElementsAttr::get(pair, ArrayRef<int64_t>{1, 2}), "cst"},
  };
  for (const Case &c : cases) {
    auto constant = builder.create<arith::ConstantOp>(loc(), c.value);
    std::string name;
    // The name starts empty, so an operation that never calls back fails the comparison instead of
    // passing unnoticed.
    OpAsmOpInterface(constant.getOperation()).getAsmResultNames([&](Value value, StringRef text) {
      EXPECT_EQ(value, constant->getResult(0));
      name = text.str();
    });
    EXPECT_EQ(name, c.name);
  }
}

TEST_F(DialectsTest, ConstantVerifierWantsTheValueTypeAsResultType) {
  func::FuncOp f = createFunction("f", fnType({}, {}));
  builder.create<func::ReturnOp>(loc());
  builder.setInsertionPointToStart(&f.getBody().front());
  // Passing the result type explicitly lets it differ from the type of the value. Creation accepts
  // the pair, and the mismatch surfaces in the verifier.
  builder.create<arith::ConstantOp>(loc(), builder.getI64Type(), builder.getIndexAttr(1));
  EXPECT_TRUE(contains(verifyError(f), "'arith.constant' op value's type (index) does not match "
                                       "the result type (i64)"));
}

// ----- Casts ---------------------------------------------------------------------------------

TEST_F(DialectsTest, CastCompatibility) {
  Type index = builder.getIndexType();
  Type i32 = builder.getI32Type();
  Type f32 = builder.getF32Type();
  auto ranked = [&](ArrayRef<int64_t> shape, Type element) -> Type {
    return RankedTensorType::get(shape, element);
  };
  Type unranked = UnrankedTensorType::get(index);
  int64_t dyn = ShapedType::kDynamic;

  struct Case {
    Type in, out;
    bool tensorCast, indexCast;
  };
  // A tensor cast keeps the element type and needs shapes that could agree: 3 fits a dynamic size,
  // but not 4 or another rank. An index cast needs index on exactly one side, so index to index is
  // refused. On tensors it applies that rule to the elements and still compares shapes, so 2
  // against 3 fails.
  const Case cases[] = {
      {ranked({3}, index), ranked({dyn}, index), true, false},
      {ranked({3}, index), unranked, true, false},
      {ranked({3}, index), ranked({4}, index), false, false},
      {ranked({3}, index), ranked({3, 1}, index), false, false},
      {ranked({3}, index), ranked({3}, f32), false, false},
      {index, i32, false, true},
      {i32, index, false, true},
      {index, index, false, false},
      {i32, f32, false, false},
      {ranked({2}, i32), ranked({dyn}, index), false, true},
      {ranked({2}, i32), unranked, false, true},
      {ranked({2}, i32), ranked({3}, index), false, false},
      {ranked({2}, i32), index, false, false},
  };
  for (const Case &c : cases) {
    // The rows have no names, so the distance from the start of the array identifies the failing
    // one.
    SCOPED_TRACE(::testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(tensor::CastOp::areCastCompatible(c.in, c.out), c.tensorCast);
    EXPECT_EQ(arith::IndexCastOp::areCastCompatible(c.in, c.out), c.indexCast);
  }
  // A cast takes one input to one output, so two inputs are refused even though each type alone
  // would fit.
  EXPECT_FALSE(tensor::CastOp::areCastCompatible(TypeRange{unranked, unranked}, unranked));
}

TEST_F(DialectsTest, CastsFoldAndVerify) {
  Type index = builder.getIndexType();
  Type ranked = RankedTensorType::get({3}, index);
  Type other = RankedTensorType::get({4}, index);
  func::FuncOp f = createFunction("f", fnType({ranked, index}, {}));
  Value arg = f.getBody().front().getArgument(0);
  Value indexArg = f.getBody().front().getArgument(1);

  // A cast to its own type folds to its operand through the interface's fold.
  auto same = tensor::CastOp::create(builder, loc(), ranked, arg);
  SmallVector<OpFoldResult, 1> results;
  // The null attribute says that the operand is not a known constant. The fold needs none here,
  // because equal types are enough to return the operand.
  ASSERT_TRUE(succeeded(same->fold({Attribute()}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getValue(), arg);
  auto widening = tensor::CastOp::create(builder, loc(), UnrankedTensorType::get(index), arg);
  results.clear();
  // The types differ and no constant is known, so this fold must fail, and it must leave the
  // result list untouched.
  EXPECT_TRUE(failed(widening->fold({Attribute()}, results)));
  EXPECT_TRUE(results.empty());

  // An index cast of a constant folds to the constant in the result type.
  auto narrow = arith::IndexCastOp::create(builder, loc(), builder.getIntegerType(8), indexArg);
  results.clear();
  // 257 is 0x101, and keeping the low eight bits gives 1.
  ASSERT_TRUE(succeeded(narrow->fold({builder.getIndexAttr(257)}, results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), builder.getIntegerAttr(builder.getIntegerType(8), 1));
  results.clear();
  // -5 fits in eight bits and keeps its sign. The given attribute is i32 although the operand is
  // index, so the fold works from the attribute's value and the result type.
  ASSERT_TRUE(succeeded(narrow->fold({builder.getIntegerAttr(builder.getI32Type(), -5)}, results)));
  EXPECT_EQ(results[0].getAttribute(), builder.getIntegerAttr(builder.getIntegerType(8), -5));
  // Without constants given, the fold looks them up in the IR: a constant-like operand
  // gives its value; a block argument, or an operand of an operation that is no constant,
  // gives none.
  auto constant = builder.create<arith::ConstantOp>(loc(), builder.getIndexAttr(257));
  auto ofConstant = arith::IndexCastOp::create(builder, loc(), builder.getIntegerType(8), constant);
  results.clear();
  ASSERT_TRUE(succeeded(ofConstant->fold(results)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].getAttribute(), builder.getIntegerAttr(builder.getIntegerType(8), 1));
  auto ofCast = arith::IndexCastOp::create(builder, loc(), index, narrow);
  results.clear();
  // The operand of narrow is a block argument, and the operand of ofCast is defined by narrow,
  // which is not a constant. Neither lookup finds a value, so both folds fail.
  EXPECT_TRUE(failed(narrow->fold(results)));
  EXPECT_TRUE(failed(ofCast->fold(results)));
  EXPECT_TRUE(results.empty());
  // Users are erased before the values they use: ofCast before narrow, and ofConstant before
  // constant. This also leaves the function empty, so the bad cast below is the one thing to
  // report.
  ofCast->erase();
  ofConstant->erase();
  constant->erase();
  narrow->erase();
  widening->erase();
  same->erase();

  // Three elements can never be four. Creating the cast is still allowed, and the verifier is what
  // rejects it.
  tensor::CastOp::create(builder, loc(), other, arg);
  builder.create<func::ReturnOp>(loc());
  EXPECT_TRUE(contains(verifyError(f), "'tensor.cast' op operand type "));
  EXPECT_TRUE(contains(verifyError(f), " are cast incompatible"));
}

// ----- Tensor operations ---------------------------------------------------------------------

TEST_F(DialectsTest, DimBuilderCreatesItsIndexConstant) {
  Type source = RankedTensorType::get({ShapedType::kDynamic, 3}, builder.getF32Type());
  func::FuncOp f = createFunction("f", fnType({source}, {}));
  Value arg = f.getBody().front().getArgument(0);
  // The int64_t argument selects the form that takes a plain number and creates the index constant
  // itself.
  auto dim = tensor::DimOp::create(builder, loc(), arg, int64_t(1));
  builder.create<func::ReturnOp>(loc());
  ASSERT_TRUE(dim);
  auto index = dim.getIndex().getDefiningOp<arith::ConstantIndexOp>();
  ASSERT_TRUE(index);
  EXPECT_EQ(index.value(), 1);
  // The constant has to come before the dim that uses it, or the operand would not be defined in
  // time.
  EXPECT_TRUE(index->isBeforeInBlock(dim));
  EXPECT_TRUE(dim->getResult(0).getType().isIndex());

  // The generic form, as patterns create it.
  builder.setInsertionPoint(dim);
  auto generic = tensor::DimOp::create(builder, loc(), TypeRange{builder.getIndexType()},
                                       ValueRange{arg, dim.getIndex()}, EmptyProperties{},
                                       ArrayRef<NamedAttribute>{});
  ASSERT_TRUE(generic);
  // The tensor has rank 2, so two indices are needed; the same constant 1 serves for both. The
  // result type is not given and follows from the element type.
  auto extract =
      builder.create<tensor::ExtractOp>(loc(), arg, ValueRange{dim.getIndex(), dim.getIndex()});
  EXPECT_EQ(extract->getResult(0).getType(), builder.getF32Type());
  EXPECT_TRUE(succeeded(verify(f))) << ::testing::PrintToString(diagnostics.messages());

  // Replacing the operands leaves the tensor and a single index, one short of the rank.
  extract->setOperands(ValueRange{arg, dim.getIndex()});
  EXPECT_TRUE(contains(verifyError(f),
                       "'tensor.extract' op expects 2 indices, one per dimension of the tensor, "
                       "but got 1"));
}

TEST_F(DialectsTest, ReshapeVerifierChecksShapeAndCounts) {
  Type f32 = builder.getF32Type();
  Type source = RankedTensorType::get({6}, f32);
  // The shape operand's length is the rank of the result: two entries mean a rank-2 result, and 2
  // x 3 matches the six source elements.
  Type shape = RankedTensorType::get({2}, builder.getIndexType());
  func::FuncOp f = createFunction("f", fnType({source, shape}, {}));
  Block &entry = f.getBody().front();
  builder.create<func::ReturnOp>(loc());
  builder.setInsertionPointToStart(&entry);
  auto reshape = builder.create<tensor::ReshapeOp>(loc(), RankedTensorType::get({2, 3}, f32),
                                                   entry.getArgument(0), entry.getArgument(1));
  EXPECT_TRUE(succeeded(verify(f))) << ::testing::PrintToString(diagnostics.messages());
  // 2 x 4 is 8 elements against 6 in the source, while the rank of 2 still agrees with the shape
  // operand.
  reshape->getResult(0).setType(RankedTensorType::get({2, 4}, f32));
  EXPECT_TRUE(contains(verifyError(f), "same number of elements"));
  // Six elements match the source again, so what remains wrong is rank 1 against a shape operand
  // of length 2.
  reshape->getResult(0).setType(RankedTensorType::get({6}, f32));
  EXPECT_TRUE(contains(verifyError(f), "the result's rank (1) must equal the length of the shape "
                                       "operand (2)"));
  // A type built in memory may hold more elements than int64_t counts: an error, not an
  // overflow.
  int64_t huge = std::numeric_limits<int64_t>::max();
  reshape->getResult(0).setType(RankedTensorType::get({huge, huge}, f32));
  EXPECT_TRUE(contains(verifyError(f), "'tensor.reshape' op the number of elements of "
                                       "tensor<9223372036854775807x9223372036854775807xf32> does "
                                       "not fit in int64_t"));
}

// ----- Bytecode ------------------------------------------------------------------------------

TEST_F(DialectsTest, OperationsWithPropertiesWriteTheirRecordsInBytecode) {
  // The loop below can only visit operations of loaded dialects, so these two are loaded to be
  // sure that they are covered.
  context.getOrLoadDialect<arith::ArithDialect>();
  context.getOrLoadDialect<shape::ShapeDialect>();
  // Without its own hooks a class's record would go through bytecode as a dictionary made for
  // each operation written and read.
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    // A size of zero means that the operation stores no properties and needs no hooks, so it is
    // passed over.
    if (name.getImpl()->getOpPropertyByteSize()) {
      EXPECT_TRUE(name.hasInterface<BytecodeOpInterface>()) << name.getStringRef().str();
    }
  }

  // Every slot survives the trip, set or not.
  const char *text = R"(module {
  func.func private @declared(i64 {test.arg}) -> (index {test.res})
  func.func @f() -> (index, i64) {
    %c7 = arith.constant 7 : index
    %0 = ub.poison : i64
    func.return %c7, %0 : index, i64
  }
}
)";
  // The final comparison is exact, so this text has to be spelled just as the printer writes it.
  // It has one function with argument and result dictionaries and one without, to cover slots that
  // are set and unset.
  OwningOpRef<ModuleOp> parsed = parseSourceString(text, &context);
  ASSERT_TRUE(parsed);
  std::string bytecode;
  raw_string_ostream os(bytecode);
  ASSERT_TRUE(succeeded(writeBytecodeToStream(parsed->getOperation(), os)));
  // The stream may buffer, so it is flushed before the string behind it is read.
  os.flush();
  OwningOpRef<ModuleOp> read = readBytecode(bytecode, &context, ParserConfig());
  ASSERT_TRUE(read) << ::testing::PrintToString(diagnostics.messages());
  std::string printed;
  raw_string_ostream printedOs(printed);
  read->getOperation()->print(printedOs);
  // The printed module does not end in a newline but the literal does, so one is added before
  // comparing.
  printedOs << "\n";
  printedOs.flush();
  EXPECT_EQ(printed, text);
}

TEST_F(DialectsTest, PromisedBufferizationIdentityIsStable) {
  // Code that refers to the interface by its ID and code that asks for its TypeID must get the
  // same value, and that value must not be null.
  EXPECT_EQ(bufferization::BufferizableOpInterface::getInterfaceID(),
            TypeID::get<bufferization::BufferizableOpInterface>());
  EXPECT_TRUE(bool(bufferization::BufferizableOpInterface::getInterfaceID()));
}

} // namespace
