// The token-level parser: tokens, diagnostics, nesting, lists, numbers and locations.
#include "Parser.h"

#include <cstring>

using namespace norq;
using namespace norq::detail;

/// The first line break in [from, to), or null. memchr skips the bytes between line breaks many
/// at a time; a short span (the indentation after the last one) costs less read directly.
static const char *findLineBreak(const char *from, const char *to) {
  constexpr ptrdiff_t kShortSpan = 16;
  if (to - from >= kShortSpan)
    return static_cast<const char *>(std::memchr(from, '\n', size_t(to - from)));
  for (; from != to; ++from)
    if (*from == '\n')
      return from;
  return nullptr;
}

std::pair<unsigned, unsigned> LineTracker::getLineAndColumn(const char *pointer) {
  if (pointer < start || pointer > end)
    pointer = start;
  if (pointer >= cursor) {
    for (const char *p = cursor; const char *lineBreak = findLineBreak(p, pointer);) {
      ++cursorLine;
      p = lineBreak + 1;
      cursorLineStart = p;
    }
  } else {
    // Un-count the line breaks between the new position and the old one.
    for (const char *p = cursor; p > pointer;)
      if (*--p == '\n')
        --cursorLine;
    // The old line start may belong to a later line, so it is searched for again from `pointer`;
    // the bound on `start` keeps the read of the preceding byte within the buffer.
    cursorLineStart = pointer;
    while (cursorLineStart > start && cursorLineStart[-1] != '\n')
      --cursorLineStart;
  }
  cursor = pointer;
  return {cursorLine, unsigned(pointer - cursorLineStart) + 1};
}

// ----- Tokens and diagnostics ----------------------------------------------------------------

void Parser::resetToken(const char *pointer) {
  // Moving the lexer does not change the current token, so one is consumed to replace it with the
  // first token found at `pointer`.
  state.lex.resetPointer(pointer);
  consumeToken();
}

ParseResult Parser::parseToken(Token::Kind kind, const char *message) {
  if (consumeIf(kind))
    return success();
  return emitWrongTokenError(message);
}

FileLineColLoc Parser::getEncodedSourceLocation(SMLoc loc) {
  SharedParserState &shared = getShared();
  const char *pointer = loc.isValid() ? loc.getPointer() : shared.buffer.data();
  // The end of the input is reported at the end of its last line that holds anything, not
  // on a line after it.
  if (pointer == shared.buffer.end())
    while (pointer != shared.buffer.begin() && (pointer[-1] == '\n' || pointer[-1] == '\r' ||
                                                pointer[-1] == ' ' || pointer[-1] == '\t'))
      --pointer;
  auto [line, column] = shared.lines.getLineAndColumn(pointer);
  return FileLineColLoc::get(shared.bufferName, line + shared.startLine - 1, column);
}

InFlightDiagnostic Parser::emitError(SMLoc loc, const Twine &message) {
  if (!loc.isValid())
    loc = getLoc();
  // Diagnostics after the first are dropped by the parse's handler; the latch lets callers
  // tell that a failure has been reported.
  getShared().sawError = true;
  return norq::emitError(getEncodedSourceLocation(loc), message);
}

InFlightDiagnostic Parser::emitWrongTokenError(const Twine &message) {
  // A malformed token fits no expectation, so the lexer's reason for it is given instead of the
  // parser's.
  if (is(Token::error))
    return emitError(getLoc(), state.lex.lastError());
  return emitError(getLoc(), message);
}

Parser::NestingGuard::NestingGuard(Parser &parser) : parser(parser) {
  // The depth lives in the shared state and so counts across the parsers that share it. The level
  // is counted even when it is refused, and the refusal is reported here, so a caller need only
  // test failed() and return.
  tooDeep = ++parser.getShared().depth > kMaxNestingDepth;
  if (tooDeep)
    (void)parser.emitError("nesting is deeper than " + Twine(kMaxNestingDepth) + " levels");
}

// ----- Lists, keywords, names and numbers ----------------------------------------------------

