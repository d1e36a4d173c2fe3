// Types: the builtin keywords, shaped types with their dimension lists, function types, and
// the dispatch to dialect types.
#include "Parser.h"

#include <array>
#include <cstdint>

using namespace norq;
using namespace norq::detail;

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// The width of `i32`, `si8`, `ui64` and the like, with its signedness; nullopt for any
/// other spelling.
static std::optional<std::pair<unsigned, IntegerType::SignednessSemantics>>
getIntegerTypeSpelling(StringRef spelling) {
  IntegerType::SignednessSemantics signedness = IntegerType::Signless;
  if (spelling.consume_front("si"))
    signedness = IntegerType::Signed;
  else if (spelling.consume_front("ui"))
    signedness = IntegerType::Unsigned;
  else if (!spelling.consume_front("i"))
    return std::nullopt;
  if (spelling.empty() || spelling.size() > 9 || !zeth::all_of(spelling, isDigit))
    return std::nullopt;
  unsigned width = 0;
  for (char c : spelling)
    width = width * 10 + unsigned(c - '0');
  return std::make_pair(width, signedness);
}

bool Parser::atTypeStart() const {
  if (is(Token::l_paren) || is(Token::exclamation_identifier))
    return true;
  if (!is(Token::bare_identifier))
    return false;
  StringRef spelling = getSpelling();
  return spelling == "index" || spelling == "none" || spelling == "token" || spelling == "f16" ||
         spelling == "bf16" || spelling == "f32" || spelling == "f64" || spelling == "tensor" ||
         spelling == "memref" || spelling == "vector" ||
         getIntegerTypeSpelling(spelling).has_value();
}

Type Parser::parseType() {
  if (is(Token::l_paren))
    return parseFunctionType();
  if (is(Token::exclamation_identifier))
    return parseDialectType();
  if (is(Token::bare_identifier))
    return parseBuiltinTypeKeyword();
  (void)emitWrongTokenError("expected type");
  return {};
}

// ----- Types by spelling ----------------------------------------------------------------------
//
// A module writes a few types over and over. Within one parse, a type whose text cannot mean
// anything else wherever it stands is read once and then found by its text: builtin keywords,
// shaped types and function types spelled with letters, digits and punctuation only, so that
// no attribute, string, comment or dialect type can occur in it, and dialect types without a
// `<...>` body (`!ns.name`, which the dialect reads from that name alone). A spelling is
// cached only after it was read successfully up to exactly its end.

/// Bit 0: the character may stand in a plain type spelling. Bit 1: it may stand in a plain
/// function type spelling, between its parentheses. A table, as every character of each
/// spelling is looked up before the cache is.
static constexpr std::array<uint8_t, 256> kPlainTypeChars = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned c = 0; c < 256; ++c) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '?' || c == '*' || c == '_' || c == '.';
    bool punctuation = c == ',' || c == ' ' || c == '<' || c == '>' || c == '-';
    table[c] = uint8_t((plain ? 3 : 0) | (punctuation ? 2 : 0));
  }
  return table;
}();

static bool isPlainTypeChar(char c) { return kPlainTypeChars[uint8_t(c)] & 1; }
static bool isPlainFunctionTypeChar(char c) { return kPlainTypeChars[uint8_t(c)] & 2; }

/// The end of `<...>` starting at `p` (which holds '<'), or null when it holds anything but
/// plain characters.
static const char *scanPlainAngles(const char *p, const char *end) {
  for (++p; p != end; ++p) {
    if (*p == '>')
      return p + 1;
    if (!isPlainTypeChar(*p))
      return nullptr;
  }
  return nullptr;
}

/// The deepest parenthesis nesting a cached function type spelling may have, so that finding
/// it in the cache never skips the parser's nesting limit.
constexpr unsigned kMaxCachedNesting = 8;

/// The end of the parenthesized list starting at `p` (which holds '('), or null.
static const char *scanPlainParens(const char *p, const char *end) {
  unsigned depth = 0;
  for (; p != end; ++p) {
    char c = *p;
    if (c == '(') {
      if (++depth > kMaxCachedNesting)
        return nullptr;
    } else if (c == ')') {
      if (--depth == 0)
        return p + 1;
    } else if (!isPlainFunctionTypeChar(c)) {
      return nullptr;
    }
  }
  return nullptr;
}

/// The spelling of the shaped type whose keyword is `keyword`, or empty.
static StringRef getCacheableShapedTypeSpelling(StringRef keyword, const char *end) {
  const char *p = keyword.end();
  if (p == end || *p != '<')
    return {};
  const char *close = scanPlainAngles(p, end);
  return close ? StringRef(keyword.data(), size_t(close - keyword.data())) : StringRef();
}

