// Tests of the textual parser: builtin types and attributes read back as the printer writes
// them, the structure that operations, regions and blocks produce, custom syntax through a
// small dialect defined here, and one diagnostic at the right place for each kind of bad input.
#include "norq/Parser/Parser.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/OpImplementation.h"
#include "norq/Interfaces/OpAsmInterface.h"

#include <gtest/gtest.h>

using namespace norq;

namespace {

// ----- A dialect with custom syntax ----------------------------------------------------------

class ThingType : public Type::TypeBase<ThingType, Type, TypeStorage> {
public:
  using Base::Base;
  static constexpr StringRef name = "ptest.thing";
};

/// `ptest.ret %a, %b : t1, t2`: a terminator.
class RetOp
    : public Op<RetOp, OpTrait::ZeroResults, OpTrait::VariadicOperands, OpTrait::IsTerminator> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.ret"; }
  // Leaves the state untouched, so a ret made through a builder instead of parsed from text has no
  // operands and prints as the bare op name.
  static void build(OpBuilder &, OperationState &) {}
  // Reads the operands before their types and pairs them only at the end. The colon and type list
  // are optional, so a bare `ptest.ret` gives two empty lists, which resolve to no operands. With
  // operands present the counts must agree: `ptest.ret %a, %a : index` fails with 2 operands
  // against 1 type.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    SmallVector<OpAsmParser::UnresolvedOperand, 2> operands;
    SmallVector<Type, 2> types;
    // Has to be taken before the operand list is consumed, so that a count mismatch is reported at
    // the first operand: column 11 for `ptest.ret %a, %a : index`, which
    // ErrorsReportOnceAtTheirPlace expects.
    SMLoc loc = parser.getCurrentLocation();
    // A parse result tests true on failure, so `||` stops at the first step that fails and the
    // later steps cannot add a second diagnostic.
    return failure(parser.parseOperandList(operands) || parser.parseOptionalColonTypeList(types) ||
                   parser.resolveOperands(operands, types, loc, state.operands));
  }
  // Prints nothing after the op name when there are no operands. A colon with no types behind it
  // would not read back through parse().
  void print(OpAsmPrinter &printer) {
    if (getOperation()->getNumOperands() == 0)
      return;
    printer << " ";
    printer.printOperands(getOperation()->getOperands());
    printer << " : " << getOperation()->getOperandTypes();
  }
};

/// `%r:2 = ptest.pair %a : t`: two results of the operand's type.
class PairOp : public Op<PairOp, OpTrait::OneOperand> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.pair"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OpAsmParser::UnresolvedOperand operand;
    Type type;
    if (parser.parseOperand(operand) || parser.parseColonType(type) ||
        parser.resolveOperand(operand, type, state.operands))
      return failure();
    // The results come only from the types added here. The one written type is used twice, which
    // is what lets `%p:2 = ptest.pair %x : index` bind two names; the parser rejects a binding
    // whose count differs from the number of results.
    state.addTypes({type, type});
    return success();
  }
  void print(OpAsmPrinter &printer) {
    printer << " " << getOperation()->getOperand(0) << " : "
            << getOperation()->getOperand(0).getType();
  }
};

/// `ptest.isolated {...}`: isolated from above, with "ptest" as the default dialect of its
/// body and an implicit `ptest.ret`.
class IsolatedOp
    : public Op<IsolatedOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion,
                OpTrait::IsIsolatedFromAbove, OpAsmOpInterface::Trait> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.isolated"; }
  // Used while the body is parsed: inside the region `pair` and `ret` are looked up as
  // `ptest.pair` and `ptest.ret`. CustomFormsAndDefaultDialect depends on it.
  static StringRef getDefaultDialect() { return "ptest"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    Region *body = state.addRegion();
    if (parser.parseRegion(*body))
      return failure();
    // Runs after the region is parsed, since only then is it known whether the text ended in a
    // terminator. For `ptest.isolated {}` it leaves one block holding a `ptest.ret`, placed at the
    // location of the isolated op itself.
    impl::ensureRegionTerminator<RetOp>(*body, parser.getBuilder(), state.location);
    return success();
  }
  void print(OpAsmPrinter &printer) {
    printer << " ";
    printer.printRegion(getOperation()->getRegion(0), false, false);
  }
};

