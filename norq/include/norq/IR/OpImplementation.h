// The interfaces that custom syntax is written against: `AsmPrinter` and `AsmParser` (types,
// attributes, punctuation, keywords), their operation forms `OpAsmPrinter` and
// `OpAsmParser` (operands, regions, attribute dictionaries, successors), and the dialect forms
// `DialectAsmPrinter` and `DialectAsmParser` used by dialect type and attribute hooks.
//
// The framework's parser and printer implement these; hooks only call them. A parser method
// that returns a failing `ParseResult` has already reported its error at the current
// location. A `parseOptional...` method reports nothing when its element is absent: the
// optional attribute dictionaries then succeed with nothing added; every other optional read
// fails without a diagnostic, so the caller can try something else.
#pragma once

#include "norq/IR/OpDefinition.h"
#include "zeth/SMLoc.h"

namespace norq {
class Builder;

/// A position in the input text (a pointer into the buffer), as the parser reports it.
using zeth::SMLoc;

// ----- Printing ------------------------------------------------------------------------------

class AsmPrinter {
public:
  class Impl;
  explicit AsmPrinter(Impl &impl) : impl(&impl) {}
  virtual ~AsmPrinter();

  raw_ostream &getStream() const;
  void printType(Type type);
  void printAttribute(Attribute attr);
  /// An integer or float attribute without its ": type" suffix; others as `printAttribute`.
  void printAttributeWithoutType(Attribute attr);
  /// A string as a quoted literal with escapes.
  void printString(StringRef text);
  /// A keyword, quoted when it is not a bare identifier.
  void printKeywordOrString(StringRef keyword);
  /// @name (quoted when needed).
  void printSymbolName(StringRef name);
  void printFloat(double value);
  /// Types joined by ", "; a single non-function type without parentheses when `elide`.
  void printOptionalArrowTypeList(TypeRange types);
  /// "(" a, b ")" or, for one non-function type, the type alone.
  void printFunctionalType(TypeRange inputs, TypeRange results);
  /// Whether the printer writes locations.
  bool printsDebugInfo() const;

protected:
  Impl *impl;
};

/// Streaming into any printer keeps the printer's own type, so chains stay typed.
template <typename P>
concept AsmPrinterLike = std::is_base_of_v<AsmPrinter, P>;

template <AsmPrinterLike P, typename T>
  requires(std::is_convertible_v<T, Type> && !std::is_convertible_v<T, Attribute>)
P &operator<<(P &p, T type) {
  p.printType(type);
  return p;
}
template <AsmPrinterLike P, typename T>
  requires std::is_convertible_v<T, Attribute>
P &operator<<(P &p, T attr) {
  p.printAttribute(attr);
  return p;
}
template <AsmPrinterLike P> P &operator<<(P &p, StringRef text) {
  p.getStream() << text;
  return p;
}
template <AsmPrinterLike P> P &operator<<(P &p, const char *text) {
  p.getStream() << text;
  return p;
}
template <AsmPrinterLike P> P &operator<<(P &p, const std::string &text) {
  p.getStream() << text;
  return p;
}
template <AsmPrinterLike P> P &operator<<(P &p, char c) {
  p.getStream() << c;
  return p;
}
template <AsmPrinterLike P, typename T>
  requires std::is_integral_v<T> && (!std::is_same_v<T, char>) && (!std::is_same_v<T, bool>)
P &operator<<(P &p, T value) {
  p.getStream() << value;
  return p;
}
/// Types joined by ", ".
template <AsmPrinterLike P> P &operator<<(P &p, const TypeRange &types) {
  bool first = true;
  for (Type type : types) {
    if (!first)
      p.getStream() << ", ";
    first = false;
    p.printType(type);
  }
  return p;
}
template <AsmPrinterLike P> P &operator<<(P &p, ArrayRef<Type> types) {
  return p << TypeRange(types);
}

class OpAsmPrinter : public AsmPrinter {
public:
  using AsmPrinter::AsmPrinter;

