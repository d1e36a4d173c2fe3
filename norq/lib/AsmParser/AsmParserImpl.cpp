// The parser interfaces of custom syntax: every method forwards to the parser behind the
// interface's Impl.
#include "AsmParserImpl.h"
#include "OperationParser.h"

using namespace norq;
using detail::OperationParser;
using detail::Parser;

// Gives the hooks of custom syntax their view of the parser. Calls read and advance the one token
// stream behind `impl->parser`, while operands, arguments, regions and successors go through
// `impl->operationParser`, which has to be set before those methods are used. Most optional forms
// test the current token first and return failure without consuming it when the construct is
// absent; the required forms for keywords, strings and symbol names call them and turn that
// failure into an error. Optional type lists and attribute dictionaries differ: absence is success
// there, with nothing added.
AsmParser::~AsmParser() = default;

NORQContext *AsmParser::getContext() const { return impl->parser.getContext(); }
Builder &AsmParser::getBuilder() const { return impl->parser.getBuilder(); }
SMLoc AsmParser::getCurrentLocation() { return impl->parser.getLoc(); }
SMLoc AsmParser::getNameLoc() const { return impl->nameLoc; }
Location AsmParser::getEncodedSourceLoc(SMLoc loc) {
  return impl->parser.getEncodedSourceLocation(loc);
}
InFlightDiagnostic AsmParser::emitError(SMLoc loc, const Twine &message) {
  return impl->parser.emitError(loc, message);
}
StringRef AsmParser::getFullSymbolSpec() const { return impl->fullSymbolSpec; }
// The text starts at the current token, not after it, because the parser already holds that token.
// With the buffer `a b` and `b` as the current token, the offset is 2 and the result is `b`.
StringRef AsmParser::getRemainingText() const {
  StringRef buffer = impl->parser.getState().lex.getBuffer();
  const char *start = impl->parser.getLoc().getPointer();
  return buffer.substr(size_t(start - buffer.data()));
}
StringRef DialectAsmParser::getFullSymbolSpec() const { return impl->fullSymbolSpec; }

// ----- Punctuation ---------------------------------------------------------------------------

#define NORQ_PUNCTUATION_PARSERS(Name, kind, text)                                                 \
  ParseResult AsmParser::parse##Name() {                                                           \
    return impl->parser.parseToken(Token::kind, "expected '" text "'");                            \
  }                                                                                                \
  ParseResult AsmParser::parseOptional##Name() {                                                   \
    return success(impl->parser.consumeIf(Token::kind));                                           \
  }
// Each line defines a required and an optional parser for one token. `parseArrow` reports
// "expected '->'" when the token differs; `parseOptionalArrow` reports nothing, and its success
// means that the token was there and has been consumed.
NORQ_PUNCTUATION_PARSERS(Arrow, arrow, "->")
NORQ_PUNCTUATION_PARSERS(Colon, colon, ":")
NORQ_PUNCTUATION_PARSERS(Comma, comma, ",")
NORQ_PUNCTUATION_PARSERS(Equal, equal, "=")
NORQ_PUNCTUATION_PARSERS(Less, less, "<")
NORQ_PUNCTUATION_PARSERS(Greater, greater, ">")
NORQ_PUNCTUATION_PARSERS(LParen, l_paren, "(")
NORQ_PUNCTUATION_PARSERS(RParen, r_paren, ")")
NORQ_PUNCTUATION_PARSERS(LSquare, l_square, "[")
NORQ_PUNCTUATION_PARSERS(RSquare, r_square, "]")
NORQ_PUNCTUATION_PARSERS(LBrace, l_brace, "{")
NORQ_PUNCTUATION_PARSERS(RBrace, r_brace, "}")
NORQ_PUNCTUATION_PARSERS(Question, question, "?")
NORQ_PUNCTUATION_PARSERS(Star, star, "*")
#undef NORQ_PUNCTUATION_PARSERS

ParseResult AsmParser::parseOptionalEllipsis() {
  // The lexer has no token for `...`; it is matched in the text.
  Parser &parser = impl->parser;
  // The location of the current token is where its text begins, so the dots are compared from
  // there, whatever token the lexer made of them.
  const char *p = parser.getLoc().getPointer();
  const char *end = parser.getState().text.end();
  if (end - p < 3 || StringRef(p, 3) != "...")
    return failure();
  // Lexing restarts after the three characters. Without this the current token would still be the
  // one made from the dots.
  parser.resetToken(p + 3);
  return success();
}

