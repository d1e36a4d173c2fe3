// Lexer: the token rules of the textual IR (see Lexer.h for the grammar).
#include "AsmParser/Lexer.h"

#include <algorithm>
#include <cassert>

namespace norq {

namespace {
// Byte classes, independent of the locale and safe for bytes above 0x7f.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
/// The bytes after the first of a bare identifier, and of a `!` or `#` name.
bool isIdentifierChar(char c) {
  return isLetter(c) || isDigit(c) || c == '_' || c == '$' || c == '.';
}
/// The first byte of a named (not numbered) `%` or `^` identifier.
bool isSuffixStart(char c) { return isIdentifierStart(c) || c == '$' || c == '.' || c == '-'; }
// A dash continues `%` and `^` names but not bare identifiers: `%a-b` is one token, while `a-b` is
// the three tokens `a`, `-` and `b`.
bool isSuffixChar(char c) { return isIdentifierChar(c) || c == '-'; }
bool isWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

Lexer::Lexer(zeth::StringRef buffer)
    : buffer(buffer), cursor(buffer.begin()), bufferEnd(buffer.end()) {}

void Lexer::resetPointer(const char *pointer) {
  // The end itself is allowed, since lexing from there just gives `eof`. The check exists only in
  // builds with assertions enabled, so callers must keep to the range themselves.
  assert(pointer >= buffer.begin() && pointer <= bufferEnd && "pointer outside the buffer");
  cursor = pointer;
}

// Does not move the cursor: the caller has already taken it past at least the token's first byte,
// which is what guarantees progress after an error. The range may be shorter than the bytes
// consumed, as it is for a bad string escape. A later error overwrites the message.
Token Lexer::makeError(const char *start, const char *end, zeth::StringRef message) {
  errorMessage = message.str();
  return Token(Token::error, zeth::StringRef(start, size_t(end - start)));
}

void Lexer::skipWhitespaceAndComments() {
  while (cursor != bufferEnd) {
    if (isWhitespace(*cursor)) {
      ++cursor;
    } else if (*cursor == '/' && bufferEnd - cursor >= 2 && cursor[1] == '/') {
      // The newline is left for the next turn of the outer loop, which skips it as white space. A
      // single `/` matches neither branch and reaches lexToken() as a stray byte.
      while (cursor != bufferEnd && *cursor != '\n')
        ++cursor;
    } else {
      return;
    }
  }
}

Token Lexer::lexToken() {
  skipWhitespaceAndComments();
  const char *start = cursor;
  if (cursor == bufferEnd)
    return makeToken(Token::eof, start);
  // The first byte is consumed before the dispatch, so each helper starts with `start` on that
  // byte and the cursor one past it. makeToken() spells the token as [start, cursor), so the
  // cursor must have passed the whole token before it is called.
  char c = *cursor++;
  switch (c) {
  case '(':
    return makeToken(Token::l_paren, start);
  case ')':
    return makeToken(Token::r_paren, start);
  case '[':
    return makeToken(Token::l_square, start);
  case ']':
    return makeToken(Token::r_square, start);
  case '{':
    return makeToken(Token::l_brace, start);
  case '}':
    return makeToken(Token::r_brace, start);
  case '<':
    return makeToken(Token::less, start);
  case '>':
    return makeToken(Token::greater, start);
  case ',':
    return makeToken(Token::comma, start);
  case '=':
    return makeToken(Token::equal, start);
  case '*':
    return makeToken(Token::star, start);
  case '?':
    return makeToken(Token::question, start);
  case '+':
    return makeToken(Token::plus, start);
  case ':':
    // The longer token wins: `:::` gives `::` and then `:`. The end test must come first, because
    // the byte at bufferEnd may not be read.
    if (cursor != bufferEnd && *cursor == ':') {
      ++cursor;
      return makeToken(Token::coloncolon, start);
    }
    return makeToken(Token::colon, start);
  case '-':
    if (cursor != bufferEnd && *cursor == '>') {
      ++cursor;
      return makeToken(Token::arrow, start);
    }
    return makeToken(Token::minus, start);
  case '"':
    return lexString(start);
  case '%':
    return lexSigilIdentifier(start, Token::percent_identifier);
  case '^':
    return lexSigilIdentifier(start, Token::caret_identifier);
  case '@':
    return lexAtIdentifier(start);
  case '!':
    return lexDialectIdentifier(start, Token::exclamation_identifier);
  case '#':
    return lexDialectIdentifier(start, Token::hash_identifier);
  default:
    break;
  }
  if (isIdentifierStart(c))
    return lexBareIdentifier(start);
  if (isDigit(c))
    return lexNumber(start);
  // A stray byte. Take the continuation bytes of a UTF-8 sequence with it, so that one
  // character gives one error.
  if (static_cast<unsigned char>(c) >= 0xc0)
    while (cursor != bufferEnd && (static_cast<unsigned char>(*cursor) & 0xc0) == 0x80)
      ++cursor;
  return makeError(start, cursor, "unexpected character");
}

// Reads `0x3xf32` as `0`, `x`, `3`, `x`, and then `f32` through lexToken(). The first byte is
// inspected without being consumed, so the final fallback can start afresh on it.
Token Lexer::lexIntegerOrQuestionInDims() {
  skipWhitespaceAndComments();
  const char *start = cursor;
  if (cursor == bufferEnd)
    return makeToken(Token::eof, start);
  if (isDigit(*cursor)) {
    while (cursor != bufferEnd && isDigit(*cursor))
      ++cursor;
    return makeToken(Token::integer, start);
  }
  if (*cursor == '?') {
    ++cursor;
    return makeToken(Token::question, start);
  }
  // Takes one byte whatever follows, so that `x3` gives `x` and leaves `3` for the next call. A
  // name starting with `x` is split in the same way.
  if (*cursor == 'x') {
    ++cursor;
    return makeToken(Token::bare_identifier, start);
  }
  return lexToken();
}

// Dots belong to the name, so `foo.bar` is a single token; the operation parser later takes the
// dialect from the part before the first dot.
Token Lexer::lexBareIdentifier(const char *start) {
  while (cursor != bufferEnd && isIdentifierChar(*cursor))
    ++cursor;
  return makeToken(Token::bare_identifier, start);
}

Token Lexer::lexNumber(const char *start) {
  // Hexadecimal needs at least one digit after "0x"; otherwise `0` stands alone.
  if (*start == '0' && bufferEnd - cursor >= 2 && cursor[0] == 'x' && isHexDigit(cursor[1])) {
    // The leading `0` is already consumed, so this covers the `x` and the digit just checked.
    // `0xg` fails that check and gives the integer `0`, then the name `xg`.
    cursor += 2;
    while (cursor != bufferEnd && isHexDigit(*cursor))
      ++cursor;
    return makeToken(Token::integer, start);
  }
  while (cursor != bufferEnd && isDigit(*cursor))
    ++cursor;
  // Without a point there is no float: `1e5` is the integer `1` followed by the name `e5`. No
  // digit is needed after the point, so `1.` is a float.
  if (cursor == bufferEnd || *cursor != '.')
    return makeToken(Token::integer, start);
  ++cursor;
  while (cursor != bufferEnd && isDigit(*cursor))
    ++cursor;
  // The exponent counts only when digits follow it: `1.5e` is the float `1.5`, then `e`.
  if (cursor != bufferEnd && (*cursor == 'e' || *cursor == 'E')) {
    // A second pointer looks ahead, and the cursor moves only once a digit is found. In `2.0e-3`
    // it jumps to the `3`; in `2.0e-x` it stays on the `e`.
    const char *exponent = cursor + 1;
    if (exponent != bufferEnd && (*exponent == '+' || *exponent == '-'))
      ++exponent;
    if (exponent != bufferEnd && isDigit(*exponent)) {
      cursor = exponent;
      while (cursor != bufferEnd && isDigit(*cursor))
        ++cursor;
    }
  }
  return makeToken(Token::floatliteral, start);
}

// Checks the escapes without decoding them: the token keeps its quotes and backslashes as written.
// The cursor must be just past the opening quote on entry. A line break that ends an unterminated
// literal is not consumed, so the next line lexes normally.
Token Lexer::lexString(const char *start) {
  while (true) {
    if (cursor == bufferEnd || *cursor == '\n' || *cursor == '\r')
      return makeError(start, cursor, "unterminated string literal");
    char c = *cursor++;
    if (c == '"')
      return makeToken(Token::string, start);
    if (c != '\\')
      continue;
    if (cursor == bufferEnd)
      return makeError(start, cursor, "unterminated string literal");
    // Only peeked at, so that a rejected escape leaves the cursor right after the backslash, where
    // the recovery below expects it.
    char escape = *cursor;
    if (escape == '\\' || escape == '"' || escape == 'n' || escape == 't') {
      ++cursor;
      continue;
    }
    if (bufferEnd - cursor >= 2 && isHexDigit(cursor[0]) && isHexDigit(cursor[1])) {
      cursor += 2;
      continue;
    }
    // Report at the backslash, then skip the rest of the literal so that its remaining text
    // is not read as tokens.
    const char *backslash = cursor - 1;
    const char *escapeEnd = std::min(bufferEnd, cursor + 1);
    while (cursor != bufferEnd && *cursor != '\n' && *cursor != '\r' && *cursor != '"') {
      // Steps over an escaped byte so that `\"` does not end the skip. For `"a\qb\"c"` the error
      // covers `\q` and the cursor ends after the last quote. A backslash before a newline
      // advances one byte only, so the newline still stops the loop.
      if (*cursor == '\\' && bufferEnd - cursor >= 2 && cursor[1] != '\n')
        ++cursor;
      ++cursor;
    }
    if (cursor != bufferEnd && *cursor == '"')
      ++cursor;
    return makeError(backslash, escapeEnd, "invalid escape sequence in string literal");
  }
}

Token Lexer::lexSigilIdentifier(const char *start, Token::Kind kind) {
  if (cursor != bufferEnd && isDigit(*cursor)) {
    while (cursor != bufferEnd && isDigit(*cursor))
      ++cursor;
    return makeToken(kind, start);
  }
  if (cursor != bufferEnd && isSuffixStart(*cursor)) {
    while (cursor != bufferEnd && isSuffixChar(*cursor))
      ++cursor;
    return makeToken(kind, start);
  }
  return makeError(start, cursor,
                   kind == Token::percent_identifier ? "expected a value name after '%'"
                                                     : "expected a block name after '^'");
}

Token Lexer::lexAtIdentifier(const char *start) {
  if (cursor != bufferEnd && *cursor == '"') {
    // The argument is the quote's position, and the increment takes effect before lexString()
    // runs, as that method needs. An error token therefore begins at the quote or at the bad
    // escape, not at the `@`; on success a new token is made that includes the `@`.
    Token quoted = lexString(cursor++);
    if (quoted.is(Token::error))
      return quoted;
    return makeToken(Token::at_identifier, start);
  }
  if (cursor != bufferEnd && isIdentifierStart(*cursor)) {
    while (cursor != bufferEnd && isIdentifierChar(*cursor))
      ++cursor;
    return makeToken(Token::at_identifier, start);
  }
  return makeError(start, cursor, "expected a symbol name or string after '@'");
}

Token Lexer::lexDialectIdentifier(const char *start, Token::Kind kind) {
  while (cursor != bufferEnd && isIdentifierChar(*cursor))
    ++cursor;
  // The sigil counts as one byte, so more than one means that a name follows. Digits may come
  // first, which is how `#1` is accepted.
  if (cursor - start > 1)
    return makeToken(kind, start);
  return makeError(start, cursor,
                   kind == Token::exclamation_identifier ? "expected a name after '!'"
                                                         : "expected a name after '#'");
}

std::pair<unsigned, unsigned> Lexer::getLineAndColumn(SMLoc loc) const {
  const char *pointer = loc.getPointer();
  if (!pointer || pointer < buffer.begin() || pointer > bufferEnd)
    return {0, 0};
  // The buffer's start is pushed unconditionally, so an empty table can only mean that it is not
  // built yet.
  if (lineStarts.empty()) {
    lineStarts.push_back(buffer.begin());
    for (const char *p = buffer.begin(); p != bufferEnd; ++p)
      if (*p == '\n')
        lineStarts.push_back(p + 1);
  }
  // The last line start at or before the pointer.
  auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), pointer);
  size_t line = size_t(after - lineStarts.begin());
  const char *lineStart = lineStarts[line - 1];
  return {unsigned(line), unsigned(pointer - lineStart) + 1};
}

} // namespace norq
