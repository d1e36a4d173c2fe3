// Attributes: literals, arrays, dictionaries, symbol references, types in attribute
// position, dense elements and the dispatch to dialect attributes.
#include "Parser.h"
#include "IR/FloatFormats.h"

#include <cmath>
#include <cstring>

using namespace norq;
using namespace norq::detail;

/// Why a literal of `magnitude` (negated when `negative`) does not fit an integer of `width`
/// bits, or null when it fits. Signless integers take both readings of their bits, so i8
/// accepts -128 to 255.
static const char *getIntegerRangeError(uint64_t magnitude, bool negative, unsigned width,
                                        IntegerType::SignednessSemantics signedness) {
  // Negative zero passes for unsigned types: `-0` has magnitude 0 and is simply zero.
  if (negative && magnitude != 0 && signedness == IntegerType::Unsigned)
    return "negative integer literal not valid for unsigned integer type";
  // The shifts here rely on a width from 1 to 64.
  uint64_t signedLimit = uint64_t(1) << (width - 1);
  // For 8 bits `signedLimit` is 128: a negative literal may reach magnitude 128, a positive one
  // 127 when signed and 255 otherwise. Width 64 has its own case because shifting a 64-bit value
  // by 64 is undefined.
  uint64_t limit = negative                            ? signedLimit
                   : signedness == IntegerType::Signed ? signedLimit - 1
                   : width == 64                       ? ~uint64_t(0)
                                                       : (uint64_t(1) << width) - 1;
  return magnitude > limit ? "integer value too large" : nullptr;
}

/// The width and signedness that integer literals of `type` are checked against; index
/// values are signed 64-bit numbers.
static std::optional<std::pair<unsigned, IntegerType::SignednessSemantics>>
getIntegerLiteralKind(Type type) {
  if (auto integer = dyn_cast<IntegerType>(type))
    return std::make_pair(integer.getWidth(), integer.getSignedness());
  if (isa<IndexType>(type))
    return std::make_pair(64u, IntegerType::Signed);
  // No kind means that integer literals cannot have this type; the callers turn that into their
  // own error.
  return std::nullopt;
}

// Reads an optionally signed integer whose width the caller already knows. The location is taken
// before the sign, so a range error points at the start of the whole literal.
ParseResult Parser::parseIntegerValue(APInt &value, unsigned width,
                                      IntegerType::SignednessSemantics signedness) {
  SMLoc loc = getLoc();
  uint64_t magnitude;
  bool negative;
  // A `ParseResult` tests true on failure, which is why these calls read as "if it failed,
  // return".
  if (parseIntegerMagnitude(magnitude, negative))
    return failure();
  if (const char *error = getIntegerRangeError(magnitude, negative, width, signedness))
    return emitError(loc, error);
  // Unsigned subtraction wraps to two's complement: magnitude 5 negated is 0xFFFFFFFFFFFFFFFB,
  // whose low `width` bits are -5. The range check above must come first, since it guarantees that
  // those low bits hold the whole value.
  value = APInt(width, negative ? 0 - magnitude : magnitude);
  return success();
}

// Looks at the current token without consuming it. The cases must stay in step with the switch in
// `parseAttribute`: a form added there but not here would not be recognized as the start of an
// attribute.
bool Parser::atAttributeStart() const {
  switch (getToken().getKind()) {
  case Token::integer:
  case Token::floatliteral:
  case Token::minus:
  case Token::string:
  case Token::l_square:
  case Token::l_brace:
  case Token::at_identifier:
  case Token::hash_identifier:
    return true;
  case Token::bare_identifier: {
    StringRef spelling = getSpelling();
    if (spelling == "true" || spelling == "false" || spelling == "unit" || spelling == "dense")
      return true;
    return atTypeStart();
  }
  default:
    return atTypeStart();
  }
}