// ----- Keywords and names --------------------------------------------------------------------

ParseResult AsmParser::parseKeyword(StringRef keyword, const Twine &context) {
  // `context` is appended directly after the quoted keyword in the message, so a caller that wants
  // a space between them has to supply it.
  Parser &parser = impl->parser;
  if (parser.isKeyword(keyword)) {
    parser.consumeToken();
    return success();
  }
  return parser.emitWrongTokenError("expected '" + keyword + "'" + context);
}

ParseResult AsmParser::parseKeyword(StringRef *keyword) {
  if (succeeded(impl->parser.parseOptionalKeyword(keyword)))
    return success();
  return impl->parser.emitWrongTokenError("expected valid keyword");
}

ParseResult AsmParser::parseOptionalKeyword(StringRef keyword) {
  if (!impl->parser.isKeyword(keyword))
    return failure();
  impl->parser.consumeToken();
  return success();
}

ParseResult AsmParser::parseOptionalKeyword(StringRef *keyword) {
  return impl->parser.parseOptionalKeyword(keyword);
}

// Only a bare identifier can match; a token of another kind is refused even if its spelling is in
// `allowed`. The spelling is stored before the token is consumed, since it is read from the
// current token.
ParseResult AsmParser::parseOptionalKeyword(StringRef *keyword, ArrayRef<StringRef> allowed) {
  Parser &parser = impl->parser;
  if (!parser.is(Token::bare_identifier) || !zeth::is_contained(allowed, parser.getSpelling()))
    return failure();
  *keyword = parser.getSpelling();
  parser.consumeToken();
  return success();
}

// A keyword is tried first, then a string literal. `result` must not be null, because the keyword
// branch writes through it unconditionally, whereas `parseOptionalString` accepts null and then
// just skips the literal.
ParseResult AsmParser::parseOptionalKeywordOrString(std::string *result) {
  StringRef keyword;
  if (succeeded(parseOptionalKeyword(&keyword))) {
    *result = keyword.str();
    return success();
  }
  return parseOptionalString(result);
}

ParseResult AsmParser::parseKeywordOrString(std::string *result) {
  if (succeeded(parseOptionalKeywordOrString(result)))
    return success();
  return impl->parser.emitWrongTokenError("expected valid keyword or string");
}

ParseResult AsmParser::parseOptionalString(std::string *text) {
  Parser &parser = impl->parser;
  if (!parser.is(Token::string))
    return failure();
  // `contents` may refer to `storage`, which dies with this call, so the text is copied out to the
  // caller as a `std::string`.
  std::string storage;
  StringRef contents = Parser::getStringContents(parser.getToken(), storage);
  if (text)
    *text = contents.str();
  parser.consumeToken();
  return success();
}

ParseResult AsmParser::parseString(std::string *text) {
  if (succeeded(parseOptionalString(text)))
    return success();
  return impl->parser.emitWrongTokenError("expected string");
}

ParseResult AsmParser::parseOptionalSymbolName(StringAttr &result) {
  Parser &parser = impl->parser;
  if (!parser.is(Token::at_identifier))
    return failure();
  // The name is taken from the current token, so this has to come before the token is consumed.
  result = parser.getSymbolName(parser.getToken());
  parser.consumeToken();
  return success();
}

ParseResult AsmParser::parseSymbolName(StringAttr &result) {
  if (succeeded(parseOptionalSymbolName(result)))
    return success();
  return impl->parser.emitWrongTokenError("expected valid '@'-identifier for symbol name");
}

// Code completion is not offered: the parser only ever reads complete input.
bool AsmParser::isCodeCompletion() const { return false; }
void AsmParser::codeCompleteExpectedTokens(ArrayRef<StringRef>) {}

// ----- Numbers -------------------------------------------------------------------------------