/// `ptest.wrap (%x: t) {...}`: a region that sees the values around it, with named entry
/// arguments.
class WrapOp : public Op<WrapOp, OpTrait::ZeroOperands, OpTrait::ZeroResults, OpTrait::OneRegion> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.wrap"; }
  // The arguments are parsed first and handed to parseRegion, which makes them the arguments of
  // the entry block and binds their names inside the body. Each carries its own type, as in `(%y:
  // index)`, so the body needs no block label. The op lacks the isolation trait, so names from
  // outside stay visible too.
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    SmallVector<OpAsmParser::Argument, 2> arguments;
    if (parser.parseArgumentList(arguments, AsmParser::Delimiter::OptionalParen,
                                 /*allowType=*/true))
      return failure();
    return parser.parseRegion(*state.addRegion(), arguments);
  }
};

/// `ptest.ranked %t : tensor<...>`: the operand's type must be a ranked tensor.
class RankedOp : public Op<RankedOp, OpTrait::OneOperand, OpTrait::ZeroResults> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.ranked"; }
  static ParseResult parse(OpAsmParser &parser, OperationState &state) {
    OpAsmParser::UnresolvedOperand operand;
    // Declaring the variable as a ranked tensor is the whole check: parseType reports any other
    // kind of type itself. `tensor<*xindex>` is well formed but unranked, so it fails at the type,
    // column 19 in the error table below.
    RankedTensorType type;
    if (parser.parseOperand(operand) || parser.parseColon() || parser.parseType(type))
      return failure();
    return parser.resolveOperand(operand, type, state.operands);
  }
};

/// A parse hook that fails without saying why.
class SilentOp : public Op<SilentOp, OpTrait::ZeroOperands, OpTrait::ZeroResults> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "ptest.silent"; }
  // Returns failure without emitting anything, so the diagnostic must come from the caller. The
  // error table expects exactly one, "failed to parse 'ptest.silent'", at the op name.
  static ParseResult parse(OpAsmParser &, OperationState &) { return failure(); }
};

/// Registered, without syntax of its own.
class PlainOp : public Op<PlainOp, OpTrait::VariadicOperands, OpTrait::VariadicResults> {
public:
  using Op::Op;
  // With neither a parse nor a print hook, the op can be written only in quotes; the bare spelling
  // `ptest.plain` is an error.
  static StringRef getOperationName() { return "ptest.plain"; }
};

// Holds the test type and ops, and does not call allowUnknownOperations(). A quoted name in its
// namespace that is not registered, such as "ptest.unknown", is therefore an error, unlike in
// LooseDialect.
class PTestDialect : public Dialect {
public:
  explicit PTestDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<PTestDialect>()) {
    addTypes<ThingType>();
    // An op class has to be listed here to be recognised; defining the class alone leaves its name
    // unknown to the context.
    addOperations<RetOp, PairOp, IsolatedOp, WrapOp, RankedOp, SilentOp, PlainOp>();
  }
  static StringRef getDialectNamespace() { return "ptest"; }

  // Reads only the keyword after `!ptest.` and returns a null type on failure, with one diagnostic
  // either from parseKeyword or from the unknown-name branch. Leftover text such as the `<1>` in
  // `!ptest.thing<1>` is left to the caller, which reports it.
  Type parseType(DialectAsmParser &parser) const override {
    // Taken before the keyword is consumed, so that an unknown name is reported at the name and
    // not after it.
    SMLoc loc = parser.getCurrentLocation();
    StringRef keyword;
    if (parser.parseKeyword(&keyword))
      return {};
    if (keyword == "thing")
      return ThingType::get(getContext());
    (void)parser.emitError(loc, "unknown ptest type '" + keyword + "'");
    return {};
  }
  // Ignores which type it is given, which holds only while ThingType is the sole type of the
  // dialect. The `!ptest.` prefix is not written here. A second type needs a branch both here and
  // in parseType.
  void printType(Type, DialectAsmPrinter &printer) const override { printer << "thing"; }
};

/// A dialect that takes operations it does not know, in the generic form.
class LooseDialect : public Dialect {
public:
  explicit LooseDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<LooseDialect>()) {
    // Lets the tests invent names such as "loose.def" without defining an op class. It covers the
    // quoted form only: a bare `loose.anything` is still rejected, because there is no parse hook
    // to read it.
    allowUnknownOperations();
  }
  static StringRef getDialectNamespace() { return "loose"; }
};

// ----- Fixture -------------------------------------------------------------------------------

class ParserTest : public ::testing::Test {
protected:
  // Both dialects must be loaded before any text is parsed, as the parser reports a name from an
  // unloaded dialect as an error. GoogleTest builds a new fixture for each test, so a test that
  // changes its context does not affect the others.
  ParserTest() {
    context.getOrLoadDialect<PTestDialect>();
    context.getOrLoadDialect<LooseDialect>();
  }