// Returns a null attribute on failure. `type` only matters to numbers, `dense` and dialect
// attributes; the other forms ignore it.
Attribute Parser::parseAttribute(Type type) {
  NORQContext *context = getContext();
  // `none` asks for no particular type: a literal then reads its own, and the caller judges
  // the attribute it gets.
  if (type && isa<NoneType>(type))
    type = {};
  switch (getToken().getKind()) {
  case Token::integer:
  case Token::floatliteral:
  case Token::minus:
    return parseNumberAttribute(type);

  case Token::string: {
    std::string storage;
    // The contents must be taken before `consumeToken`, which replaces the current token.
    StringAttr result = StringAttr::get(context, getStringContents(getToken(), storage));
    consumeToken();
    return result;
  }

  case Token::l_square: {
    SmallVector<Attribute, 8> elements;
    auto parseElement = [&]() -> ParseResult {
      // Elements are parsed without a type, so each number in an array reads its own `: type` or
      // takes the default.
      Attribute element = parseAttribute();
      if (!element)
        return failure();
      elements.push_back(element);
      return success();
    };
    if (parseCommaSeparatedList(Delimiter::Square, parseElement, "in array attribute"))
      return {};
    return ArrayAttr::get(context, elements);
  }

  case Token::l_brace: {
    NamedAttrList entries;
    if (parseAttributeDict(entries))
      return {};
    return entries.getDictionary(context);
  }

  case Token::at_identifier:
    return parseSymbolRefAttribute();

  case Token::hash_identifier:
    return parseDialectAttribute(type);

  case Token::bare_identifier: {
    StringRef spelling = getSpelling();
    if (spelling == "true" || spelling == "false") {
      consumeToken();
      // `spelling` refers to the source text and not to the token, so it can still be compared
      // after the token is consumed.
      return BoolAttr::get(context, spelling == "true");
    }
    if (spelling == "unit") {
      consumeToken();
      return UnitAttr::get(context);
    }
    // `dense` is left as the current token, because `parseDenseAttribute` consumes it itself.
    if (spelling == "dense")
      return parseDenseAttribute(type);
    // Any other word may still be the name of a type, which is tried after the switch.
    break;
  }
  default:
    break;
  }

  if (atTypeStart()) {
    Type value = parseType();
    return value ? TypeAttr::get(value) : Attribute();
  }
  (void)emitWrongTokenError("expected attribute value");
  return {};
}

// Reads sign, literal and type in that order. The type is the caller's if given, else a `: type`
// suffix, else f64 or i64 depending on the literal. With a caller's type a following colon is left
// unread.
Attribute Parser::parseNumberAttribute(Type type) {
  SMLoc loc = getLoc();
  bool negative = consumeIf(Token::minus);

  if (is(Token::floatliteral)) {
    std::optional<double> value = getToken().getFloatingPointValue();
    if (!value) {
      (void)emitError(loc, "invalid floating point literal");
      return {};
    }
    consumeToken();
    if (!type)
      type = consumeIf(Token::colon) ? parseType() : Type(builder.getF64Type());
    if (!type)
      return {};
    auto floatType = dyn_cast<FloatType>(type);
    if (!floatType) {
      (void)emitError(loc, "floating point value not valid for specified type");
      return {};
    }
    double signedValue = negative ? -*value : *value;
    // A finite double can become infinite in a narrower format: 1e39 is a valid double but exceeds
    // the largest IEEE single, about 3.4e38. The rounded number serves only for this test; the
    // attribute is built from the unrounded double.
    if (std::isfinite(signedValue) &&
        !std::isfinite(detail::roundToFloatKind(signedValue, floatType.getKind()))) {
      (void)emitError(loc, "floating point value too large for its type");
      return {};
    }
    return FloatAttr::get(type, signedValue);
  }

  if (!is(Token::integer)) {
    (void)emitWrongTokenError("expected integer or floating point literal");
    return {};
  }
  // Value and spelling are both read while the literal is still the current token. A literal too
  // big for 64 bits is reported only after its type has been read, at the saved location.
  std::optional<uint64_t> magnitude = getToken().getUInt64IntegerValue();
  bool hexadecimal = getToken().getSpelling().starts_with("0x");
  consumeToken();
  if (!type)
    type = consumeIf(Token::colon) ? parseType() : Type(builder.getI64Type());
  if (!type)
    return {};
  if (!magnitude) {
    (void)emitError(loc, "integer value too large");
    return {};
  }
  if (auto floatType = dyn_cast<FloatType>(type)) {
    // A hexadecimal literal spells the bits of the float in its type's format (the
    // printer's form of infinities and NaNs).
    if (hexadecimal) {
      unsigned digits = detail::hexDigitsOf(floatType.getKind());
      // The sign is already part of the bits, so a minus is refused. With 4 digits, 0xFFFF >> 16
      // is 0 and fits, while 0x10000 >> 16 is 1 and does not. The `digits < 16` test avoids a
      // shift by 64, which is undefined.
      if (negative || (digits < 16 && *magnitude >> (4 * digits))) {
        (void)emitError(loc, "hexadecimal float literal does not fit its type");
        return {};
      }
      return FloatAttr::get(type, detail::bitsToFloat(*magnitude, floatType.getKind()));
    }
    // A decimal integer is accepted for a float type, so `3` becomes 3.0. Negating after the
    // conversion keeps the sign of zero: `-0` gives -0.0, which integer negation would lose.
    double value = negative ? -double(*magnitude) : double(*magnitude);
    if (!std::isfinite(detail::roundToFloatKind(value, floatType.getKind()))) {
      (void)emitError(loc, "floating point value too large for its type");
      return {};
    }
    return FloatAttr::get(type, value);
  }
  auto kind = getIntegerLiteralKind(type);
  if (!kind) {
    (void)emitError(loc, "integer literal not valid for specified type");
    return {};
  }
  if (const char *error = getIntegerRangeError(*magnitude, negative, kind->first, kind->second)) {
    (void)emitError(loc, error);
    return {};
  }
  // The same wrapping negation as in `parseIntegerValue`, again valid only after the range check.
  return IntegerAttr::get(type, APInt(kind->first, negative ? 0 - *magnitude : *magnitude));
}