/// The spelling of the function type starting at `start` (which holds '('), or empty.
static StringRef getCacheableFunctionTypeSpelling(const char *start, const char *end) {
  const char *p = scanPlainParens(start, end);
  if (!p)
    return {};
  while (p != end && *p == ' ')
    ++p;
  if (end - p < 2 || p[0] != '-' || p[1] != '>')
    return {};
  for (p += 2; p != end && *p == ' ';)
    ++p;
  if (p != end && *p == '(') {
    p = scanPlainParens(p, end);
  } else {
    const char *keyword = p;
    while (p != end && (isPlainTypeChar(*p) && *p != '?' && *p != '*'))
      ++p;
    if (p == keyword)
      return {};
    if (p != end && *p == '<')
      p = scanPlainAngles(p, end);
  }
  return p ? StringRef(start, size_t(p - start)) : StringRef();
}

Type Parser::lookupTypeSpelling(StringRef spelling) {
  SharedParserState &shared = getShared();
  if (spelling.empty() || shared.depth + kMaxCachedNesting >= kMaxNestingDepth)
    return {};
  auto &recent = shared.recentTypes.slotOf(spelling);
  if (recent.spelling != spelling) {
    auto it = shared.typeCache.find(spelling);
    if (it == shared.typeCache.end())
      return {};
    recent = {it->first, it->second};
  }
  resetToken(spelling.end());
  return recent.value;
}

void Parser::cacheTypeSpelling(StringRef spelling, Type type) {
  if (spelling.empty() || !type)
    return;
  // Only what was read up to exactly the spelling's end: blanks may follow it, nothing else.
  const char *next = getLoc().getPointer();
  if (next < spelling.end())
    return;
  for (const char *p = spelling.end(); p != next; ++p)
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r')
      return;
  auto entry = getShared().typeCache.try_emplace(spelling, type).first;
  getShared().recentTypes.slotOf(spelling) = {entry->first, entry->second};
}

Type Parser::parseBuiltinTypeKeyword() {
  StringRef keyword = getSpelling();
  if (keyword != "tensor" && keyword != "memref" && keyword != "vector")
    return parseParameterlessBuiltinType();
  StringRef spelling = getCacheableShapedTypeSpelling(keyword, state.text.end());
  if (Type cached = lookupTypeSpelling(spelling))
    return cached;
  Type type = parseShapedType(keyword);
  cacheTypeSpelling(spelling, type);
  return type;
}

Type Parser::parseParameterlessBuiltinType() {
  NORQContext *context = getContext();
  StringRef spelling = getSpelling();
  SMLoc loc = getLoc();

  Type type;
  if (spelling == "index")
    type = IndexType::get(context);
  else if (spelling == "none")
    type = NoneType::get(context);
  else if (spelling == "token")
    type = TokenType::get(context);
  else if (spelling == "f16")
    type = FloatType::get(context, FloatType::F16);
  else if (spelling == "bf16")
    type = FloatType::get(context, FloatType::BF16);
  else if (spelling == "f32")
    type = FloatType::get(context, FloatType::F32);
  else if (spelling == "f64")
    type = FloatType::get(context, FloatType::F64);
  else if (auto integer = getIntegerTypeSpelling(spelling)) {
    if (integer->first == 0 || integer->first > IntegerType::kMaxWidth) {
      (void)emitError(loc,
                      "integer bitwidth must be between 1 and " + Twine(IntegerType::kMaxWidth));
      return {};
    }
    type = IntegerType::get(context, integer->first, integer->second);
  } else {
    (void)emitError(loc, "unknown type '" + spelling + "'");
    return {};
  }
  consumeToken();
  return type;
}

/// Consumes the `x` that follows `*` in `tensor<*xf32>`: the lexer reads `xf32` as one
/// identifier, so the parser re-lexes after its first character.
static ParseResult parseUnrankedX(Parser &parser) {
  if (!parser.is(Token::bare_identifier) || !parser.getSpelling().starts_with("x"))
    return parser.emitWrongTokenError("expected 'x' in dimension list");
  parser.resetToken(parser.getSpelling().data() + 1);
  return success();
}