  // Returns an owning reference that is null when parsing, or verification if enabled, fails. The
  // buffer name is what GenericFormBuildsEveryPart expects as the file name of an op without an
  // explicit location.
  OwningOpRef<ModuleOp> parse(StringRef text, bool verify = true) {
    ParserConfig config;
    config.bufferName = "in.norq";
    config.verifyAfterParse = verify;
    return parseSourceString(text, &context, config);
  }

  static std::string print(Operation *op, bool generic = false) {
    std::string text;
    raw_string_ostream os(text);
    op->print(os, generic);
    return text;
  }
  // Serves types and attributes, which are streamed by value. An Operation pointer picks the
  // overload above, since a non-template function wins over an equally good template.
  template <typename T> static std::string print(T value) {
    std::string text;
    raw_string_ostream os(text);
    os << value;
    return text;
  }

  /// The one error that parsing `text` reports, as "LINE:COL: MESSAGE".
  std::string parseError(StringRef text) {
    // Must exist before the parse to collect what it reports, and must outlive `diags`, which
    // refers to its storage. The parse below keeps verification on, so errors from the verifier
    // are counted and compared as well.
    CapturedDiagnostics captured(&context);
    OwningOpRef<ModuleOp> module = parse(text);
    EXPECT_FALSE(module) << text.str();
    std::vector<Diagnostic> &diags = captured.get();
    // The count comes back as text instead of being asserted, so the caller's comparison fails and
    // shows both the count and the input. It also guards the access to the first element below.
    if (diags.size() != 1)
      return "expected one diagnostic, got " + std::to_string(diags.size());
    // Stays as it is when the diagnostic has no file position, which makes the caller's comparison
    // fail visibly.
    std::string where = "?:?";
    if (auto loc = findFileLineColLoc(diags[0].getLocation()))
      where = std::to_string(loc->getLine()) + ":" + std::to_string(loc->getColumn());
    return where + ": " + diags[0].str();
  }

  // Modules parsed by a test are locals of its body, so they are destroyed before this context, on
  // which their types and attributes depend.
  NORQContext context;
};

// ----- Types and attributes ------------------------------------------------------------------

TEST_F(ParserTest, TypesReadBackAsPrinted) {
  // Each string is already in printed form, so input and expected output are the same. The zero
  // dimensions are the tricky ones: `0xf32` and `0x1` look like hexadecimal literals (0xf32 is
  // 3890), yet inside a shape they must read as a zero, an `x` and whatever follows.
  const char *cases[] = {"index",
                         "i1",
                         "si8",
                         "ui64",
                         "f16",
                         "bf16",
                         "f32",
                         "f64",
                         "none",
                         "token",
                         "tensor<4x?x3xf32>",
                         "tensor<f32>",
                         "tensor<*xf32>",
                         "tensor<0xf32>",
                         "tensor<0x1xi32>",
                         "tensor<3xindex, \"enc\">",
                         "memref<4x?xf32>",
                         "vector<4xf32>",
                         "(i32, index) -> f32",
                         "(i32) -> (f32, index)",
                         "() -> ()",
                         "((i32) -> i32) -> (() -> ())",
                         "!ptest.thing",
                         "tensor<2x!ptest.thing>"};
  for (const char *text : cases) {
    Type type = parseType(text, &context);
    ASSERT_TRUE(type) << text;
    EXPECT_EQ(print(type), text);
  }
  // Checks the stored shape directly, since a matching printout shows only that the parser and
  // printer agree. `?` becomes the dynamic marker, while the 0 in front of `xi8` stays a real
  // size.
  auto tensor = dyn_cast<RankedTensorType>(parseType("tensor<4x?x0xi8>", &context));
  ASSERT_TRUE(tensor);
  EXPECT_EQ(ArrayRef<int64_t>(tensor.getShape()), ArrayRef<int64_t>({4, ShapedType::kDynamic, 0}));
}

