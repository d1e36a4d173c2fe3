// Parser: the token-level half of the textual parser. It reads punctuation, keywords,
// numbers, types, attributes and locations; `OperationParser` builds on it for operations,
// regions and values.
//
// Every `parse...` method that fails has reported its error (or an earlier error was already
// reported in this parse); `parseOptional...` methods that find nothing fail without a
// message, except where a name says otherwise. The parser holds no IR: types and attributes
// it makes belong to the context.
#pragma once

#include "ParserState.h"

#include "norq/IR/Builders.h"
#include "norq/IR/OpImplementation.h"

namespace norq {
namespace detail {

class Parser {
public:
  using Delimiter = AsmParser::Delimiter;

  explicit Parser(ParserState &state) : state(state), builder(state.shared.context) {}

  ParserState &getState() const { return state; }
  SharedParserState &getShared() const { return state.shared; }
  NORQContext *getContext() const { return state.shared.context; }
  Builder &getBuilder() { return builder; }

  // ----- Tokens -------------------------------------------------------------------------

  const Token &getToken() const { return state.curToken; }
  bool is(Token::Kind kind) const { return state.curToken.is(kind); }
  SMLoc getLoc() const { return state.curToken.getLoc(); }
  StringRef getSpelling() const { return state.curToken.getSpelling(); }
  /// Whether the current token is the bare identifier `keyword`.
  bool isKeyword(StringRef keyword) const {
    return is(Token::bare_identifier) && getSpelling() == keyword;
  }
  void consumeToken() { state.curToken = state.lex.lexToken(); }
  /// Re-lexes from `pointer`, for tokens that the grammar splits (dimension lists, `%x#1`).
  void resetToken(const char *pointer);
  /// Consumes a token of `kind` or reports `message` ("expected ..."). The message is a
  /// plain string so that the common, successful case builds nothing.
  ParseResult parseToken(Token::Kind kind, const char *message);
  /// Consumes a token of `kind` when it is there.
  bool consumeIf(Token::Kind kind) {
    if (!is(kind))
      return false;
    consumeToken();
    return true;
  }

  // ----- Diagnostics and locations ------------------------------------------------------

  /// Reports at `loc`; a failure whatever happens. Reports at the current token when `loc`
  /// is invalid. An error token reports its own message instead of a parser's expectation.
  InFlightDiagnostic emitError(SMLoc loc, const Twine &message = {});
  InFlightDiagnostic emitError(const Twine &message = {}) { return emitError(getLoc(), message); }
  /// "expected X" at the current token, or the lexer's complaint when the token is an error.
  InFlightDiagnostic emitWrongTokenError(const Twine &message);
  FileLineColLoc getEncodedSourceLocation(SMLoc loc);

  /// Counts one level of nesting for as long as it lives; the first level past the limit
  /// reports at the current token.
  class NestingGuard {
  public:
    explicit NestingGuard(Parser &parser);
    ~NestingGuard() { --parser.getShared().depth; }
    bool failed() const { return tooDeep; }

  private:
    Parser &parser;
    bool tooDeep;
  };

  // ----- Lists, keywords, names and numbers ---------------------------------------------

  ParseResult parseCommaSeparatedList(Delimiter delimiter, function_ref<ParseResult()> element,
                                      StringRef context = {});
  ParseResult parseOptionalKeyword(StringRef *keyword);
  /// A string literal's contents; `storage` holds them when escapes had to be decoded.
  static StringRef getStringContents(const Token &token, std::string &storage);
  /// `@name` or `@"name"`.
  StringAttr getSymbolName(const Token &token);
  /// An optional `-` and an integer; `negative` tells which. Reports overflow of 64 bits.
  ParseResult parseIntegerMagnitude(uint64_t &magnitude, bool &negative);
  /// A (possibly negative) integer into a value of `width` bits, checked against the range
  /// of signless (both readings), signed or unsigned integers of that width.
  ParseResult parseIntegerValue(APInt &value, unsigned width,
                                IntegerType::SignednessSemantics signedness);
  ParseResult parseFloatValue(double &value);

  // ----- Types (TypeParser.cpp) ---------------------------------------------------------

  /// Whether the current token can begin a type.
  bool atTypeStart() const;
  Type parseType();
  /// The types of a comma-separated list; an empty list when no type begins here.
  ParseResult parseTypeList(SmallVectorImpl<Type> &types);
  /// `(types)` or a single type, as after `->`.
  ParseResult parseFunctionResultTypes(SmallVectorImpl<Type> &types);
  /// The inputs and results of a function type, without making the type.
  ParseResult parseFunctionTypeParts(SmallVectorImpl<Type> &inputs, SmallVectorImpl<Type> &results);
  ParseResult parseDimensionList(SmallVectorImpl<int64_t> &dims, bool allowDynamic);

  // ----- Attributes (AttributeParser.cpp) -----------------------------------------------

  bool atAttributeStart() const;
  /// An attribute; scalar literals take `type` when given and read a `: type` suffix only
  /// when it is not.
  Attribute parseAttribute(Type type = {});
  /// `{...}` (the current token must be `{`), entries appended to `attrs`.
  ParseResult parseAttributeDict(NamedAttrList &attrs);

  // ----- Locations (Parser.cpp) ---------------------------------------------------------

  /// Whether the current token begins a trailing `loc(...)`.
  bool atTrailingLocation();
  /// `loc(...)`.
  ParseResult parseTrailingLocation(std::optional<Location> &loc);
  ParseResult parseLocationBody(std::optional<Location> &loc);

  // ----- Dialect types and attributes (DialectSymbolParser.cpp) -------------------------

  Type parseDialectType();
  Attribute parseDialectAttribute(Type type);
  /// The text of a dialect symbol after its prefix, checked for balanced brackets; moves the
  /// lexer past it.
  ParseResult parseDialectSymbolBody(StringRef &dialectName, StringRef &body, SMLoc &bodyLoc);

protected:
  ParserState &state;
  Builder builder;

private:
  Type parseBuiltinTypeKeyword();
  Type parseParameterlessBuiltinType();
  /// The type read before from `spelling` (empty: none), with the parser moved past it.
  Type lookupTypeSpelling(StringRef spelling);
  /// Remembers `type` as read from `spelling`, which the parser has just passed.
  void cacheTypeSpelling(StringRef spelling, Type type);
  Type parseShapedType(StringRef keyword);
  Type parseFunctionType();

  Attribute parseNumberAttribute(Type type);
  Attribute parseDenseAttribute(Type type);
  Attribute parseSymbolRefAttribute();
};

} // namespace detail
} // namespace norq