Type Parser::parseShapedType(StringRef keyword) {
  SMLoc typeLoc = getLoc();
  consumeToken(); // the keyword
  NestingGuard nesting(*this);
  if (nesting.failed())
    return {};
  if (!consumeIf(Token::less)) {
    (void)emitWrongTokenError("expected '<' after '" + keyword + "'");
    return {};
  }

  if (keyword == "tensor" && consumeIf(Token::star)) {
    if (parseUnrankedX(*this))
      return {};
    Type elementType = parseType();
    if (!elementType || parseToken(Token::greater, "expected '>' in tensor type"))
      return {};
    return UnrankedTensorType::get(elementType);
  }

  SmallVector<int64_t, 4> shape;
  if (parseDimensionList(shape, /*allowDynamic=*/keyword != "vector"))
    return {};
  SMLoc elementLoc = getLoc();
  Type elementType = parseType();
  if (!elementType)
    return {};
  if (isa<FunctionType>(elementType)) {
    (void)emitError(elementLoc, "invalid element type for " + keyword + " type");
    return {};
  }
  Attribute encoding;
  if (keyword == "tensor" && consumeIf(Token::comma)) {
    encoding = parseAttribute();
    if (!encoding)
      return {};
  }
  if (!consumeIf(Token::greater)) {
    (void)emitWrongTokenError("expected '>' in " + keyword + " type");
    return {};
  }
  Type type;
  if (keyword == "tensor")
    type = RankedTensorType::get(shape, elementType, encoding);
  else if (keyword == "memref")
    type = MemRefType::get(shape, elementType);
  else
    type = VectorType::get(shape, elementType);
  if (!ShapedType::hasCountableExtents(shape)) {
    (void)emitError(typeLoc, ShapedType::getUncountableMessage(type));
    return {};
  }
  return type;
}

ParseResult Parser::parseDimensionList(SmallVectorImpl<int64_t> &dims, bool allowDynamic) {
  // Dimension lists are read character by character: `4x?x0xf32` lexes as tokens that do
  // not follow its structure (`0xf32` is a hexadecimal integer).
  const char *p = getLoc().getPointer();
  const char *end = state.text.end();
  while (p != end && (*p == '?' || isDigit(*p))) {
    const char *elementStart = p;
    int64_t dim;
    if (*p == '?') {
      if (!allowDynamic)
        return emitError(SMLoc::getFromPointer(p), "expected static shape");
      dim = ShapedType::kDynamic;
      ++p;
    } else {
      uint64_t value = 0;
      for (; p != end && isDigit(*p); ++p) {
        if (value > (uint64_t(INT64_MAX) - unsigned(*p - '0')) / 10)
          return emitError(SMLoc::getFromPointer(elementStart), "integer value too large");
        value = value * 10 + unsigned(*p - '0');
      }
      dim = int64_t(value);
    }
    if (p != end && *p == 'x') {
      dims.push_back(dim);
      ++p;
      continue;
    }
    return emitError(SMLoc::getFromPointer(p), "expected 'x' in dimension list");
  }
  resetToken(p);
  return success();
}

ParseResult Parser::parseFunctionTypeParts(SmallVectorImpl<Type> &inputs,
                                           SmallVectorImpl<Type> &results) {
  StringRef spelling = getCacheableFunctionTypeSpelling(getLoc().getPointer(), state.text.end());
  if (Type cached = lookupTypeSpelling(spelling)) {
    auto function = cast<FunctionType>(cached);
    inputs.append(function.getInputs().begin(), function.getInputs().end());
    results.append(function.getResults().begin(), function.getResults().end());
    return success();
  }
  size_t firstInput = inputs.size(), firstResult = results.size();
  auto parseInput = [&]() -> ParseResult {
    Type type = parseType();
    if (!type)
      return failure();
    inputs.push_back(type);
    return success();
  };
  if (parseCommaSeparatedList(Delimiter::Paren, parseInput, "in function type") ||
      parseToken(Token::arrow, "expected '->' in function type") ||
      parseFunctionResultTypes(results))
    return failure();
  if (!spelling.empty())
    cacheTypeSpelling(spelling,
                      FunctionType::get(getContext(), ArrayRef<Type>(inputs).drop_front(firstInput),
                                        ArrayRef<Type>(results).drop_front(firstResult)));
  return success();
}

Type Parser::parseFunctionType() {
  SmallVector<Type, 4> inputs, results;
  if (parseFunctionTypeParts(inputs, results))
    return {};
  return FunctionType::get(getContext(), inputs, results);
}

ParseResult Parser::parseTypeList(SmallVectorImpl<Type> &types) {
  if (!atTypeStart())
    return success();
  do {
    Type type = parseType();
    if (!type)
      return failure();
    types.push_back(type);
  } while (consumeIf(Token::comma));
  return success();
}

ParseResult Parser::parseFunctionResultTypes(SmallVectorImpl<Type> &types) {
  if (!is(Token::l_paren)) {
    Type type = parseType();
    if (!type)
      return failure();
    types.push_back(type);
    return success();
  }
  auto parseElement = [&]() -> ParseResult {
    Type type = parseType();
    if (!type)
      return failure();
    types.push_back(type);
    return success();
  };
  return parseCommaSeparatedList(Delimiter::Paren, parseElement, "in result type list");
}