// Here the printed form may differ from the input. `: i64` is dropped from an integer but `: f64`
// is added to a float, hexadecimal turns into decimal, dictionary keys are sorted by name, and a
// dense list of equal elements shrinks to one, so `[5, 5, 5]` prints as `dense<5>`.
TEST_F(ParserTest, AttributesReadBackAsPrinted) {
  // {input, printed form}
  std::pair<const char *, const char *> cases[] = {
      {"42", "42"},
      {"42 : i64", "42"},
      {"-7 : i8", "-7 : i8"},
      {"255 : ui8", "255 : ui8"},
      {"0x10 : index", "16 : index"},
      {"true", "true"},
      {"false", "false"},
      {"1.5 : f32", "1.5 : f32"},
      {"-2.0", "-2.0 : f64"},
      {"\"te\\\"xt\\n\\01\"", "\"te\\\"xt\\n\\01\""},
      {"[1, \"a\", [true]]", "[1, \"a\", [true]]"},
      {"{b = \"x\", a = 1, flag}", "{a = 1, b = \"x\", flag}"},
      {"{\"quoted key\" = 2}", "{\"quoted key\" = 2}"},
      {"i32", "i32"},
      {"tensor<3xindex>", "tensor<3xindex>"},
      {"(i32) -> ()", "(i32) -> ()"},
      {"@sym", "@sym"},
      {"@sym::@nested::@leaf", "@sym::@nested::@leaf"},
      {"@\"odd name\"", "@\"odd name\""},
      {"unit", "unit"},
      {"dense<[1, 2, 3]> : tensor<3xindex>", "dense<[1, 2, 3]> : tensor<3xindex>"},
      {"dense<[5, 5, 5]> : tensor<3xindex>", "dense<5> : tensor<3xindex>"},
      {"dense<[[1, 2], [3, 4]]> : tensor<2x2xi64>", "dense<[[1, 2], [3, 4]]> : tensor<2x2xi64>"},
      {"dense<[true, false]> : vector<2xi1>", "dense<[true, false]> : vector<2xi1>"},
      {"dense<> : tensor<0xindex>", "dense<> : tensor<0xindex>"},
  };
  for (auto [text, printed] : cases) {
    Attribute attr = parseAttribute(text, &context);
    ASSERT_TRUE(attr) << text;
    EXPECT_EQ(print(attr), printed) << text;
  }
  // Reads elements back as numbers to check the sign: -1 stored in eight bits must come back as -1
  // and not as 255.
  auto dense =
      dyn_cast<DenseElementsAttr>(parseAttribute("dense<[-1, 2]> : tensor<2xi8>", &context));
  ASSERT_TRUE(dense);
  EXPECT_EQ(dense.getElementAsInt(0), -1);
  EXPECT_EQ(dense.getElementAsInt(1), 2);
}

TEST_F(ParserTest, StandaloneTypeAndAttributeErrors) {
  // {text, is a type, message}
  struct Case {
    const char *text;
    // Chooses the entry point, because the same text may be valid for one parser and not for the
    // other.
    bool isType;
    const char *message;
  };
  Case cases[] = {
      {"i65", true, "integer bitwidth must be between 1 and 64"},
      {"tensor<4xf32", true, "expected '>' in tensor type"},
      {"tensor<4f32>", true, "expected 'x' in dimension list"},
      {"vector<?xf32>", true, "expected static shape"},
      {"tensor<99999999999999999999xf32>", true, "integer value too large"},
      {"!ptest.thing extra", true, "unexpected characters after the type"},
      {"!ptest.nothing", true, "unknown ptest type 'nothing'"},
      {"!ptest.thing<1>", true, "unexpected characters after the dialect type"},
      {"!ptest.thing<(>", true, "unbalanced '>'"},
      {"!nope.thing", true, "dialect 'nope' is not loaded"},
      {"!builtin.thing", true, "dialect 'builtin' provides no type parsing hook"},
      {"#builtin.thing", false, "dialect 'builtin' provides no attribute parsing hook"},
      {"256 : i8", false, "integer value too large"},
      {"-129 : i8", false, "integer value too large"},
      {"18446744073709551616", false, "integer value too large"},
      {"-1 : ui8", false, "negative integer literal not valid for unsigned integer type"},
      {"1.5 : i32", false, "floating point value not valid for specified type"},
      {"\"unterminated", false, "unterminated string literal"},
      {"{a = 1, a = 2}", false, "duplicate key 'a' in dictionary attribute"},
      {"dense<[1, 2]> : tensor<3xindex>", false, "does not match the shape of its type"},
      {"dense<[[1], 2]> : tensor<2xindex>", false, "ranks are not consistent"},
      {"dense<[[1], [2, 3]]> : tensor<2x1xindex>", false, "different lengths"},
      {"dense<[300]> : tensor<1xi8>", false, "integer value too large"},
      {"dense<[1]> : tensor<?xindex>", false, "statically shaped"},
      {"[1, 2", false, "expected ']' in array attribute"},
  };
  for (const Case &c : cases) {
    // Made anew for each case, so that the count below covers this input alone.
    CapturedDiagnostics captured(&context);
    // The two parsers return different classes; converting each to bool gives the conditional a
    // common type and keeps just whether the result is non-null.
    bool parsed =
        c.isType ? bool(parseType(c.text, &context)) : bool(parseAttribute(c.text, &context));
    EXPECT_FALSE(parsed) << c.text;
    // Has to be an ASSERT, because the next check reads element 0, which does not exist if nothing
    // was reported.
    ASSERT_EQ(captured.get().size(), 1u) << c.text;
    // Looks for a substring, since several entries in the table are only fragments of the message,
    // such as "different lengths".
    EXPECT_NE(captured.get()[0].str().find(c.message), std::string::npos)
        << c.text << ": " << captured.get()[0].str();
  }
}