ParseResult AsmParser::parseInteger(int64_t &value) {
  Parser &parser = impl->parser;
  // Taken before the number is read, so that a range error points at its start, including a minus
  // sign.
  SMLoc loc = parser.getLoc();
  uint64_t magnitude;
  bool negative;
  if (parser.parseIntegerMagnitude(magnitude, negative))
    return failure();
  // The negative range reaches one further than the positive one: -9223372036854775808 has
  // magnitude 2^63 and is accepted, while 9223372036854775808 without a sign is refused.
  if (magnitude > (negative ? uint64_t(1) << 63 : uint64_t(INT64_MAX)))
    return parser.emitError(loc, "integer value too large");
  // The negation is done in unsigned arithmetic, where it wraps. For magnitude 5 it gives 2^64 -
  // 5, which converts to -5. Negating as `int64_t` would overflow for the magnitude 2^63.
  value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return success();
}

// The magnitude is read straight into `value`, so `value` may have changed even when the call
// fails: for `-3` it holds 3 when the error is reported. Callers must not use it after a failure.
ParseResult AsmParser::parseInteger(uint64_t &value) {
  Parser &parser = impl->parser;
  SMLoc loc = parser.getLoc();
  bool negative;
  if (parser.parseIntegerMagnitude(value, negative))
    return failure();
  // `-0` passes, since its magnitude is zero and the sign changes nothing.
  if (negative && value != 0)
    return parser.emitError(loc, "expected a non-negative integer");
  return success();
}

ParseResult AsmParser::parseInteger(APInt &value, unsigned width, bool isSigned) {
  return impl->parser.parseIntegerValue(value, width,
                                        isSigned ? IntegerType::Signed : IntegerType::Unsigned);
}

// A minus sign counts as the start of a number. Failure therefore has two meanings: no number
// stands here, or one began and was malformed or out of range. A caller that treats failure as
// plain absence would miss the second case.
ParseResult AsmParser::parseOptionalInteger(int64_t &value) {
  Parser &parser = impl->parser;
  if (!parser.is(Token::integer) && !parser.is(Token::minus))
    return failure();
  return parseInteger(value);
}

ParseResult AsmParser::parseFloat(double &value) { return impl->parser.parseFloatValue(value); }

// ----- Types ---------------------------------------------------------------------------------

ParseResult AsmParser::parseType(Type &result) {
  // The parser signals failure with a null type, which becomes a `ParseResult` here.
  result = impl->parser.parseType();
  return success(bool(result));
}

ParseResult AsmParser::parseOptionalType(Type &result) {
  if (!impl->parser.atTypeStart())
    return failure();
  return parseType(result);
}

// Any type is parsed first and then narrowed, so a type of the wrong kind has already been
// consumed when the error is reported. The saved location makes that error point at the start of
// the type, and `result` is left null.
template <> ParseResult AsmParser::parseType<RankedTensorType>(RankedTensorType &result) {
  SMLoc loc = getCurrentLocation();
  Type type;
  if (parseType(type))
    return failure();
  result = dyn_cast<RankedTensorType>(type);
  if (!result)
    return emitError(loc, "invalid kind of type specified: expected ")
           << RankedTensorType::name << ", but found " << type;
  return success();
}

ParseResult AsmParser::parseTypeList(SmallVectorImpl<Type> &result) {
  return impl->parser.parseTypeList(result);
}

ParseResult AsmParser::parseColonType(Type &result) {
  if (parseColon())
    return failure();
  return parseType(result);
}

ParseResult AsmParser::parseColonTypeList(SmallVectorImpl<Type> &result) {
  if (parseColon())
    return failure();
  return parseTypeList(result);
}

// Without a colon this succeeds and leaves `result` as it was. Once the colon is consumed a type
// list must follow, and its failure is passed on.
ParseResult AsmParser::parseOptionalColonTypeList(SmallVectorImpl<Type> &result) {
  if (failed(parseOptionalColon()))
    return success();
  return parseTypeList(result);
}

// A missing arrow means that no result types were written, which is success. After an arrow the
// types are read by the rule for function results, not by the plain list rule of the colon forms.
ParseResult AsmParser::parseOptionalArrowTypeList(SmallVectorImpl<Type> &result) {
  if (failed(parseOptionalArrow()))
    return success();
  return parseFunctionResultTypes(result);
}