// Expects the current token to be the `@` identifier. `@a::@b::@c` yields root `a` with nested
// references `b` and `c`; without any `::` the result is a flat reference.
Attribute Parser::parseSymbolRefAttribute() {
  StringAttr root = getSymbolName(getToken());
  consumeToken();
  SmallVector<FlatSymbolRefAttr, 2> nested;
  while (consumeIf(Token::coloncolon)) {
    if (!is(Token::at_identifier)) {
      (void)emitWrongTokenError("expected nested symbol reference identifier");
      return {};
    }
    nested.push_back(FlatSymbolRefAttr::get(getSymbolName(getToken())));
    consumeToken();
  }
  if (nested.empty())
    return FlatSymbolRefAttr::get(root);
  return SymbolRefAttr::get(root, nested);
}

// Appends to `attrs` and does not clear it first. After a failure the entries read so far remain
// in the list.
ParseResult Parser::parseAttributeDict(NamedAttrList &attrs) {
  // Values can hold further dictionaries, which recurse through `parseAttribute`; the guard bounds
  // that depth.
  NestingGuard nesting(*this);
  if (nesting.failed())
    return failure();
  if (parseToken(Token::l_brace, "expected '{' in attribute dictionary"))
    return failure();
  if (consumeIf(Token::r_brace))
    return success();

  NORQContext *context = getContext();
  // Duplicate keys are found by a scan while the list is small, then by a set. The list may
  // already hold what a custom form read before the dictionary (a symbol name, say): a key
  // that repeats one of those is a duplicate too, which would otherwise replace it.
  constexpr size_t kScanLimit = 16;
  DenseSet<Attribute> seen;
  // Each comma must be followed by another key, so a trailing comma before `}` is an error.
  do {
    SMLoc keyLoc = getLoc();
    // Bare and quoted keys end up as the same kind of attribute, so `a` and `"a"` count as
    // duplicates.
    StringAttr key;
    if (is(Token::bare_identifier)) {
      key = StringAttr::get(context, getSpelling());
    } else if (is(Token::string)) {
      std::string storage;
      key = StringAttr::get(context, getStringContents(getToken(), storage));
    } else {
      return emitWrongTokenError("expected attribute name");
    }
    consumeToken();

    bool duplicate;
    if (attrs.size() < kScanLimit) {
      duplicate = zeth::any_of(attrs.getAttrs(),
                               [&](const NamedAttribute &entry) { return entry.getName() == key; });
    } else {
      // The set is filled once, when the list first holds 16 or more entries. From then on it
      // stays complete, since the list only grows here and the `insert` below both tests a key and
      // records it.
      if (seen.empty())
        for (const NamedAttribute &entry : attrs.getAttrs())
          seen.insert(entry.getName());
      duplicate = !seen.insert(key).second;
    }
    if (duplicate)
      return emitError(keyLoc, "duplicate key '" + key.getValue() + "' in dictionary attribute");

    Attribute value;
    if (consumeIf(Token::equal)) {
      value = parseAttribute();
      if (!value)
        return failure();
    } else {
      // A key without `=` is a flag and gets the unit value.
      value = UnitAttr::get(context);
    }
    attrs.push_back(NamedAttribute(key, value));
  } while (consumeIf(Token::comma));
  return parseToken(Token::r_brace, "expected '}' in attribute dictionary");
}