// ----- Operations, regions and blocks --------------------------------------------------------

TEST_F(ParserTest, FileIsWrappedInAModuleUnlessItIsOne) {
  // Two top-level ops cannot be the result by themselves, so they end up in the body of an
  // implicit module.
  OwningOpRef<ModuleOp> wrapped = parse("\"loose.a\"() : () -> ()\n\"loose.b\"() : () -> ()");
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->getBody()->getOperations().size(), 2u);

  // A lone top-level module is returned directly. Had it been wrapped, the name and the attribute
  // would sit one level down and both checks below would fail.
  OwningOpRef<ModuleOp> single =
      parse("module @m attributes {x = 1} {\n  \"loose.a\"() : () -> ()\n}");
  ASSERT_TRUE(single);
  EXPECT_EQ(single->getName(), std::optional<StringRef>("m"));
  EXPECT_TRUE(single->getOperation()->hasAttr("x"));
  EXPECT_EQ(single->getBody()->getOperations().size(), 1u);

  // Only the outermost module takes the place of the implicit one; the inner one stays as an
  // ordinary op. The two spellings, `builtin.module` and `module`, read as the same op.
  OwningOpRef<ModuleOp> nested = parse("builtin.module {\n  module {\n  }\n}");
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->getBody()->getOperations().size(), 1u);
  EXPECT_TRUE(isa<ModuleOp>(&nested->getBody()->front()));
}

TEST_F(ParserTest, GenericFormBuildsEveryPart) {
  const char *text = R"(
"loose.top"() ({
^bb0(%a: index loc("arg.norq":7:3), %b: i32):
  %r:2 = "loose.two"(%a) <{p = 1}> {d = "x"} : (index) -> (i32, index)
  "loose.br"(%r#1, %b) [^bb2, ^bb1] : (index, i32) -> ()
^bb1:
  "loose.use"(%r#0, %r) : (i32, i32) -> ()
^bb2:
  "loose.end"() : () -> () loc(fused["a.norq":1:2, "name"("b.norq":3:4)])
}) : () -> ()
)";
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module);
  Operation *top = &module->getBody()->front();
  Region &region = top->getRegion(0);
  ASSERT_EQ(region.getNumBlocks(), 3u);
  Block &entry = region.front();
  ASSERT_EQ(entry.getNumArguments(), 2u);
  auto argLoc = entry.getArgument(0).getLoc().dyn_cast<FileLineColLoc>();
  ASSERT_TRUE(argLoc);
  EXPECT_EQ(argLoc.getFilename().getValue(), "arg.norq");
  EXPECT_EQ(argLoc.getLine(), 7u);

  Operation &two = entry.front();
  EXPECT_EQ(two.getNumResults(), 2u);
  // The dictionary in `<{...}>` is kept apart from the one in `{...}`: `p` must be found in the
  // properties and `d` among the discardable attributes.
  EXPECT_EQ(two.getPropertiesAsAttribute(), parseAttribute("{p = 1}", &context));
  EXPECT_EQ(two.getDiscardableAttr("d"), parseAttribute("\"x\"", &context));
  auto twoLoc = two.getLoc().dyn_cast<FileLineColLoc>();
  ASSERT_TRUE(twoLoc);
  EXPECT_EQ(twoLoc.getFilename().getValue(), "in.norq");
  EXPECT_EQ(twoLoc.getLine(), 4u);
  // Column 3 is where `%r:2` starts, so the location of an op begins at its result names and not
  // at the quoted op name.
  EXPECT_EQ(twoLoc.getColumn(), 3u);

  // Blocks are ordered by their labels, even when used before them.
  Operation &br = *std::next(entry.begin());
  // The branch names ^bb2 before ^bb1, so a parser that placed blocks at their first mention would
  // swap these two.
  Block *bb1 = &*std::next(region.begin());
  Block *bb2 = &region.back();
  ASSERT_EQ(br.getNumSuccessors(), 2u);
  EXPECT_EQ(br.getSuccessor(0), bb2);
  EXPECT_EQ(br.getSuccessor(1), bb1);
  EXPECT_EQ(br.getOperand(0), two.getResult(1));
  EXPECT_EQ(br.getOperand(1), entry.getArgument(1));

  Operation &use = bb1->front();
  EXPECT_EQ(use.getOperand(0), two.getResult(0));
  // A plain `%r` means result 0 even when the name binds several results, hence the same value as
  // `%r#0`.
  EXPECT_EQ(use.getOperand(1), two.getResult(0));
  EXPECT_TRUE(isa<FusedLoc>(Attribute(bb2->front().getLoc())));
}

