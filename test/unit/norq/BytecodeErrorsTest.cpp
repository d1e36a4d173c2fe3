// Bytecode that cannot be read: hand-made files with one fault each, every truncation and
// single-byte corruption of a valid file, and properties entries of the wrong class. Each
// must give no IR and exactly one diagnostic, or (for a corruption that happens to form
// another valid file) IR, but never a crash.
#include "BytecodeTestDialect.h"

#include "Encoding.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/IR/Verifier.h"

#include <gtest/gtest.h>

using namespace norq;
using namespace bctest;
namespace bc = norq::bytecode;

namespace {

/// Bytes in the encodings of the format, for writing files by hand.
struct Bytes {
  // Holds raw bytes rather than text: it may contain zeros, so its length comes from `size()`. The
  // methods return `*this`, which lets a record be written as one chain in the order in which its
  // fields appear in the file.
  std::string data;
  Bytes &byte(uint8_t value) {
    data.push_back(char(value));
    return *this;
  }
  // Writes seven bits per byte, lowest first, with the top bit set on each byte that has a
  // successor. For 1000000 the loop writes 0xC0 and 0x84, and the last byte is 0x3D. A value below
  // 0x80, zero included, skips the loop and takes one byte.
  Bytes &varint(uint64_t value) {
    for (; value >= 0x80; value >>= 7)
      byte(uint8_t(value) | 0x80);
    return byte(uint8_t(value));
  }
  // Adds the bytes with no length in front, so the reader must know from earlier fields where they
  // end. Use `blob` where the format expects a length prefix.
  Bytes &append(const Bytes &other) {
    data += other.data;
    return *this;
  }
  Bytes &blob(const Bytes &payload) { return varint(payload.data.size()).append(payload); }
};

/// A file written by hand. The defaults describe an empty module; tests change a part.
struct FileBuilder {
  // Other fields refer to these strings by position, so a test may append but must not insert or
  // reorder. The first string a test appends gets index 5, the next one index 6.
  std::vector<std::string> strings = {"builtin", "builtin.module", "bctest", "bctest.graph",
                                      "bctest.plain"};
  // Dialect names and operation names: (dialect, name) string indices.
  std::vector<unsigned> dialects = {0, 2};
  // The first number is a position in `dialects`, the second an index into `strings`. For example
  // {1, 3} takes `dialects[1]`, which is string 2, "bctest", and the name "bctest.graph".
  // Operation records then use the position in this list: 0 is the module, 1 the graph operation
  // and 2 the plain one.
  std::vector<std::pair<unsigned, unsigned>> opNames = {{0, 1}, {1, 3}, {1, 4}};
  // Table entries: (kind, payload).
  std::vector<std::pair<uint8_t, Bytes>> types, attributes;
  // Location 0 must exist, because the operation records written in this file refer to it, the
  // module's included.
  std::vector<std::pair<uint8_t, Bytes>> locations = {{uint8_t(bc::LocKind::Unknown), Bytes()}};
  /// The operation section: no values, one module with one empty block.
  Bytes ops = Bytes().varint(0).varint(1).append(module(Bytes().varint(0)));
  uint64_t version = bc::kVersion;