ParseResult AsmParser::parseArrowTypeList(SmallVectorImpl<Type> &result) {
  if (parseArrow())
    return failure();
  return parseFunctionResultTypes(result);
}

ParseResult AsmParser::parseFunctionResultTypes(SmallVectorImpl<Type> &result) {
  return impl->parser.parseFunctionResultTypes(result);
}

ParseResult AsmParser::parseDimensionList(SmallVectorImpl<int64_t> &dims, bool allowDynamic) {
  return impl->parser.parseDimensionList(dims, allowDynamic);
}

// ----- Attributes ----------------------------------------------------------------------------

ParseResult AsmParser::parseAttribute(Attribute &result, Type type) {
  result = impl->parser.parseAttribute(type);
  return success(bool(result));
}

// The attribute is added under `attrName` only after it has parsed, so a failure leaves `attrs`
// unchanged.
ParseResult AsmParser::parseAttribute(Attribute &result, StringRef attrName, NamedAttrList &attrs,
                                      Type type) {
  if (parseAttribute(result, type))
    return failure();
  attrs.append(attrName, result);
  return success();
}

ParseResult AsmParser::parseOptionalAttribute(Attribute &result, Type type) {
  if (!impl->parser.atAttributeStart())
    return failure();
  return parseAttribute(result, type);
}

// The brace is only looked at here and not consumed, because `parseAttributeDict` reads the
// dictionary from its opening brace.
ParseResult AsmParser::parseOptionalAttrDict(NamedAttrList &result) {
  if (!impl->parser.is(Token::l_brace))
    return success();
  return impl->parser.parseAttributeDict(result);
}

// The keyword decides whether a dictionary is present. Once `attributes` has been consumed, the
// dictionary parser runs without a test for `{`, so the braces are no longer optional.
ParseResult AsmParser::parseOptionalAttrDictWithKeyword(NamedAttrList &result) {
  if (failed(parseOptionalKeyword("attributes")))
    return success();
  return impl->parser.parseAttributeDict(result);
}

ParseResult AsmParser::parseCommaSeparatedList(Delimiter delimiter,
                                               function_ref<ParseResult()> parseElement,
                                               StringRef contextMessage) {
  return impl->parser.parseCommaSeparatedList(delimiter, parseElement, contextMessage);
}

// ----- Operations ----------------------------------------------------------------------------

ParseResult OpAsmParser::parseOperand(UnresolvedOperand &result, bool allowResultNumber) {
  return impl->operationParser->parseOperand(result, allowResultNumber);
}

ParseResult OpAsmParser::parseOptionalOperand(UnresolvedOperand &result, bool allowResultNumber) {
  if (!impl->parser.is(Token::percent_identifier))
    return failure();
  return parseOperand(result, allowResultNumber);
}

ParseResult OpAsmParser::parseOperandList(SmallVectorImpl<UnresolvedOperand> &result,
                                          Delimiter delimiter, bool allowResultNumber,
                                          int requiredOperandCount) {
  SMLoc loc = getCurrentLocation();
  // `result` may already hold operands from earlier calls, and only those added here count. If it
  // held 2 and the list brings it to 5, the required count is compared with 3.
  size_t first = result.size();
  auto parseOne = [&]() -> ParseResult {
    UnresolvedOperand operand;
    if (parseOperand(operand, allowResultNumber))
      return failure();
    result.push_back(operand);
    return success();
  };
  // Without delimiters the list may be empty: it ends where no operand begins.
  if (delimiter != Delimiter::None || impl->parser.is(Token::percent_identifier))
    if (parseCommaSeparatedList(delimiter, parseOne))
      return failure();
  // A negative count turns the check off. An empty list without delimiters also gets here, so a
  // required count of 2 still reports an error for it, at the place where the list should have
  // begun.
  if (requiredOperandCount >= 0 && result.size() - first != size_t(requiredOperandCount))
    return emitError(loc, "expected " + Twine(requiredOperandCount) + " operands");
  return success();
}

ParseResult OpAsmParser::resolveOperand(const UnresolvedOperand &operand, Type type,
                                        SmallVectorImpl<Value> &result) {
  // The operand was only a written name until now; here it is turned into a value of the given
  // type. A null value means failure, and nothing is appended.
  Value value = impl->operationParser->resolveOperand(operand, type);
  if (!value)
    return failure();
  result.push_back(value);
  return success();
}

