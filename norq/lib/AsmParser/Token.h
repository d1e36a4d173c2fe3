// Token: one lexical unit of the textual IR, as a kind and the exact text it covers.
//
// A token's spelling points into the lexer's buffer (no copy is made), so a token is valid
// only while that buffer lives. Keywords are not kinds of their own: they are bare
// identifiers, and the parser compares spellings (see isKeyword). The value accessors decode
// on demand; they never read outside the spelling.
#pragma once

#include "zeth/SMLoc.h"
#include "zeth/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace norq {

using zeth::SMLoc;

// Every token kind, once. KIND(name) for kinds with varying text, PUNCTUATION(name, text)
// for kinds with fixed text.
#define NORQ_TOKEN_KINDS(KIND, PUNCTUATION)                                                        \
  KIND(eof)                                                                                        \
  KIND(error)                                                                                      \
  KIND(bare_identifier)                                                                            \
  KIND(percent_identifier)                                                                         \
  KIND(caret_identifier)                                                                           \
  KIND(at_identifier)                                                                              \
  KIND(exclamation_identifier)                                                                     \
  KIND(hash_identifier)                                                                            \
  KIND(integer)                                                                                    \
  KIND(floatliteral)                                                                               \
  KIND(string)                                                                                     \
  PUNCTUATION(l_paren, "(")                                                                        \
  PUNCTUATION(r_paren, ")")                                                                        \
  PUNCTUATION(l_square, "[")                                                                       \
  PUNCTUATION(r_square, "]")                                                                       \
  PUNCTUATION(l_brace, "{")                                                                        \
  PUNCTUATION(r_brace, "}")                                                                        \
  PUNCTUATION(less, "<")                                                                           \
  PUNCTUATION(greater, ">")                                                                        \
  PUNCTUATION(comma, ",")                                                                          \
  PUNCTUATION(colon, ":")                                                                          \
  PUNCTUATION(coloncolon, "::")                                                                    \
  PUNCTUATION(equal, "=")                                                                          \
  PUNCTUATION(star, "*")                                                                           \
  PUNCTUATION(question, "?")                                                                       \
  PUNCTUATION(plus, "+")                                                                           \
  PUNCTUATION(arrow, "->")                                                                         \
  PUNCTUATION(minus, "-")

class Token {
public:
  enum Kind {
#define NORQ_TOKEN_KIND(name) name,
#define NORQ_TOKEN_PUNCTUATION(name, text) name,
    NORQ_TOKEN_KINDS(NORQ_TOKEN_KIND, NORQ_TOKEN_PUNCTUATION)
#undef NORQ_TOKEN_KIND
#undef NORQ_TOKEN_PUNCTUATION
  };

  Token() = default;
  Token(Kind kind, zeth::StringRef spelling) : kind(kind), spelling(spelling) {}

  Kind getKind() const { return kind; }
  bool is(Kind k) const { return kind == k; }
  bool isNot(Kind k) const { return kind != k; }
  template <typename... Kinds> bool isAny(Kind first, Kinds... rest) const {
    return kind == first || ((kind == rest) || ...);
  }
  /// True for a bare identifier spelled exactly `keyword`.
  bool isKeyword(zeth::StringRef keyword) const {
    return kind == bare_identifier && spelling == keyword;
  }

  zeth::StringRef getSpelling() const { return spelling; }
  /// Where the token starts (for an error token: where the problem is).
  SMLoc getLoc() const { return SMLoc::getFromPointer(spelling.data()); }
  /// Just past the token's last byte.
  SMLoc getEndLoc() const { return SMLoc::getFromPointer(spelling.data() + spelling.size()); }

  /// The value of an `integer` token, decimal or 0x-hexadecimal; nullopt when it does not fit
  /// in 64 bits or the token is not an integer.
  std::optional<uint64_t> getUInt64IntegerValue() const;
  /// The value of a `floatliteral` token; nullopt when it is out of the range of double or
  /// the token is not a float.
  std::optional<double> getFloatingPointValue() const;
  /// The decoded contents of a `string` token (quotes removed, escapes replaced); the symbol
  /// name of an `at_identifier`; the spelling of any other token.
  std::string getStringValue() const;
  /// The name of an `at_identifier` without the '@', decoded when it was a quoted string.
  std::string getSymbolReference() const;

  /// The kind's name, as written in the enumeration ("l_paren").
  static const char *getKindName(Kind kind);
  /// The fixed text of a punctuation kind ("("), or "" for kinds without one.
  static zeth::StringRef getTokenSpelling(Kind kind);

  Kind kind = eof;
  zeth::StringRef spelling;
};

} // namespace norq