  /// %name of the value.
  void printOperand(Value value);
  void printOperand(Value value, raw_ostream &os);
  /// Operands joined by ", ".
  void printOperands(ValueRange values);
  template <typename It> void printOperands(It begin, It end) {
    for (It it = begin; it != end; ++it) {
      if (it != begin)
        getStream() << ", ";
      printOperand(*it);
    }
  }
  /// `{a = 1, b}` preceded by a blank, leaving out `elided` names; nothing when empty.
  void printOptionalAttrDict(ArrayRef<NamedAttribute> attrs, ArrayRef<StringRef> elided = {});
  /// The same, with the keyword: ` attributes {a = 1}`.
  void printOptionalAttrDictWithKeyword(ArrayRef<NamedAttribute> attrs,
                                        ArrayRef<StringRef> elided = {});
  /// A region: `{`, its blocks, `}`. The entry block's header (label and arguments) is left
  /// out unless `printEntryBlockArgs`; terminators without operands or results may be left
  /// out with `printBlockTerminators` false; an empty region prints as `{` `}` unless
  /// `printEmptyBlock`.
  void printRegion(Region &region, bool printEntryBlockArgs = true,
                   bool printBlockTerminators = true, bool printEmptyBlock = false);
  /// A block argument as `%name: type` with its attributes dictionary when given.
  void printRegionArgument(BlockArgument arg, ArrayRef<NamedAttribute> argAttrs = {},
                           bool omitType = false);
  void printSuccessor(Block *successor);
  void printSuccessorAndUseList(Block *successor, ValueRange operands);
  /// The generic form of `op`, as `--print-generic` writes it.
  void printGenericOp(Operation *op, bool printOpName = true);
  /// `op`'s custom form (or the generic one) at the current position.
  void printCustomOrGenericOp(Operation *op);
  /// A result group `%name` of the operation being printed: `%name` for `index`.
  void printNewline();
  void increaseIndent();
  void decreaseIndent();
  /// The arrow form `-> type` or `-> (types)`; nothing for no types.
  void printArrowTypeList(TypeRange types);
};

inline OpAsmPrinter &operator<<(OpAsmPrinter &p, Value value) {
  p.printOperand(value);
  return p;
}
template <typename T>
  requires std::is_base_of_v<Value, T>
OpAsmPrinter &operator<<(OpAsmPrinter &p, T value) {
  p.printOperand(value);
  return p;
}
OpAsmPrinter &operator<<(OpAsmPrinter &p, ValueRange values);
inline OpAsmPrinter &operator<<(OpAsmPrinter &p, OperandRange values) {
  return p << ValueRange(values);
}
inline OpAsmPrinter &operator<<(OpAsmPrinter &p, ResultRange values) {
  return p << ValueRange(values);
}
inline OpAsmPrinter &operator<<(OpAsmPrinter &p, Block *successor) {
  p.printSuccessor(successor);
  return p;
}
class DialectAsmPrinter : public AsmPrinter {
public:
  using AsmPrinter::AsmPrinter;
};

// ----- Parsing -------------------------------------------------------------------------------

class AsmParser {
public:
  class Impl;
  explicit AsmParser(Impl &impl) : impl(&impl) {}
  virtual ~AsmParser();

  NORQContext *getContext() const;
  Builder &getBuilder() const;
  SMLoc getCurrentLocation();
  SMLoc getNameLoc() const;
  /// The location of `loc` as the IR records it (file:line:column).
  Location getEncodedSourceLoc(SMLoc loc);
  InFlightDiagnostic emitError(SMLoc loc, const Twine &message = {});
  /// The text between `loc` and the current position, for messages.
  StringRef getFullSymbolSpec() const;
  /// The text from the current token to the end of the buffer, for a parser that recognizes
  /// a common form by looking ahead before it reads the tokens.
  StringRef getRemainingText() const;

  // Punctuation.
  ParseResult parseArrow();
  ParseResult parseOptionalArrow();
  ParseResult parseColon();
  ParseResult parseOptionalColon();
  ParseResult parseComma();
  ParseResult parseOptionalComma();
  ParseResult parseEqual();
  ParseResult parseOptionalEqual();
  ParseResult parseLess();
  ParseResult parseOptionalLess();
  ParseResult parseGreater();
  ParseResult parseOptionalGreater();
  ParseResult parseLParen();
  ParseResult parseOptionalLParen();
  ParseResult parseRParen();
  ParseResult parseOptionalRParen();
  ParseResult parseLSquare();
  ParseResult parseOptionalLSquare();
  ParseResult parseRSquare();
  ParseResult parseOptionalRSquare();
  ParseResult parseLBrace();
  ParseResult parseOptionalLBrace();
  ParseResult parseRBrace();
  ParseResult parseOptionalRBrace();
  ParseResult parseQuestion();
  ParseResult parseOptionalQuestion();
  ParseResult parseStar();
  ParseResult parseOptionalStar();
  ParseResult parseOptionalEllipsis();

  // Keywords and names.
  ParseResult parseKeyword(StringRef keyword, const Twine &context = {});
  ParseResult parseKeyword(StringRef *keyword);
  ParseResult parseOptionalKeyword(StringRef keyword);
  ParseResult parseOptionalKeyword(StringRef *keyword);
  /// One of `allowed`; the parser offers them to code completion.
  ParseResult parseOptionalKeyword(StringRef *keyword, ArrayRef<StringRef> allowed);
  ParseResult parseKeywordOrString(std::string *result);
  ParseResult parseOptionalKeywordOrString(std::string *result);
  ParseResult parseString(std::string *text);
  ParseResult parseOptionalString(std::string *text);
  /// `@name` into a string attribute.
  ParseResult parseSymbolName(StringAttr &result);
  ParseResult parseOptionalSymbolName(StringAttr &result);
  /// Whether the parser is completing code (an empty keyword then stands for the cursor).
  bool isCodeCompletion() const;
  /// Offers `tokens` as completions at the current position.
  void codeCompleteExpectedTokens(ArrayRef<StringRef> tokens);