ParseResult OpAsmParser::resolveOperands(ArrayRef<UnresolvedOperand> operands, TypeRange types,
                                         SMLoc loc, SmallVectorImpl<Value> &result) {
  // The sizes are compared before the loop because it indexes both lists with one counter.
  if (operands.size() != types.size())
    return emitError(loc, "number of operands and types do not match: got " +
                              Twine(operands.size()) + " operands and " + Twine(types.size()) +
                              " types");
  // Resolution stops at the first operand that fails. Values resolved before it stay in `result`,
  // so the caller must discard the list on failure.
  for (size_t i = 0; i < operands.size(); ++i)
    if (resolveOperand(operands[i], types[i], result))
      return failure();
  return success();
}

ParseResult OpAsmParser::resolveOperands(ArrayRef<UnresolvedOperand> operands, TypeRange types,
                                         SmallVectorImpl<Value> &result) {
  // A count mismatch is reported at the first operand. An empty list has no front element, so the
  // current position is used instead, as when no operands meet two types.
  SMLoc loc = operands.empty() ? getCurrentLocation() : operands.front().location;
  return resolveOperands(operands, types, loc, result);
}

ParseResult OpAsmParser::resolveOperands(ArrayRef<UnresolvedOperand> operands, Type type,
                                         SmallVectorImpl<Value> &result) {
  // One type serves all the operands, so there are no counts to compare, and an empty list
  // succeeds.
  for (const UnresolvedOperand &operand : operands)
    if (resolveOperand(operand, type, result))
      return failure();
  return success();
}

ParseResult OpAsmParser::parseArgument(Argument &result, bool allowType, bool allowAttrs) {
  return impl->operationParser->parseArgument(result, allowType, allowAttrs);
}

ParseResult OpAsmParser::parseOptionalArgument(Argument &result, bool allowType, bool allowAttrs) {
  if (!impl->parser.is(Token::percent_identifier))
    return failure();
  return parseArgument(result, allowType, allowAttrs);
}

ParseResult OpAsmParser::parseArgumentList(SmallVectorImpl<Argument> &result, Delimiter delimiter,
                                           bool allowType, bool allowAttrs) {
  auto parseOne = [&]() -> ParseResult {
    Argument argument;
    if (parseArgument(argument, allowType, allowAttrs))
      return failure();
    result.push_back(argument);
    return success();
  };
  // Without delimiters nothing marks an empty list, so the absence of a `%` name ends it here,
  // before an element parser would demand an argument. With delimiters, the list parser deals with
  // emptiness.
  if (delimiter == Delimiter::None && !impl->parser.is(Token::percent_identifier))
    return success();
  return parseCommaSeparatedList(delimiter, parseOne);
}

ParseResult OpAsmParser::parseRegion(Region &region, ArrayRef<Argument> arguments,
                                     bool enableNameShadowing) {
  return impl->operationParser->parseRegion(region, arguments, enableNameShadowing);
}

ParseResult OpAsmParser::parseOptionalRegion(Region &region, ArrayRef<Argument> arguments,
                                             bool enableNameShadowing) {
  if (!impl->parser.is(Token::l_brace))
    return failure();
  return parseRegion(region, arguments, enableNameShadowing);
}

ParseResult OpAsmParser::parseOptionalRegion(std::unique_ptr<Region> &region,
                                             ArrayRef<Argument> arguments,
                                             bool enableNameShadowing) {
  if (!impl->parser.is(Token::l_brace))
    return failure();
  // The region is built in a local and handed over only once it has parsed. On failure it is
  // destroyed and the caller's pointer keeps its old value; the overload that takes a `Region &`
  // parses directly into the caller's region.
  auto newRegion = std::make_unique<Region>();
  if (parseRegion(*newRegion, arguments, enableNameShadowing))
    return failure();
  region = std::move(newRegion);
  return success();
}

ParseResult OpAsmParser::parseSuccessor(Block *&dest) {
  return impl->operationParser->parseSuccessor(dest);
}

ParseResult OpAsmParser::parseOptionalSuccessor(Block *&dest) {
  if (!impl->parser.is(Token::caret_identifier))
    return failure();
  return parseSuccessor(dest);
}