// ----- Dense elements ------------------------------------------------------------------------

namespace {
/// The literal of `dense<...>` as read, before its type is known.
struct DenseLiteral {
  // Sign and magnitude stay apart because the width is unknown until the type is read, and the
  // location lets a later range error point at the exact element.
  struct Element {
    uint64_t magnitude;
    bool negative;
    SMLoc loc;
  };
  // Scalars in reading order, without their nesting. `[[1, 2], [3, 4]]` gives elements 1, 2, 3, 4,
  // shape {2, 2} and scalar depth 2.
  SmallVector<Element, 16> elements;
  /// The length of the lists at each depth (-1 until a list of that depth has closed).
  SmallVector<int64_t, 4> shape;
  /// The depth of the scalars, once one has been seen; every scalar must sit at that depth.
  unsigned scalarDepth = kNoDepth;
  /// A single scalar without brackets.
  bool isSplat = false;
  static constexpr unsigned kNoDepth = ~0u;
};
} // namespace

/// One scalar of a dense literal: an integer or true/false.
static ParseResult parseDenseScalar(Parser &parser, DenseLiteral &literal) {
  SMLoc loc = parser.getLoc();
  if (parser.isKeyword("true") || parser.isKeyword("false")) {
    // Booleans are stored as the integers 1 and 0 and go through the same range check as other
    // elements.
    literal.elements.push_back({parser.isKeyword("true") ? 1u : 0u, false, loc});
    parser.consumeToken();
    return success();
  }
  bool negative = parser.consumeIf(Token::minus);
  if (parser.is(Token::floatliteral))
    return parser.emitError(loc, "dense elements of floating point type are not supported");
  if (!parser.is(Token::integer))
    return parser.emitWrongTokenError("expected integer or boolean element in dense literal");
  std::optional<uint64_t> magnitude = parser.getToken().getUInt64IntegerValue();
  if (!magnitude)
    return parser.emitError(loc, "integer value too large");
  literal.elements.push_back({*magnitude, negative, loc});
  parser.consumeToken();
  return success();
}