  // Numbers.
  ParseResult parseInteger(int64_t &value);
  ParseResult parseInteger(uint64_t &value);
  ParseResult parseInteger(APInt &value, unsigned width, bool isSigned);
  ParseResult parseOptionalInteger(int64_t &value);
  ParseResult parseFloat(double &value);

  // Types.
  ParseResult parseType(Type &result);
  ParseResult parseOptionalType(Type &result);
  /// A type that must be of class T; "invalid kind of type specified" otherwise.
  template <typename T> ParseResult parseType(T &result) {
    SMLoc loc = getCurrentLocation();
    Type type;
    if (parseType(type))
      return failure();
    result = zeth::dyn_cast<T>(type);
    if (!result)
      return emitError(loc, "invalid kind of type specified");
    return success();
  }
  ParseResult parseTypeList(SmallVectorImpl<Type> &result);
  ParseResult parseColonType(Type &result);
  template <typename T> ParseResult parseColonType(T &result) {
    if (parseColon())
      return failure();
    return parseType(result);
  }
  ParseResult parseColonTypeList(SmallVectorImpl<Type> &result);
  ParseResult parseOptionalColonTypeList(SmallVectorImpl<Type> &result);
  /// `-> type` or `-> (types)`, or nothing.
  ParseResult parseOptionalArrowTypeList(SmallVectorImpl<Type> &result);
  ParseResult parseArrowTypeList(SmallVectorImpl<Type> &result);
  /// `(types)` or a single type.
  ParseResult parseFunctionResultTypes(SmallVectorImpl<Type> &result);
  /// A dimension list `4x?x` (with a trailing `x`), as shaped types spell it.
  ParseResult parseDimensionList(SmallVectorImpl<int64_t> &dims, bool allowDynamic = true);

  // Attributes.
  ParseResult parseAttribute(Attribute &result, Type type = {});
  ParseResult parseAttribute(Attribute &result, StringRef attrName, NamedAttrList &attrs,
                             Type type = {});
  ParseResult parseOptionalAttribute(Attribute &result, Type type = {});
  /// An attribute of class T; "invalid kind of attribute specified" otherwise.
  template <typename T> ParseResult parseAttribute(T &result, Type type = {}) {
    SMLoc loc = getCurrentLocation();
    Attribute attr;
    if (parseAttribute(attr, type))
      return failure();
    result = zeth::dyn_cast<T>(attr);
    if (!result)
      return emitError(loc, "invalid kind of attribute specified");
    return success();
  }
  template <typename T>
  ParseResult parseAttribute(T &result, Type type, StringRef attrName, NamedAttrList &attrs) {
    if (parseAttribute(result, type))
      return failure();
    attrs.append(attrName, result);
    return success();
  }
  template <typename T>
  ParseResult parseAttribute(T &result, StringRef attrName, NamedAttrList &attrs) {
    return parseAttribute(result, Type(), attrName, attrs);
  }
  /// `{...}` if present, appended to `result`.
  ParseResult parseOptionalAttrDict(NamedAttrList &result);
  /// `attributes {...}` if present.
  ParseResult parseOptionalAttrDictWithKeyword(NamedAttrList &result);

  /// A comma-separated list of elements, each parsed by `parseElement`, optionally delimited.
  enum class Delimiter { None, Paren, Square, LessGreater, Braces, OptionalParen, OptionalSquare,
                         OptionalLessGreater, OptionalBraces };
  ParseResult parseCommaSeparatedList(Delimiter delimiter, function_ref<ParseResult()> parseElement,
                                      StringRef contextMessage = {});
  ParseResult parseCommaSeparatedList(function_ref<ParseResult()> parseElement) {
    return parseCommaSeparatedList(Delimiter::None, parseElement);
  }

protected:
  Impl *impl;
};

/// A ranked tensor type is asked for often enough that its failure names what it expected
/// and what it found: "invalid kind of type specified: expected builtin.tensor, but found ...".
template <> ParseResult AsmParser::parseType<RankedTensorType>(RankedTensorType &result);

class DialectAsmParser : public AsmParser {
public:
  using AsmParser::AsmParser;
  /// The whole text of the dialect type or attribute being parsed (after "dialect.").
  StringRef getFullSymbolSpec() const;
};

class OpAsmParser : public AsmParser {
public:
  using AsmParser::AsmParser;