TEST_F(ParserTest, CustomFormsAndDefaultDialect) {
  // `%x` is used inside `ptest.wrap` but not inside the isolated ops, whose bodies define their
  // own values. The second `ptest.isolated` is empty to exercise the implicit terminator.
  const char *text = R"(
%x = "loose.def"() : () -> index
ptest.wrap (%y: index) {
  %p:2 = ptest.pair %x : index
  ptest.ret %p#1, %y : index, index
}
ptest.isolated {
  %z = "loose.def"() : () -> i32
  %q:2 = pair %z : i32
  ret %q#0 : i32
}
ptest.isolated {
}
)";
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module);
  auto &ops = module->getBody()->getOperations();
  ASSERT_EQ(ops.size(), 4u);
  Operation &wrap = *std::next(ops.begin());
  Block &wrapBody = wrap.getRegion(0).front();
  ASSERT_EQ(wrapBody.getNumArguments(), 1u);
  EXPECT_EQ(wrapBody.back().getOperand(1), wrapBody.getArgument(0));
  EXPECT_EQ(wrapBody.front().getOperand(0), ops.front().getResult(0));

  // The default dialect resolves `pair` and `ret`; an empty body gets its terminator.
  Operation &isolated = *std::next(ops.begin(), 2);
  EXPECT_TRUE(isa<RetOp>(&isolated.getRegion(0).front().back()));
  Operation &empty = ops.back();
  ASSERT_EQ(empty.getRegion(0).getNumBlocks(), 1u);
  EXPECT_TRUE(isa<RetOp>(&empty.getRegion(0).front().front()));
}

// Compares one printout with the printout of its own reparse, not with the text below, since the
// printer is free to choose other names and spacing. Both the custom and the generic form have to
// be stable in this way.
TEST_F(ParserTest, PrintedIRReadsBackTheSame) {
  const char *text = R"(
%x = "loose.def"() : () -> index
ptest.isolated {
  %z = "loose.def"() : () -> i32
  %q:2 = ptest.pair %z : i32
  "loose.br"(%q#1) [^bb1] : (i32) -> ()
^bb1:
  ptest.ret %q#0 : i32
}
"loose.regions"() ({
  "loose.in"(%x) : (index) -> ()
}, {
^bb0(%a: tensor<?xf32>):
  "loose.in"(%a) {k = [1, 2]} : (tensor<?xf32>) -> ()
}) : () -> ()
)";
  OwningOpRef<ModuleOp> module = parse(text);
  ASSERT_TRUE(module);
  for (bool generic : {false, true}) {
    std::string printed = print(module->getOperation(), generic);
    OwningOpRef<ModuleOp> reparsed = parse(printed);
    ASSERT_TRUE(reparsed) << printed;
    EXPECT_EQ(print(reparsed->getOperation(), generic), printed);
  }
}

// A chain of blocks listed against the flow of control: each block uses the value of the
// block after it in the text, which runs before it, so every use names a later definition.
// Entered at its other end, the chain's first use has no dominating definition any more
// (the blocks after it are never reached).
TEST_F(ParserTest, UsesOfLaterBlocksThatDominateThemResolve) {
  // The loop writes labels ^b1 to ^b3999, which with the unlabelled entry block makes 4000 blocks.
  constexpr unsigned kBlocks = 4000;
  // Builds the same blocks each time and changes only where the entry block jumps. Block k defines
  // %vk from %v(k+1) and branches to block k-1; the last block takes no operand, and ^b1 ends the
  // chain.
  auto chain = [&](unsigned entryTarget) {
    std::string text =
        "\"loose.cfg\"() ({\n  \"loose.br\"() [^b" + std::to_string(entryTarget) + "] : () -> ()\n";
    for (unsigned k = 1; k < kBlocks; ++k) {
      std::string v = "%v" + std::to_string(k), next = "%v" + std::to_string(k + 1);
      text += "^b" + std::to_string(k) + ":\n";
      text += k + 1 < kBlocks ? "  " + v + " = \"loose.def\"(" + next + ") : (index) -> index\n"
                              : "  " + v + " = \"loose.def\"() : () -> index\n";
      text += k > 1 ? "  \"loose.br\"() [^b" + std::to_string(k - 1) + "] : () -> ()\n"
                    : "  \"loose.ret\"() : () -> ()\n";
    }
    return text + "}) : () -> ()\n";
  };
  // Entering at ^b3999 runs the blocks in the order 3999, 3998, down to 1, so each value is
  // defined before its use although it comes later in the text.
  EXPECT_TRUE(parse(chain(kBlocks - 1)));
  EXPECT_EQ(parseError(chain(1)), "4:3: 'loose.def' op operand #0 does not dominate this use");
}

