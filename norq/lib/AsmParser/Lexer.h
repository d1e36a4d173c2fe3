// Lexer: splits a buffer of textual IR into tokens, in place.
//
// The lexer reads the caller's buffer without copying it (the buffer must outlive the lexer
// and every token) and never reads past its end, so the buffer need not be NUL-terminated.
// Bad input never stops it: a malformed token comes back as kind `error`, whose location is
// where the problem is and whose message lastError() holds, and lexing resumes after it.
// The end of the buffer gives `eof` tokens, as often as asked.
//
// Lexical grammar:
//   white space separates tokens; `//` starts a comment that runs to the end of the line;
//   bare-id     [A-Za-z_][A-Za-z0-9_$.]*
//   %name ^name `%` or `^` then digits, or [A-Za-z_$.-][A-Za-z0-9_$.-]*  (`%0abc` is `%0`, `abc`)
//   @name       `@` then a bare-id or a string literal
//   !name #name `!` or `#` then [A-Za-z0-9_$.]+  (a dialect body `<...>` is left to the parser;
//               `%r#1` lexes as `%r` then `#1`)
//   integer     [0-9]+ or 0x[0-9a-fA-F]+  (a leading `-` is a separate `minus` token)
//   float       [0-9]+ '.' [0-9]* ([eE][-+]?[0-9]+)?
//   string      '"' ... '"' with the escapes \\ \" \n \t and \XX (two hexadecimal digits);
//               a string may not span lines
//   punctuation ( ) [ ] { } < > , : :: = * ? + -> -
//
// Dimension lists: with ordinary lexing `4x?x3xf32` is integer `4`, bare-id `x`, `?`, and
// bare-id `x3xf32`, and `0x3xf32` is the hexadecimal integer `0x3`. A parser inside a shaped
// type's `<...>` re-lexes in dimension mode instead: resetPointer() back to the start of the
// current token, then lexIntegerOrQuestionInDims() for each element.
//
// Thread safety: a lexer is used by one thread at a time.
#pragma once

#include "AsmParser/Token.h"

#include "zeth/StringRef.h"

#include <string>
#include <utility>
#include <vector>

namespace norq {

class Lexer {
public:
  explicit Lexer(zeth::StringRef buffer);

  /// The next token.
  Token lexToken();

  /// The next token in dimension mode: decimal digits alone make an `integer` (never hex,
  /// never a float), a lone `x` is a `bare_identifier` of that one byte, `?` is `question`;
  /// anything else (the element type, `*`, `>`) is lexed as by lexToken().
  Token lexIntegerOrQuestionInDims();

  /// Continues lexing from `pointer`, which must lie in the buffer (its end included); to
  /// re-lex from inside a token, pass a pointer into its spelling.
  void resetPointer(const char *pointer);
  /// Where the next token will be looked for.
  const char *getPointer() const { return cursor; }
  zeth::StringRef getBuffer() const { return buffer; }

  /// The message of the last `error` token.
  const std::string &lastError() const { return errorMessage; }

  /// The 1-based line and column (in bytes) of `loc`; (0, 0) for a location outside the
  /// buffer. The first call indexes the line starts; later calls are logarithmic.
  std::pair<unsigned, unsigned> getLineAndColumn(SMLoc loc) const;

private:
  void skipWhitespaceAndComments();
  Token makeToken(Token::Kind kind, const char *start) const {
    return Token(kind, zeth::StringRef(start, size_t(cursor - start)));
  }
  /// An error token covering [start, end) with `message`.
  Token makeError(const char *start, const char *end, zeth::StringRef message);

  Token lexBareIdentifier(const char *start);
  Token lexNumber(const char *start);
  Token lexString(const char *start);
  Token lexSigilIdentifier(const char *start, Token::Kind kind);
  Token lexAtIdentifier(const char *start);
  Token lexDialectIdentifier(const char *start, Token::Kind kind);

  zeth::StringRef buffer;
  const char *cursor;
  const char *bufferEnd;
  std::string errorMessage;
  mutable std::vector<const char *> lineStarts; // built on the first getLineAndColumn
};

} // namespace norq