  /// An operand as written: `%name` or `%name#index`, with its location.
  struct UnresolvedOperand {
    SMLoc location;
    StringRef name;
    unsigned number = 0;
  };
  /// A region argument as written: the operand, its type, attributes and location.
  struct Argument {
    UnresolvedOperand ssaName;
    Type type;
    DictionaryAttr attrs;
    std::optional<Location> sourceLoc;
  };

  ParseResult parseOperand(UnresolvedOperand &result, bool allowResultNumber = true);
  ParseResult parseOptionalOperand(UnresolvedOperand &result, bool allowResultNumber = true);
  ParseResult parseOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                               Delimiter delimiter = Delimiter::None, bool allowResultNumber = true,
                               int requiredOperandCount = -1);
  /// Resolves an operand against a type: it must be defined (or a forward use is recorded)
  /// and, when defined, have that type.
  ParseResult resolveOperand(const UnresolvedOperand &operand, Type type,
                             SmallVectorImpl<Value> &result);
  /// Resolves each operand against the type at its position; "number of operands and types
  /// do not match: got N operands and M types" at `loc` when the counts differ.
  ParseResult resolveOperands(ArrayRef<UnresolvedOperand> operands, TypeRange types, SMLoc loc,
                              SmallVectorImpl<Value> &result);
  ParseResult resolveOperands(ArrayRef<UnresolvedOperand> operands, TypeRange types,
                              SmallVectorImpl<Value> &result);
  /// Resolves every operand against one type.
  ParseResult resolveOperands(ArrayRef<UnresolvedOperand> operands, Type type,
                              SmallVectorImpl<Value> &result);

  /// `%name: type` (type optional when `allowType` is false), with attributes and a
  /// location when allowed.
  ParseResult parseArgument(Argument &result, bool allowType = false, bool allowAttrs = false);
  ParseResult parseOptionalArgument(Argument &result, bool allowType = false,
                                    bool allowAttrs = false);
  ParseResult parseArgumentList(SmallVectorImpl<Argument> &result,
                                Delimiter delimiter = Delimiter::None, bool allowType = false,
                                bool allowAttrs = false);

  /// A region `{...}`. `arguments`, when given, become the entry block's arguments (and the
  /// text must then not declare an entry block header).
  ParseResult parseRegion(Region &region, ArrayRef<Argument> arguments = {},
                          bool enableNameShadowing = false);
  ParseResult parseOptionalRegion(Region &region, ArrayRef<Argument> arguments = {},
                                  bool enableNameShadowing = false);
  ParseResult parseOptionalRegion(std::unique_ptr<Region> &region,
                                  ArrayRef<Argument> arguments = {},
                                  bool enableNameShadowing = false);

  ParseResult parseSuccessor(Block *&dest);
  ParseResult parseOptionalSuccessor(Block *&dest);

  /// The optional attribute dictionary (`{...}`, or `attributes {...}` for the keyword form)
  /// of a custom form that also reads inherent attributes in its own syntax: those it has put
  /// into `state.attributes` already, and those named in `formAttrNames` (read after the
  /// dictionary or into the properties record; empty names are passed over). An entry under
  /// such a name would silently replace what the form read: it first goes through the
  /// operation's check of that inherent attribute, and if that passes the parse fails with
  /// "'OP' op attribute 'NAME' is given twice"; both are reported where the dictionary
  /// begins. The entries are appended to `state.attributes`.
  using AsmParser::parseOptionalAttrDict;
  using AsmParser::parseOptionalAttrDictWithKeyword;
  ParseResult parseOptionalAttrDict(OperationState &state, ArrayRef<StringRef> formAttrNames);
  ParseResult parseOptionalAttrDictWithKeyword(OperationState &state,
                                               ArrayRef<StringRef> formAttrNames);

  /// The number of results the operation being parsed declares (%r:2 gives 2).
  size_t getNumResults() const;
  /// The name of result group `index` of the operation being parsed.
  StringRef getResultName(unsigned index) const;

  /// The generic form of an operation, nested inside a custom form.
  ParseResult parseGenericOperationAfterOpName(OperationState &result);
};

namespace impl {
/// Appends a terminator of class `TerminatorOp`, built with no operands, when the single
/// block of `region` does not end in one (or is missing: then an empty block is added).
void ensureRegionTerminator(Region &region, Builder &builder, Location loc,
                            function_ref<Operation *(OpBuilder &, Location)> buildTerminator);
template <typename TerminatorOp>
void ensureRegionTerminator(Region &region, Builder &builder, Location loc) {
  ensureRegionTerminator(region, builder, loc, [](OpBuilder &b, Location l) {
    OperationState state(l, TerminatorOp::getOperationName());
    TerminatorOp::build(b, state);
    return Operation::create(state);
  });
}
} // namespace impl

} // namespace norq