/// A bracketed list at `depth`; its length must agree with every other list at that depth.
static ParseResult parseDenseList(Parser &parser, DenseLiteral &literal, unsigned depth) {
  // Nested lists recurse into this function, so each level counts against the nesting limit.
  Parser::NestingGuard nesting(parser);
  if (nesting.failed())
    return failure();
  SMLoc loc = parser.getLoc();
  parser.consumeToken(); // [
  auto inconsistent = [&]() {
    return parser.emitError("tensor literal is invalid; ranks are not consistent between "
                            "elements");
  };
  int64_t count = 0;
  unsigned elementDepth = depth + 1;
  if (!parser.is(Token::r_square)) {
    do {
      if (parser.is(Token::l_square)) {
        // A list may only stand above the level of the scalars. In `[1, [2]]` the scalar 1 sets
        // the depth to 1, so the list that follows at depth 1 is rejected.
        if (literal.scalarDepth != DenseLiteral::kNoDepth && elementDepth >= literal.scalarDepth)
          return inconsistent();
        if (parseDenseList(parser, literal, elementDepth))
          return failure();
      } else {
        // Catches a scalar beside an earlier list even if no scalar has been seen yet: in `[[],
        // 2]` the empty list has set `shape[1]` to 0, so the 2 at depth 1 is rejected.
        bool listSeenHere =
            literal.shape.size() > elementDepth && literal.shape[elementDepth] != -1;
        if (listSeenHere ||
            (literal.scalarDepth != DenseLiteral::kNoDepth && literal.scalarDepth != elementDepth))
          return inconsistent();
        literal.scalarDepth = elementDepth;
        if (parseDenseScalar(parser, literal))
          return failure();
      }
      // Counts direct children, whether scalars or lists, which is the length of this dimension.
      ++count;
    } while (parser.consumeIf(Token::comma));
  }
  if (parser.parseToken(Token::r_square, "expected ']' in dense literal"))
    return failure();
  // Inner lists close before outer ones, so the shape grows from the deepest level: in `[[1, 2],
  // [3, 4]]` the first inner list makes it {-1, 2} and the outer one completes it to {2, 2}. The
  // size test keeps an outer list from cutting off deeper entries.
  if (literal.shape.size() <= depth)
    literal.shape.resize(depth + 1, -1);
  // The first list to close at a depth fixes the length for that depth. In `[[1, 2], [3]]` the
  // second inner list has 1 entry against 2 and is reported at its own bracket.
  if (literal.shape[depth] == -1)
    literal.shape[depth] = count;
  else if (literal.shape[depth] != count)
    return parser.emitError(loc, "tensor literal is invalid; lists at the same depth have "
                                 "different lengths");
  return success();
}

// Reads the literal first and its type second, as they are written, so shape and range can only be
// checked at the end. A type from the caller replaces the `: type` suffix.
Attribute Parser::parseDenseAttribute(Type type) {
  SMLoc loc = getLoc();
  consumeToken(); // dense
  DenseLiteral literal;
  {
    // The guard covers only the literal; its block ends before the type is parsed.
    NestingGuard nesting(*this);
    if (nesting.failed() || parseToken(Token::less, "expected '<' after 'dense'"))
      return {};
    if (is(Token::l_square)) {
      if (parseDenseList(*this, literal, 0))
        return {};
    } else if (!is(Token::greater)) {
      literal.isSplat = true;
      if (parseDenseScalar(*this, literal))
        return {};
    }
    if (parseToken(Token::greater, "expected '>' in dense literal"))
      return {};
  }
  SMLoc typeLoc = getLoc();
  if (!type) {
    if (parseToken(Token::colon, "expected ':' and a type after dense literal"))
      return {};
    typeLoc = getLoc();
    type = parseType();
    if (!type)
      return {};
  }

  // The `isa` test has to come first, as `ShapedType` is formed only for a type that passed it.
  if (!isa<RankedTensorType, VectorType>(type) || !ShapedType(type).hasStaticShape()) {
    (void)emitError(typeLoc, "dense elements attribute requires a statically shaped tensor or "
                             "vector type");
    return {};
  }
  ShapedType shapedType(type);
  auto kind = getIntegerLiteralKind(shapedType.getElementType());
  if (!kind) {
    (void)emitError(typeLoc, "dense elements attribute requires an integer or index element "
                             "type");
    return {};
  }
  // A splat skips the shape check because its single value stands for every element.
  if (!literal.isSplat) {
    // Reshaping through the literal's nesting: `dense<[]>` and `dense<>` stand for no
    // elements whatever the rank.
    bool matches = literal.elements.empty()
                       ? shapedType.getNumElements() == 0
                       : ArrayRef<int64_t>(literal.shape) == shapedType.getShape();
    if (!matches) {
      (void)emitError(loc, "dense literal does not match the shape of its type");
      return {};
    }
  }
  SmallVector<APInt, 16> values;
  values.reserve(literal.elements.size());
  for (const DenseLiteral::Element &element : literal.elements) {
    if (const char *error =
            getIntegerRangeError(element.magnitude, element.negative, kind->first, kind->second)) {
      (void)emitError(element.loc, error);
      return {};
    }
    // The values keep their reading order. For a bracketed literal their number equals the element
    // count of the type, because the list lengths agree at each depth and the shape was compared
    // above.
    values.push_back(
        APInt(kind->first, element.negative ? 0 - element.magnitude : element.magnitude));
  }
  return DenseElementsAttr::get(shapedType, values);
}