  /// A module (name 0, location 0) whose block holds `numOpsAndOps`.
  static Bytes module(const Bytes &numOpsAndOps) {
    // A record starts with the name index, the flags byte and the location index. The flags tell
    // which fields follow, here those of the regions. A flag without its fields, or fields without
    // their flag, would make the reader take later bytes for something else, and the test would
    // meet another error than the one it means to cause.
    return Bytes()
        .varint(0)
        .byte(bc::kHasRegions)
        .varint(0)
        .varint(1)
        .varint(1)
        .varint(0)
        .append(numOpsAndOps);
  }
  // Writes the number of entries, then for each its kind and its payload with a length in front.
  // The length bounds the entry on its own, which is what lets a test leave an unread byte inside
  // one entry while the rest of the file stays well formed.
  static Bytes table(const std::vector<std::pair<uint8_t, Bytes>> &entries) {
    Bytes out;
    out.varint(entries.size());
    for (const auto &[kind, payload] : entries)
      out.varint(kind).blob(payload);
    return out;
  }
  // Assembles the file: magic, version, then the sections, each as its id, its length and its
  // contents. Nothing is checked on the way, so whatever a test put into the members reaches the
  // reader unchanged, while lengths and entry counts still match the contents.
  std::string build() const {
    Bytes file;
    file.data.assign(bc::kMagic, bc::kMagicSize);
    file.varint(version);
    Bytes stringSection;
    stringSection.varint(strings.size());
    for (const std::string &s : strings)
      stringSection.varint(s.size()).append(Bytes{s});
    Bytes names;
    names.varint(dialects.size());
    for (unsigned d : dialects)
      names.varint(d);
    names.varint(opNames.size());
    for (auto [dialect, name] : opNames)
      names.varint(dialect).varint(name);
    // The position in this array becomes the section id in the loop below, so the order is part of
    // the format: strings, names, types, attributes, locations, operations. The array must hold
    // `kNumSections` elements, or the loop would read past its end.
    Bytes sections[] = {stringSection,    names, table(types), table(attributes),
                        table(locations), ops};
    for (unsigned id = 0; id < bc::kNumSections; ++id)
      file.byte(uint8_t(id)).blob(sections[id]);
    return file.data;
  }
};

class BytecodeErrorsTest : public ::testing::Test {
protected:
  // Unregistered dialects are not allowed here, which the cases with an unknown operation or
  // dialect depend on. The test that corrupts a valid file turns them on for itself.
  BytecodeErrorsTest() { context.getOrLoadDialect<TestDialect>(); }

  /// Reads `bytes`; returns whether IR came back and the error diagnostics reported.
  bool read(StringRef bytes, std::vector<std::string> &errors, bool verifyAfterParse = true) {
    // Counts errors alone, so a remark or warning would not upset the tests that expect exactly
    // one. The handler is declared before the module and therefore still in place while the module
    // is destroyed.
    ScopedDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
      if (diag.getSeverity() == DiagnosticSeverity::Error)
        errors.push_back(diag.str());
      return success();
    });
    ParserConfig config;
    // With verification on, errors of the verifier land in the same list as those of the reader,
    // and IR that does not verify counts as not read.
    config.verifyAfterParse = verifyAfterParse;
    OwningOpRef<ModuleOp> module = readBytecode(bytes, &context, config);
    return bool(module);
  }
  // Looks for `message` anywhere in the diagnostic, so a case may give just the constant beginning
  // of a text, as the one for "isolated value count" does. The ASSERT leaves this function when
  // the count is not one, which keeps `errors[0]` from being read on an empty list.
  void expectOneError(StringRef bytes, StringRef message) {
    std::vector<std::string> errors;
    EXPECT_FALSE(read(bytes, errors));
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "no error" : errors.back());
    EXPECT_NE(errors[0].find(message.str()), std::string::npos) << errors[0];
  }

  NORQContext context;
};

// The baseline for the tests below: they change one part of this default file, so an error they
// see can be put down to that change only if the unchanged file reads without one.
TEST_F(BytecodeErrorsTest, TheHandMadeDefaultFileReads) {
  std::vector<std::string> errors;
  EXPECT_TRUE(read(FileBuilder().build(), errors));
  EXPECT_TRUE(errors.empty());
}

/// `n` graph operations nested in one another inside the module.
static Bytes nestedGraphs(unsigned n) {
  // Works from the inside out. It starts with a block of zero operations, and each turn wraps the
  // result as the single operation of a new block, with name 1, the graph operation. The outcome
  // is the contents of a block, count included, ready to be passed to `FileBuilder::module`. With
  // `n` equal to 0 that is an empty block.
  Bytes body = Bytes().varint(0);
  for (unsigned i = 0; i < n; ++i)
    body = Bytes()
               .varint(1)
               .varint(1)
               .byte(bc::kHasRegions)
               .varint(0)
               .varint(1)
               .varint(1)
               .varint(0)
               .append(body);
  return body;
}