TEST_F(ParserTest, UnregisteredOperations) {
  // A dialect that accepts unknown operations takes them in the generic form only.
  EXPECT_TRUE(parse("\"loose.anything\"() : () -> ()"));
  EXPECT_EQ(parseError("loose.anything"),
            "1:1: custom op 'loose.anything' is unknown; an unregistered operation must be "
            "written in the generic form");
  EXPECT_EQ(parseError("\"ptest.unknown\"() : () -> ()"),
            "1:1: unregistered operation 'ptest.unknown' found in dialect ('ptest') that does "
            "not allow unknown operations");
  EXPECT_EQ(parseError("\"nope.op\"() : () -> ()"), "1:1: dialect 'nope' is not loaded");

  // Has to follow the checks above: it changes the context for the rest of the test, and "nope.op"
  // was expected to fail before it.
  context.allowUnregisteredDialects();
  OwningOpRef<ModuleOp> module = parse("\"nope.op\"() <{p = 2}> : () -> ()", /*verify=*/false);
  ASSERT_TRUE(module);
  // An op with no registered definition still keeps its properties, as a plain dictionary
  // attribute.
  EXPECT_EQ(module->getBody()->front().getPropertiesAsAttribute(),
            parseAttribute("{p = 2}", &context));
}

// Positions are 1-based and point at the offending token: in `"loose.a"(%v)` the quoted name fills
// columns 1 to 9 and the parenthesis column 10, so `%v` is at 11. When the input simply ends, the
// error sits right after the last token, even if a line break follows: `"loose.a"() ({` is 14
// characters long, giving 1:15 and not 2:1.
TEST_F(ParserTest, ErrorsReportOnceAtTheirPlace) {
  // {input, "LINE:COL: message"}
  std::pair<const char *, const char *> cases[] = {
      {"\"loose.a\"(%v) : (index) -> ()", "1:11: use of undeclared SSA value name '%v'"},
      {"%v = \"loose.a\"() : () -> index\n%v = \"loose.a\"() : () -> index",
       "2:1: redefinition of SSA value '%v'"},
      {"%v = \"loose.a\"() : () -> index\n\"loose.b\"(%v) : (i32) -> ()",
       "2:11: use of value '%v' expects different type than prior uses: 'i32' vs 'index'"},
      {"%v:2 = \"loose.a\"() : () -> index", "1:1: operation defines 1 results but was "
                                             "provided 2 to bind"},
      {"%v:2 = \"loose.a\"() : () -> (index, index)\n\"loose.b\"(%v#2) : (index) -> ()",
       "2:11: reference to result #2 of '%v', which has 2 result(s)"},
      {"\"loose.a\"() ({\n  \"loose.br\"() [^nowhere] : () -> ()\n}) : () -> ()",
       "2:17: reference to an undefined block '^nowhere'"},
      {"\"loose.a\"() ({\n^bb0:\n^bb0:\n}) : () -> ()", "3:1: redefinition of block '^bb0'"},
      {"%v = \"loose.a\"() : () -> index\nptest.isolated {\n  \"loose.b\"(%v) : (index) -> ()\n}",
       "3:13: use of undeclared SSA value name '%v'"},
      {"ptest.silent", "1:1: failed to parse 'ptest.silent'"},
      {"ptest.plain", "1:1: custom op 'ptest.plain' has no custom assembly form, use the "
                      "generic form"},
      {"\"loose.a\"(%x, %y) : (index) -> ()",
       "1:10: number of operands and types do not match: got 2 operands and 1 types"},
      {"%a = \"loose.a\"() : () -> index\nptest.ret %a, %a : index",
       "2:11: number of operands and types do not match: got 2 operands and 1 types"},
      {"%t = \"loose.a\"() : () -> tensor<*xindex>\nptest.ranked %t : tensor<*xindex>",
       "2:19: invalid kind of type specified: expected builtin.tensor, but found "
       "tensor<*xindex>"},
      {"\"loose.a\"() {v = 300 : i8} : () -> ()", "1:18: integer value too large"},
      {"\"loose.a\"() {v = \"abc} : () -> ()", "1:18: unterminated string literal"},
      {"\"loose.a\"() : () -> (", "1:22: expected type"},
      {"\"loose.a\"() ({\n", "1:15: expected '}' to end a region"},
      {"\"loose.a\"() : () -> () loc(\"f\":1)", "1:33: expected ':' in file location"},
      {"\"loose.a\"() <{p = 1} : () -> ()", "1:22: expected '>' after the properties"},
      {"\"loose.a\"() : index", "1:15: expected a function type"},
      {"}", "1:1: expected an operation name"},
      {"\"loose.a\"() : () -> () $", "1:24: unexpected character"},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(parseError(text), expected) << text;
}

// The start line is the number of the first line of the text. The text opens with a line break, so
// the op is on its second line, 40 + 1 = 41. Columns are not shifted: two spaces, nine characters
// of name and a parenthesis put `%v` at 13.
TEST_F(ParserTest, LocationsFollowTheStartLine) {
  ParserConfig config;
  config.bufferName = "chunk.norq";
  config.startLine = 40;
  CapturedDiagnostics captured(&context);
  EXPECT_FALSE(parseSourceString("\n  \"loose.a\"(%v) : (index) -> ()", &context, config));
  ASSERT_EQ(captured.get().size(), 1u);
  auto loc = findFileLineColLoc(captured.get()[0].getLocation());
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->getFilename().getValue(), "chunk.norq");
  EXPECT_EQ(loc->getLine(), 41u);
  EXPECT_EQ(loc->getColumn(), 13u);
}