ParseResult Parser::parseCommaSeparatedList(Delimiter delimiter,
                                            function_ref<ParseResult()> element,
                                            StringRef context) {
  Token::Kind open = Token::l_paren, close = Token::r_paren;
  StringRef openText = "(", closeText = ")";
  bool optional = false;
  switch (delimiter) {
  case Delimiter::None:
    break;
  case Delimiter::OptionalParen:
    optional = true;
    [[fallthrough]];
  case Delimiter::Paren:
    break;
  case Delimiter::OptionalSquare:
    optional = true;
    [[fallthrough]];
  case Delimiter::Square:
    open = Token::l_square, close = Token::r_square, openText = "[", closeText = "]";
    break;
  case Delimiter::OptionalLessGreater:
    optional = true;
    [[fallthrough]];
  case Delimiter::LessGreater:
    open = Token::less, close = Token::greater, openText = "<", closeText = ">";
    break;
  case Delimiter::OptionalBraces:
    optional = true;
    [[fallthrough]];
  case Delimiter::Braces:
    open = Token::l_brace, close = Token::r_brace, openText = "{", closeText = "}";
    break;
  }

  // Needs at least one element, and one after every comma; an empty list is accepted only between
  // delimiters, by the test for `close` below.
  auto parseElements = [&]() -> ParseResult {
    if (element())
      return failure();
    while (consumeIf(Token::comma))
      if (element())
        return failure();
    return success();
  };
  if (delimiter == Delimiter::None)
    return parseElements();

  // An absent optional list succeeds without calling `element`, just as an empty one does, so the
  // result does not tell the caller which it was.
  if (!is(open)) {
    if (optional)
      return success();
    return emitWrongTokenError("expected '" + openText + "'" +
                               (context.empty() ? Twine() : " " + context));
  }
  NestingGuard nesting(*this);
  if (nesting.failed())
    return failure();
  consumeToken();
  if (consumeIf(close))
    return success();
  if (parseElements())
    return failure();
  if (consumeIf(close))
    return success();
  return emitWrongTokenError("expected '" + closeText + "'" +
                             (context.empty() ? Twine() : " " + context));
}

// Failure here only means that no keyword is present: nothing is reported or consumed, and
// `*keyword` is left alone.
ParseResult Parser::parseOptionalKeyword(StringRef *keyword) {
  if (!is(Token::bare_identifier))
    return failure();
  *keyword = getSpelling();
  consumeToken();
  return success();
}

/// The contents of `"..."` (quotes included in `quoted`), escapes decoded into `storage`
/// only when there are any. The lexer has checked the escapes.
static StringRef decodeQuoted(StringRef quoted, std::string &storage) {
  // Without a backslash the result is a view into `quoted` and `storage` is not touched;
  // resolveGenericName() relies on that to tell whether a name may serve as a key. Otherwise the
  // result refers to `storage` and lasts no longer than it does.
  StringRef contents = quoted.drop_front().drop_back();
  if (!contents.contains('\\'))
    return contents;
  storage.clear();
  storage.reserve(contents.size());
  auto hexValue = [](char c) -> unsigned {
    // Setting bit 0x20 lowers a letter's case, so `B` and `b` both give 11. The result has a
    // meaning only for hexadecimal digits.
    return c >= '0' && c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
  };
  for (size_t i = 0; i < contents.size(); ++i) {
    char c = contents[i];
    if (c != '\\' || i + 1 == contents.size()) {
      storage.push_back(c);
      continue;
    }
    char next = contents[++i];
    switch (next) {
    case 'n':
      storage.push_back('\n');
      break;
    case 't':
      storage.push_back('\t');
      break;
    case '\\':
    case '"':
      storage.push_back(next);
      break;
    default:
      // Two hexadecimal digits make one byte: `\4A` is 4 * 16 + 10 = 74, the letter `J`. The extra
      // increment skips the second digit.
      if (i + 1 < contents.size()) {
        storage.push_back(char(hexValue(next) * 16 + hexValue(contents[i + 1])));
        ++i;
      }
      break;
    }
  }
  return storage;
}

StringRef Parser::getStringContents(const Token &token, std::string &storage) {
  return decodeQuoted(token.getSpelling(), storage);
}

// Drops the `@` and decodes a quoted remainder, so `@foo` and `@"foo"` give the same name.
StringAttr Parser::getSymbolName(const Token &token) {
  StringRef name = token.getSpelling().drop_front();
  if (name.starts_with("\"")) {
    std::string storage;
    return StringAttr::get(getContext(), decodeQuoted(name, storage));
  }
  return StringAttr::get(getContext(), name);
}

// The sign is returned apart, so the magnitude can use all 64 bits and each caller decides what a
// negative means: `-5` gives 5 and true. `-0` also counts as negative.
ParseResult Parser::parseIntegerMagnitude(uint64_t &magnitude, bool &negative) {
  SMLoc loc = getLoc();
  negative = consumeIf(Token::minus);
  if (!is(Token::integer))
    return emitWrongTokenError("expected integer value");
  std::optional<uint64_t> value = getToken().getUInt64IntegerValue();
  if (!value)
    return emitError(loc, "integer value too large");
  magnitude = *value;
  consumeToken();
  return success();
}