// Counts values, not names: `%a:2, %b = ...` has two groups and gives 3.
size_t OpAsmParser::getNumResults() const {
  size_t count = 0;
  for (const detail::ResultGroup &group : impl->resultGroups)
    count += group.count;
  return count;
}

// The index selects a result group, not a single result. For `%a:2, %b`, index 1 gives `b` and
// index 2 gives an empty name, although there are three results. The leading `%` is dropped.
StringRef OpAsmParser::getResultName(unsigned index) const {
  if (index >= impl->resultGroups.size())
    return {};
  return impl->resultGroups[index].name.drop_front();
}

ParseResult OpAsmParser::parseGenericOperationAfterOpName(OperationState &result) {
  return impl->operationParser->parseGenericOperationAfterName(result);
}

// ----- Attribute dictionaries of custom forms -----------------------------------------------

/// Reads the dictionary into a list of its own, so that the duplicate-key test inside it does
/// not see what the form read before; an entry that repeats one of those is reported here.
static ParseResult parseFormAttrDict(OpAsmParser &parser, OperationState &state,
                                     ArrayRef<StringRef> formAttrNames, bool withKeyword) {
  // The start of the dictionary, taken before it is read. Errors about its entries are reported
  // here rather than at the entry itself.
  SMLoc dictLoc = parser.getCurrentLocation();
  NamedAttrList dictionary;
  if (withKeyword ? parser.parseOptionalAttrDictWithKeyword(dictionary)
                  : parser.parseOptionalAttrDict(dictionary))
    return failure();
  StringRef opName = state.name.getStringRef();
  // The lambda supplies the common start of the messages, and it is also handed to the attribute
  // verifier, so both kinds of error name the operation in the same way.
  auto emitOpError = [&] { return parser.emitError(dictLoc) << "'" << opName << "' op "; };
  // Empty for an operation that is not registered; the check of the entry's kind is then skipped
  // and only the repetition is reported.
  std::optional<RegisteredOperationName> info = state.name.getRegisteredInfo();
  for (const NamedAttribute &entry : dictionary.getAttrs()) {
    StringRef name = entry.getName().getValue();
    // An attribute may have been read by the form in two ways: named in `formAttrNames`, or
    // already stored in `state.attributes`. Both are searched, and empty names in the list match
    // nothing.
    bool readByForm = zeth::any_of(formAttrNames,
                                   [&](StringRef read) { return !read.empty() && read == name; }) ||
                      zeth::any_of(state.attributes.getAttrs(), [&](const NamedAttribute &read) {
                        return read.getName() == entry.getName();
                      });
    if (!readByForm)
      continue;
    // The entry's own check comes first, so that an entry of the wrong kind is reported as
    // it would be anywhere else.
    NamedAttrList single;
    // The verifier takes a list, so the entry is put alone into one; other entries then cannot
    // cause its error.
    single.append(entry);
    if (info && failed(info->verifyInherentAttrs(single, emitOpError)))
      return failure();
    // The first repeated entry ends the parse. If the form has read `value` and the dictionary is
    // `{x = 1, value = 2}`, `x` passes the loop, `value` is reported, and neither is added to the
    // state.
    return emitOpError() << "attribute '" << name << "' is given twice";
  }
  // Reached only when no entry repeats something the form read, so the whole dictionary is added
  // at once. Appending inside the loop would make later entries compare against earlier ones of
  // the same dictionary.
  state.attributes.append(dictionary.getAttrs().begin(), dictionary.getAttrs().end());
  return success();
}

// `formAttrNames` lists attributes that the form has read but that may not be in
// `state.attributes`; without them a repetition in the dictionary would go unnoticed.
ParseResult OpAsmParser::parseOptionalAttrDict(OperationState &state,
                                               ArrayRef<StringRef> formAttrNames) {
  return parseFormAttrDict(*this, state, formAttrNames, /*withKeyword=*/false);
}

ParseResult OpAsmParser::parseOptionalAttrDictWithKeyword(OperationState &state,
                                                          ArrayRef<StringRef> formAttrNames) {
  return parseFormAttrDict(*this, state, formAttrNames, /*withKeyword=*/true);
}