TEST_F(ParserTest, NestingIsBoundedWithOneDiagnostic) {
  auto nestedRegions = [](unsigned depth) {
    std::string text;
    for (unsigned i = 0; i < depth; ++i)
      text += "\"loose.r\"() ({\n";
    for (unsigned i = 0; i < depth; ++i)
      text += "}) : () -> ()\n";
    return text;
  };
  // Exactly 1000 nested regions are accepted, so the implicit module around them does not use up a
  // level.
  EXPECT_TRUE(parse(nestedRegions(1000)));
  EXPECT_EQ(parseError(nestedRegions(1001)), "1001:14: nesting is deeper than 1000 levels");

  EXPECT_TRUE(parseAttribute(std::string(999, '[') + std::string(999, ']'), &context));
  std::string deepTypes = "i32";
  for (int i = 0; i < 5000; ++i)
    deepTypes = "tensor<" + deepTypes + ">";
  // Stays active to the end of the test and keeps collecting, so it has to be cleared between the
  // checks for each count to refer to one input.
  CapturedDiagnostics captured(&context);
  EXPECT_FALSE(parseType(deepTypes, &context));
  ASSERT_EQ(captured.get().size(), 1u);
  EXPECT_EQ(captured.get()[0].str(), "nesting is deeper than 1000 levels");
  captured.clear();
  // None of these brackets is closed, so an error emitted at each level while unwinding would show
  // up as many diagnostics. Only the one for the depth is allowed.
  EXPECT_FALSE(parseAttribute(std::string(100000, '['), &context));
  EXPECT_EQ(captured.get().size(), 1u);
  captured.clear();
  // The angle brackets follow a dialect type, so this covers the text after the type name, which
  // is scanned apart from nested builtin types.
  EXPECT_FALSE(parseType("!ptest.thing" + std::string(5000, '<'), &context));
  EXPECT_EQ(captured.get().size(), 1u);
}

TEST_F(ParserTest, TruncatedInputFailsCleanly) {
  // Every prefix of a valid file either parses or fails with exactly one error.
  std::string text =
      R"(%x = "loose.def"() {a = [1, "s"], b = dense<[1, 2]> : tensor<2xindex>} : () -> index
ptest.isolated {
  %q:2 = pair %x : index
  "loose.br"(%q#1) [^bb1] : (index) -> ()
^bb1(%w: tensor<?x3xf32> loc("w.norq":1:1)):
  ret %q#0 : index
} loc(fused["f":1:2])
)";
  text = "%x = \"loose.def\"() : () -> index\n" + text.substr(text.find('\n') + 1);
  // Starts with the empty prefix and, because of `<=`, ends with the whole text.
  for (size_t length = 0; length <= text.size(); ++length) {
    CapturedDiagnostics captured(&context);
    // The prefix is a view into the longer string, not a terminated copy, so the parser must stop
    // at the given length even though more characters follow in memory. Verification is off so
    // that only errors from parsing are counted.
    OwningOpRef<ModuleOp> module = parse(StringRef(text.data(), length), /*verify=*/false);
    if (!module) {
      EXPECT_EQ(captured.get().size(), 1u) << text.substr(0, length);
    }
  }
}

} // namespace