ParseResult Parser::parseFloatValue(double &value) {
  bool negative = consumeIf(Token::minus);
  if (is(Token::floatliteral)) {
    std::optional<double> parsed = getToken().getFloatingPointValue();
    if (!parsed)
      return emitError("invalid floating point literal");
    value = *parsed;
  } else if (is(Token::integer)) {
    std::optional<uint64_t> parsed = getToken().getUInt64IntegerValue();
    if (!parsed)
      return emitError("integer value too large");
    value = double(*parsed);
  } else {
    return emitWrongTokenError("expected floating point literal");
  }
  consumeToken();
  // Negating the converted value keeps the sign of zero: `-0.0` and `-0` both give negative zero.
  if (negative)
    value = -value;
  return success();
}

// ----- Locations -----------------------------------------------------------------------------

bool Parser::atTrailingLocation() {
  // Decides without consuming anything, by looking at the raw text after `loc`: the word counts
  // only if a `(` follows on the same line, after spaces or tabs at most. Otherwise `loc` stays
  // the current token, to be read as an ordinary name.
  if (!isKeyword("loc"))
    return false;
  const char *next = getSpelling().end();
  const char *end = state.text.end();
  while (next != end && (*next == ' ' || *next == '\t'))
    ++next;
  return next != end && *next == '(';
}

ParseResult Parser::parseTrailingLocation(std::optional<Location> &loc) {
  consumeToken(); // loc
  if (parseToken(Token::l_paren, "expected '(' in location"))
    return failure();
  if (parseLocationBody(loc))
    return failure();
  return parseToken(Token::r_paren, "expected ')' in location");
}

// Calls itself for the parts of fused and named locations, with a nesting level for each. Every
// successful return sets `loc`, which callers rely on when they dereference it.
ParseResult Parser::parseLocationBody(std::optional<Location> &loc) {
  NestingGuard nesting(*this);
  if (nesting.failed())
    return failure();
  NORQContext *context = getContext();

  if (isKeyword("unknown")) {
    consumeToken();
    loc = Location(UnknownLoc::get(context));
    return success();
  }

  if (isKeyword("fused")) {
    consumeToken();
    Attribute metadata;
    if (consumeIf(Token::less)) {
      metadata = parseAttribute();
      if (!metadata || parseToken(Token::greater, "expected '>' after fused location metadata"))
        return failure();
    }
    SmallVector<Location, 4> locations;
    auto parseElement = [&]() -> ParseResult {
      std::optional<Location> element;
      if (parseLocationBody(element))
        return failure();
      locations.push_back(*element);
      return success();
    };
    if (parseCommaSeparatedList(Delimiter::Square, parseElement, "in fused location"))
      return failure();
    loc = FusedLoc::get(context, locations, metadata);
    return success();
  }

  if (!is(Token::string))
    return emitWrongTokenError("expected location instance");
  std::string storage;
  StringAttr text = StringAttr::get(context, getStringContents(getToken(), storage));
  consumeToken();

  // What follows the string decides the kind: `"a.x":3:7` is a file position, `"f"("a.x":3:7)` a
  // name with a child, and `"f"` alone a name.
  if (consumeIf(Token::colon)) {
    uint64_t line, column;
    bool negative;
    SMLoc lineLoc = getLoc();
    if (parseIntegerMagnitude(line, negative))
      return failure();
    // The bound makes the cast of the line to unsigned below exact; zero is accepted.
    if (negative || line > UINT32_MAX)
      return emitError(lineLoc, "expected a line number in a file location");
    if (parseToken(Token::colon, "expected ':' in file location"))
      return failure();
    SMLoc columnLoc = getLoc();
    if (parseIntegerMagnitude(column, negative))
      return failure();
    if (negative || column > UINT32_MAX)
      return emitError(columnLoc, "expected a column number in a file location");
    loc = Location(FileLineColLoc::get(text, unsigned(line), unsigned(column)));
    return success();
  }

  if (consumeIf(Token::l_paren)) {
    std::optional<Location> child;
    if (parseLocationBody(child) || parseToken(Token::r_paren, "expected ')' after child location"))
      return failure();
    loc = Location(NameLoc::get(text, child));
    return success();
  }
  loc = Location(NameLoc::get(text));
  return success();
}