TEST_F(BytecodeErrorsTest, EachFaultGivesOneDiagnostic) {
  using Edit = std::function<void(FileBuilder &)>;
  // Builds a whole operation section around the contents of the module's block: no values in the
  // outermost scope, then one top-level operation. Operations given here must therefore have no
  // results, unless the case is meant to fail before values are counted.
  auto opsOf = [](const Bytes &blockContents) {
    return Bytes().varint(0).varint(1).append(FileBuilder::module(blockContents));
  };
  struct Case {
    const char *name;
    Edit edit;
    const char *message;
  } cases[] = {
      {"version", [](FileBuilder &f) { f.version = 7; },
       "bytecode: version 7 is not supported (this reader reads version 1)"},
      {"count larger than the section",
       [&](FileBuilder &f) { f.ops = Bytes().varint(0).varint(1000000); },
       "bytecode: operation count 1000000 in operation section is larger than the rest of the "
       "section can hold"},
      {"operand out of range",
       [&](FileBuilder &f) {
         // One operation with name 2 and one operand, value number 5. The scope declares zero
         // values, so no operand number could be valid here.
         f.ops = opsOf(
             Bytes().varint(1).varint(2).byte(bc::kHasOperands).varint(0).varint(1).varint(5));
       },
       "bytecode: operand 5 is out of range in operation section (there are 0)"},
      {"operation name index out of range",
       [&](FileBuilder &f) { f.ops = opsOf(Bytes().varint(1).varint(9).byte(0).varint(0)); },
       "bytecode: operation name index 9 is out of range in operation section (there are 3)"},
      {"unknown operation",
       [](FileBuilder &f) {
         // The new string gets index 5, and dialect 1 is "bctest". No operation uses the new name,
         // since the operation section stays the default one, so the error shows that the name
         // table is checked on its own.
         f.strings.push_back("bctest.nosuch");
         f.opNames.push_back({1, 5});
       },
       "bytecode: unregistered operation 'bctest.nosuch' found in dialect ('bctest') that does "
       "not allow unknown operations"},
      {"unknown dialect",
       [](FileBuilder &f) {
         // The two strings get indices 5 and 6. The new entry in `dialects` sits at position 2,
         // hence the pair {2, 6} in the name table rather than {5, 6}.
         f.strings.push_back("nodialect");
         f.strings.push_back("nodialect.op");
         f.dialects.push_back(5);
         f.opNames.push_back({2, 6});
       },
       "bytecode: dialect 'nodialect' of operation 'nodialect.op' is not loaded"},
      {"operation outside its dialect",
       [](FileBuilder &f) {
         // Pairs dialect 0, "builtin", with string 4, "bctest.plain". Both indices are in range,
         // so the mismatch between the dialect and the prefix of the name is what is left to
         // report.
         f.opNames.push_back({0, 4});
       },
       "bytecode: invalid operation name in name section: 'bctest.plain' is not in dialect "
       "'builtin'"},
      {"nesting too deep", [&](FileBuilder &f) { f.ops = opsOf(nestedGraphs(bc::kMaxNesting)); },
       "bytecode: operations are nested deeper than 1000 levels in the operation section"},
      {"types nested too deep",
       [&](FileBuilder &f) {
         f.types.push_back({uint8_t(bc::TypeKind::Index), Bytes()});
         // Entry `i + 1` wraps entry `i`. The index type at entry 0 is a level too, so the last
         // entry, number `kMaxTableNesting`, is 2009 levels deep when the bound is 2008. The
         // operation below takes that entry as its result type.
         for (unsigned i = 0; i < bc::kMaxTableNesting; ++i)
           f.types.push_back({uint8_t(bc::TypeKind::UnrankedTensor), Bytes().varint(i)});
         f.ops = opsOf(Bytes()
                           .varint(1)
                           .varint(2)
                           .byte(bc::kHasResults)
                           .varint(0)
                           .varint(1)
                           .varint(bc::kMaxTableNesting));
       },
       "bytecode: types are nested deeper than 2008 levels in the type section"},
      {"attribute that contains itself",
       [&](FileBuilder &f) {
         // An array with one element, attribute 0, which is the array itself. The operation refers
         // to it, so the reader has to resolve the entry and must notice the cycle instead of
         // following it forever.
         f.attributes.push_back({uint8_t(bc::AttrKind::Array), Bytes().varint(1).varint(0)});
         f.ops = opsOf(Bytes().varint(1).varint(2).byte(bc::kHasAttributes).varint(0).varint(0));
       },
       "bytecode: attribute 0 refers to itself in the attribute section"},
      {"attributes that are not a dictionary",
       [&](FileBuilder &f) {
         f.attributes.push_back({uint8_t(bc::AttrKind::Unit), Bytes()});
         f.ops = opsOf(Bytes().varint(1).varint(2).byte(bc::kHasAttributes).varint(0).varint(0));
       },
       "bytecode: invalid attribute dictionary in operation section: the attribute is not a "
       "dictionary"},
      {"integer width",
       [&](FileBuilder &f) {
         f.types.push_back({uint8_t(bc::TypeKind::Integer), Bytes().varint(100).varint(0)});
         f.ops =
             opsOf(Bytes().varint(1).varint(2).byte(bc::kHasResults).varint(0).varint(1).varint(0));
       },
       "bytecode: invalid integer width in type section: 100"},
      {"dense elements of the wrong size",
       [&](FileBuilder &f) {
         // The tensor is type 1, of rank 1 and element type 0. Its extent is stored in encoded
         // form, where 7 stands for 3 elements, as the expected message shows. The dense attribute
         // then announces two values, one too few.
         f.types.push_back({uint8_t(bc::TypeKind::Index), Bytes()});
         f.types.push_back({uint8_t(bc::TypeKind::RankedTensor),
                            Bytes().varint(1).varint(7).varint(0).varint(0)});
         f.attributes.push_back({uint8_t(bc::AttrKind::DenseElements),
                                 Bytes().varint(1).byte(0).varint(2).varint(2).varint(4)});
         // A dictionary with one entry, string 0 as the name and attribute 0 as the value.
         // Operations refer to their attributes through a dictionary, so this wrapper is needed to
         // reach the dense elements from the operation.
         f.attributes.push_back(
             {uint8_t(bc::AttrKind::Dictionary), Bytes().varint(1).varint(0).varint(0)});
         f.ops = opsOf(Bytes().varint(1).varint(2).byte(bc::kHasAttributes).varint(0).varint(1));
       },
       "bytecode: invalid dense elements count in attribute section: 2 values for 3 elements"},
      {"dense elements of a dynamic shape after good ones",
       [&](FileBuilder &f) {
         f.types.push_back({uint8_t(bc::TypeKind::Index), Bytes()});
         f.types.push_back({uint8_t(bc::TypeKind::RankedTensor),
                            Bytes().varint(1).varint(7).varint(0).varint(0)});
         f.types.push_back({uint8_t(bc::TypeKind::RankedTensor),
                            Bytes().varint(1).varint(0).varint(0).varint(0)});
         // This first attribute is valid, three values for three elements, so the error must come
         // from the second one. That one uses type 2, whose extent is written as 0, the encoding
         // of a dynamic size.
         f.attributes.push_back(
             {uint8_t(bc::AttrKind::DenseElements),
              Bytes().varint(1).byte(0).varint(3).varint(2).varint(4).varint(6)});
         f.attributes.push_back(
             {uint8_t(bc::AttrKind::DenseElements), Bytes().varint(2).byte(0).varint(1).varint(2)});
         f.attributes.push_back({uint8_t(bc::AttrKind::Dictionary),
                                 Bytes().varint(2).varint(0).varint(0).varint(2).varint(1)});
         f.ops = opsOf(Bytes().varint(1).varint(2).byte(bc::kHasAttributes).varint(0).varint(2));
       },
       "bytecode: invalid dense elements type in attribute section: the shape must be static"},
      {"shaped type of more elements than int64_t counts",
       [&](FileBuilder &f) {
         // Each extent fits in int64_t by itself, but their product is 2^64. In 64-bit arithmetic
         // that wraps to 0, so the reader has to detect the overflow while multiplying and cannot
         // judge by the result.
         uint64_t extent = bc::encodeExtent(int64_t(1) << 32);
         f.types.push_back({uint8_t(bc::TypeKind::Index), Bytes()});
         f.types.push_back({uint8_t(bc::TypeKind::RankedTensor),
                            Bytes().varint(2).varint(extent).varint(extent).varint(0).varint(0)});
         f.ops =
             opsOf(Bytes().varint(1).varint(2).byte(bc::kHasResults).varint(0).varint(1).varint(1));
       },
       "bytecode: invalid shaped type in type section: the number of elements of "
       "tensor<4294967296x4294967296xindex> does not fit in int64_t"},
      {"unknown type kind",
       [](FileBuilder &f) {
         // No operation uses this type, so the kind has to be checked when the table is read and
         // not when an entry is first needed.
         f.types.push_back({200, Bytes()});
       },
       "bytecode: invalid entry kind in type section: no type has kind 200"},
      {"properties entry for a class without one",
       [&](FileBuilder &f) {
         f.ops =
             opsOf(Bytes().varint(1).varint(2).byte(bc::kPropertiesBlob).varint(0).blob(Bytes()));
       },
       "bytecode: invalid properties in operation section: 'bctest.plain' does not read a "
       "properties entry"},
      {"values declared but not defined",
       [&](FileBuilder &f) {
         // With no flags set, the record ends after its location and defines no results. The
         // outermost scope nevertheless declares one value, which can be noticed only once the
         // whole scope has been read.
         Bytes plainOp = Bytes().varint(1).varint(2).byte(0).varint(0);
         f.ops = Bytes().varint(1).varint(1).append(FileBuilder::module(plainOp));
       },
       "bytecode: invalid value count in operation section: the scope declares 1 values but "
       "defines 0"},
      {"nested scopes that together claim more than the file holds",
       [&](FileBuilder &f) {
         // Each isolated operation claims nearly all of the values the rest could hold.
         f.strings.push_back("bctest.isolated");
         f.opNames.push_back({1, 5});
         Bytes body = Bytes().varint(0);
         for (unsigned i = 0; i < 3; ++i)
           body = Bytes()
                      .varint(1)
                      .varint(3)
                      .byte(bc::kHasRegions | bc::kIsolated)
                      .varint(0)
                      .varint(1)
                      .varint(body.data.size() - 2)
                      .varint(1)
                      .varint(0)
                      .append(body);
         f.ops = opsOf(body);
       },
       "bytecode: isolated value count"},
      {"trailing bytes in an entry",
       [&](FileBuilder &f) {
         // An index type needs no payload, so the single byte in this entry is left over. The
         // entry's length includes it, which keeps the following bytes aligned and makes the extra
         // byte the only thing to complain about.
         f.types.push_back({uint8_t(bc::TypeKind::Index), Bytes().byte(0)});
         f.ops =
             opsOf(Bytes().varint(1).varint(2).byte(bc::kHasResults).varint(0).varint(1).varint(0));
       },
       "bytecode: 1 byte left unread at the end of type section"},
      {"successor without a region",
       [&](FileBuilder &f) {
         // Written without `FileBuilder::module`, so the operation stands at the top level. No
         // region encloses it, hence there are no blocks to branch to and even successor 0 is out
         // of range.
         f.ops = Bytes()
                     .varint(0)
                     .varint(1)
                     .varint(2)
                     .byte(bc::kHasSuccessors)
                     .varint(0)
                     .varint(1)
                     .varint(0);
       },
       "bytecode: successor 0 is out of range in operation section (there are 0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FileBuilder file;
    // Edits a new `FileBuilder` in each turn, so the changes of one case do not carry over to the
    // next and the indices used in the edits stay correct.
    c.edit(file);
    expectOneError(file.build(), c.message);
  }
}

TEST_F(BytecodeErrorsTest, BrokenFramingGivesOneDiagnostic) {
  std::string valid = FileBuilder().build();
  std::string trailing = valid + "x";
  std::string wrongSection = valid;
  // The version, written as a varint below 0x80, takes the one byte after the magic number. The
  // byte at `kMagicSize + 1` is therefore the id of the first section, which should be 0.
  wrongSection[bc::kMagicSize + 1] = 3;
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {"NQBX", "bytecode: the buffer does not start with the bytecode magic number"},
      {std::string(bc::kMagic, bc::kMagicSize),
       "bytecode: truncated header section while reading version"},
      {trailing, "bytecode: 1 byte left unread at the end of header section"},
      {wrongSection, "bytecode: expected the string section but found section id 3"},
      {valid.substr(0, valid.size() - 1),
       "bytecode: truncated operation section while reading block count"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    expectOneError(c.bytes, c.message);
  }
}

// ----- Properties of the wrong class -----------------------------------------------------------

/// Which part of the record `WrongPropsOp` writes wrongly.
enum class Wrong { CountIsString, LabelIsInteger, CountIsNull };
// A global because `writeProperties` is called by the writer and has no parameter for the wanted
// mistake. The test sets it before writing.
Wrong wrongMode = Wrong::CountIsString;

/// Shares the name "bctest.props" but writes a record that `PropsOp` cannot read.
class WrongPropsOp : public CountLabelOp<WrongPropsOp, BytecodeOpInterface::Trait> {
public:
  using CountLabelOp::CountLabelOp;
  static StringRef getOperationName() { return "bctest.props"; }
  // Not needed to succeed: this class is registered just in the context that writes, while the
  // bytes are read in the fixture's context.
  static LogicalResult readProperties(DialectBytecodeReader &, OperationState &) {
    return failure();
  }
  void writeProperties(DialectBytecodeWriter &writer) {
    Builder b(getContext());
    // In each mode two attributes are written, the count and then the optional label, so the
    // record has the expected shape and just the class of one attribute is wrong. For
    // `LabelIsInteger` the count is valid, since the reader would otherwise stop there and not
    // reach the label.
    switch (wrongMode) {
    case Wrong::CountIsString:
      writer.writeAttribute(b.getStringAttr("oops"));
      writer.writeOptionalAttribute({});
      break;
    case Wrong::LabelIsInteger:
      writer.writeAttribute(b.getIndexAttr(1));
      writer.writeOptionalAttribute(b.getIndexAttr(2));
      break;
    case Wrong::CountIsNull:
      writer.writeAttribute({});
      writer.writeOptionalAttribute({});
      break;
    }
  }
};
class WrongDialect : public Dialect {
public:
  static StringRef getDialectNamespace() { return "bctest"; }
  // Takes the same namespace as the dialect that the fixture loads, but has a type id of its own.
  // The two are kept in separate contexts, so "bctest.props" means one class when writing and
  // another when reading.
  explicit WrongDialect(NORQContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<WrongDialect>()) {
    addOperations<WrongPropsOp>();
  }
};

TEST_F(BytecodeErrorsTest, PropertiesOfTheWrongClassAreNamed) {
  struct Case {
    Wrong mode;
    const char *message;
  } cases[] = {
      {Wrong::CountIsString, "expected norq::IntegerAttr, but got: \"oops\""},
      {Wrong::LabelIsInteger, "expected norq::StringAttr, but got: 2 : index"},
      {Wrong::CountIsNull, "expected norq::IntegerAttr, but got: null"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    wrongMode = c.mode;
    // Declared before the module so that it is destroyed after it; the module and its operation
    // live in this context.
    NORQContext writerContext;
    writerContext.getOrLoadDialect<WrongDialect>();
    OwningOpRef<ModuleOp> module(ModuleOp::create(UnknownLoc::get(&writerContext)));
    OperationState state(UnknownLoc::get(&writerContext), "bctest.props");
    // The operation gets no count or label, because `writeProperties` ignores the state of the
    // operation and writes what `wrongMode` selects. The module is deliberately written without
    // being verified.
    module->getBody()->push_back(Operation::create(state));
    std::string bytes;
    raw_string_ostream os(bytes);
    ASSERT_TRUE(succeeded(writeBytecodeToStream(*module, os)));
    os.flush();
    std::vector<std::string> errors;
    EXPECT_FALSE(read(bytes, errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], c.message);
  }
}

// ----- Every truncation and corruption of a valid file -----------------------------------------

TEST_F(BytecodeErrorsTest, TruncationsAndCorruptionsNeverCrash) {
  // A corrupted name may now still stand for an operation, of an unregistered dialect, which lets
  // the reader get further into such files than with the fixture's default.
  context.allowUnregisteredDialects();
  OpBuilder b(&context);
  Location loc = FileLineColLoc::get(&context, "f.norq", 1, 2);
  OwningOpRef<ModuleOp> module(ModuleOp::create(loc));
  b.setInsertionPointToEnd(module->getBody());
  // From here on the module is filled so that the file has something in each section: named and
  // file locations, a tensor type, properties, dense elements, a nested region with two blocks, a
  // block argument and a successor.
  OperationState props(NameLoc::get(b.getStringAttr("p"), loc), "bctest.props");
  props.addAttribute("count", b.getIndexAttr(3));
  props.addAttribute("label", b.getStringAttr("l"));
  props.addTypes({RankedTensorType::get({2}, b.getI32Type())});
  Operation *first = b.create(props);
  OperationState plain(loc, "bctest.plain");
  plain.addOperands({first->getResult(0)});
  plain.addAttribute("d", b.getIndexTensorAttr({1, 2}));
  plain.addRegion();
  Operation *container = b.create(plain);
  Block *entry = b.createBlock(&container->getRegion(0), {}, {b.getF32Type()}, {loc});
  Block *next = b.createBlock(&container->getRegion(0));
  b.setInsertionPointToEnd(entry);
  OperationState term(loc, "bctest.term");
  term.addOperands({entry->getArgument(0)});
  term.addSuccessors(next);
  b.create(term);
  b.setInsertionPointToEnd(next);
  b.create(OperationState(loc, "bctest.term"));
  ASSERT_TRUE(succeeded(verify(*module)));
  std::string valid;
  raw_string_ostream os(valid);
  ASSERT_TRUE(succeeded(writeBytecodeToStream(*module, os)));
  os.flush();

  // Goes from the empty buffer up to one byte less than the whole file. None of these prefixes is
  // a complete file, so unlike a corruption, a truncation must fail in each case.
  for (size_t size = 0; size < valid.size(); ++size) {
    SCOPED_TRACE("truncated to " + std::to_string(size));
    std::vector<std::string> errors;
    EXPECT_FALSE(read(StringRef(valid.data(), size), errors));
    EXPECT_EQ(errors.size(), 1u);
  }
  for (size_t at = 0; at < valid.size(); ++at) {
    // The two changes hit different checks. For a byte of 3, flipping the bits gives 0xFC, whose
    // top bit makes a varint run on into the next byte, while adding one gives 4, a slightly wrong
    // count or index that keeps the framing intact.
    for (int change : {0, 1}) {
      std::string corrupt = valid;
      corrupt[at] = change ? char(corrupt[at] + 1) : char(corrupt[at] ^ 0xff);
      SCOPED_TRACE("byte " + std::to_string(at) + (change ? " + 1" : " ^ 0xff"));
      // Without verification the reader's own diagnostics are counted; the verifier then
      // runs on whatever came back, as it would after reading.
      std::vector<std::string> errors;
      // Repeats the body of `read` because the module is needed afterwards, whereas `read` returns
      // just whether there was one.
      ScopedDiagnosticHandler capture(&context, [&](Diagnostic &diag) {
        if (diag.getSeverity() == DiagnosticSeverity::Error)
          errors.push_back(diag.str());
        return success();
      });
      ParserConfig config;
      config.verifyAfterParse = false;
      OwningOpRef<ModuleOp> back = readBytecode(corrupt, &context, config);
      if (back) {
        // Must come before `verify`: the handler is still active, so errors of the verifier go
        // into the same list. They are allowed, since a corrupted file may well describe invalid
        // IR; the call just has to return.
        EXPECT_TRUE(errors.empty());
        (void)verify(*back);
      } else {
        EXPECT_EQ(errors.size(), 1u);
      }
    }
  }
  EXPECT_EQ(readBytecodeForFuzzing(reinterpret_cast<const uint8_t *>(valid.data()), valid.size()),
            0);
}

} // namespace
