// The textual-format lexer: token kinds and spellings for each lexical rule, every error case,
// buffers that end inside a token, value decoding, dimension lists and line/column lookup.
#include "AsmParser/Lexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>

using namespace norq;

namespace {

/// Lexes `input` to the end: "kind'spelling'" per token, separated by blanks, and the
/// messages of the error tokens.
struct Lexed {
  std::string tokens;
  std::string errors;
};

// Collects what lexToken() yields until eof. The eof token itself is not recorded, so input made
// of blanks and comments gives an empty `tokens` string. Error tokens are recorded like the others
// and lexing goes on after them, which lets one input show both the error and the recovery.
Lexed lexAll(zeth::StringRef input) {
  Lexer lexer(input);
  Lexed result;
  // The bound turns a lexer that stops advancing into a failed comparison instead of a test that
  // hangs.
  for (int guard = 0; guard < 1000; ++guard) {
    Token token = lexer.lexToken();
    if (token.is(Token::eof)) {
      // eof has to sit exactly one past the last byte, even when blanks or a comment end the
      // input.
      EXPECT_EQ(token.getLoc().getPointer(), input.end());
      break;
    }
    // Every spelling lies inside the buffer.
    EXPECT_GE(token.getSpelling().begin(), input.begin());
    // The end of a spelling is exclusive, so it may equal input.end() for the last token.
    EXPECT_LE(token.getSpelling().end(), input.end());
    if (!result.tokens.empty())
      result.tokens += ' ';
    result.tokens += Token::getKindName(token.getKind());
    // Goes through std::string, which keeps an embedded zero byte; the "a\0b" error case depends
    // on that.
    result.tokens += "'" + token.getSpelling().str() + "'";
    // The message is fetched before the next lexToken() call, so it stays paired with this token.
    if (token.is(Token::error))
      result.errors += (result.errors.empty() ? "" : "; ") + lexer.lastError();
  }
  return result;
}

struct LexCase {
  const char *input;
  const char *tokens;
};

TEST(LexerTest, TokenKindsAndSpellings) {
  // Several rows pin where a token stops. `%0abc` splits because a name that starts with a digit
  // takes digits only. `1.5e+x` gives the float 1.5 and then `e`, `+` and `x`: without exponent
  // digits the lexer goes back to just before the `e`. `0xg` likewise falls back to the integer 0
  // followed by `xg`.
  const LexCase cases[] = {
      {"", ""},
      {"  // only a comment\n\t ", ""},
      {"foo_bar.baz$1 _x", "bare_identifier'foo_bar.baz$1' bare_identifier'_x'"},
      {"%0 %arg1 %-x.y$ %0abc",
       "percent_identifier'%0' percent_identifier'%arg1' percent_identifier'%-x.y$' "
       "percent_identifier'%0' bare_identifier'abc'"},
      {"^bb0 ^entry_1", "caret_identifier'^bb0' caret_identifier'^entry_1'"},
      {"@sym @\"quoted name\" @a::@b",
       "at_identifier'@sym' at_identifier'@\"quoted name\"' at_identifier'@a' coloncolon'::' "
       "at_identifier'@b'"},
      {"!shape.shape #ub.poison #0 %r#1",
       "exclamation_identifier'!shape.shape' hash_identifier'#ub.poison' hash_identifier'#0' "
       "percent_identifier'%r' hash_identifier'#1'"},
      {"!shape.shape<4>", "exclamation_identifier'!shape.shape' less'<' integer'4' greater'>'"},
      {"42 0x1F 0 007", "integer'42' integer'0x1F' integer'0' integer'007'"},
      {"1.5 2. 3.25e-3 1.0E+10",
       "floatliteral'1.5' floatliteral'2.' floatliteral'3.25e-3' floatliteral'1.0E+10'"},
      // An exponent needs digits, and a float needs its '.'.
      {"1e5 1.5e 1.5e+x",
       "integer'1' bare_identifier'e5' floatliteral'1.5' bare_identifier'e' floatliteral'1.5' "
       "bare_identifier'e' plus'+' bare_identifier'x'"},
      {"0x 0xg", "integer'0' bare_identifier'x' integer'0' bare_identifier'xg'"},
      {"-1 ->-", "minus'-' integer'1' arrow'->' minus'-'"},
      {"()[]{}<>,:=*?+",
       "l_paren'(' r_paren')' l_square'[' r_square']' l_brace'{' r_brace'}' less'<' greater'>' "
       "comma',' colon':' equal'=' star'*' question'?' plus'+'"},
      {":::", "coloncolon'::' colon':'"},
      {"\"\" \"a\\\\b\\\"c\\n\\t\\41\"", "string'\"\"' string'\"a\\\\b\\\"c\\n\\t\\41\"'"},
      {"tensor<4x?x3xf32>",
       "bare_identifier'tensor' less'<' integer'4' bare_identifier'x' question'?' "
       "bare_identifier'x3xf32' greater'>'"},
      {"a//c\nb// end", "bare_identifier'a' bare_identifier'b'"},
      {"%c = arith.constant 7 : index",
       "percent_identifier'%c' equal'=' bare_identifier'arith.constant' integer'7' colon':' "
       "bare_identifier'index'"},
  };
  for (const LexCase &c : cases) {
    Lexed lexed = lexAll(c.input);
    EXPECT_EQ(lexed.tokens, c.tokens) << "input: " << c.input;
    // An error token would already break the comparison above; this one adds its message to the
    // output.
    EXPECT_EQ(lexed.errors, "") << "input: " << c.input;
  }
}

TEST(LexerTest, ErrorsAreTokensAndLexingResumes) {
  // The spelling of an error token covers just the faulty part. An unterminated string runs from
  // its quote up to the newline, so `x` on the next line is lexed normally. A bad escape is
  // reported as the escape alone, and lexing resumes after the closing quote. In `@"open` the
  // error starts at the quote, not at the `@`. The two bytes of a UTF-8 character form one error,
  // not two.
  struct ErrorCase {
    // std::string and not a C string, because the input with a zero byte needs an explicit length
    // of 3.
    std::string input;
    std::string tokens;
    const char *errors;
  } cases[] = {
      {"\"abc", "error'\"abc'", "unterminated string literal"},
      {"\"abc\nx", "error'\"abc' bare_identifier'x'", "unterminated string literal"},
      {"\"abc\\", "error'\"abc\\'", "unterminated string literal"},
      {"\"bad \\q escape\" next", "error'\\q' bare_identifier'next'",
       "invalid escape sequence in string literal"},
      {"\"\\4\" x", "error'\\4' bare_identifier'x'", "invalid escape sequence in string literal"},
      {"\"\\4", "error'\\4'", "invalid escape sequence in string literal"},
      {"%", "error'%'", "expected a value name after '%'"},
      {"% x", "error'%' bare_identifier'x'", "expected a value name after '%'"},
      {"^(", "error'^' l_paren'('", "expected a block name after '^'"},
      {"@1", "error'@' integer'1'", "expected a symbol name or string after '@'"},
      {"@\"open", "error'\"open'", "unterminated string literal"},
      {"! #", "error'!' error'#'", "expected a name after '!'; expected a name after '#'"},
      {"$ & /", "error'$' error'&' error'/'",
       "unexpected character; unexpected character; unexpected character"},
      {"\xc3\xa9x", "error'\xc3\xa9' bare_identifier'x'", "unexpected character"},
      {std::string("a\0b", 3),
       "bare_identifier'a' error'" + std::string(1, '\0') + "' bare_identifier'b'",
       "unexpected character"},
  };
  for (const ErrorCase &c : cases) {
    Lexed lexed = lexAll(c.input);
    EXPECT_EQ(lexed.tokens, c.tokens) << "input: " << c.input;
    EXPECT_EQ(lexed.errors, c.errors) << "input: " << c.input;
  }
}

TEST(LexerTest, NeverReadsPastTheBuffer) {
  // Each input is cut short and copied into a heap block of exactly that size, so a read past
  // the end is caught by the address sanitizer and shows in the tokens otherwise.
  struct CutCase {
    const char *full;
    // Number of leading bytes of `full` that the lexer gets to see. For example, 5 bytes of
    // `1.5e+3` leave `1.5e+`, whose exponent has no digits, so the float ends at 1.5.
    size_t length;
    const char *tokens;
  } cases[] = {
      {"abc123", 3, "bare_identifier'abc'"},
      {"12.5", 3, "floatliteral'12.'"},
      {"1.5e+3", 5, "floatliteral'1.5' bare_identifier'e' plus'+'"},
      {"0x1F", 2, "integer'0' bare_identifier'x'"},
      {"\"ab\"", 3, "error'\"ab'"},
      {"\"a\\41\"", 4, "error'\\4'"},
      {"->", 1, "minus'-'"},
      {"::", 1, "colon':'"},
      {"// x", 1, "error'/'"},
      {"%ab", 1, "error'%'"},
      {"@\"x\"", 2, "error'\"'"},
      {"!a", 1, "error'!'"},
      {"\xc3\xa9", 1, "error'\xc3'"},
  };
  for (const CutCase &c : cases) {
    // The block has no terminating zero, so a lexer that relies on one would run off the end.
    std::unique_ptr<char[]> exact(new char[c.length]);
    std::memcpy(exact.get(), c.full, c.length);
    // `exact` may be freed after each round because Lexed holds copies of the spellings, not
    // pointers into the block.
    Lexed lexed = lexAll(zeth::StringRef(exact.get(), c.length));
    EXPECT_EQ(lexed.tokens, c.tokens) << "input: " << std::string(c.full, c.length);
  }
}

TEST(LexerTest, DecodesValues) {
  struct IntegerCase {
    const char *text;
    // std::nullopt stands for a value that does not fit in 64 bits. The largest that fits is
    // 18446744073709551615, and one more overflows. Overflow depends on the value and not on the
    // digit count: the hex literal with 20 digits is simply 1. A leading zero does not mean octal
    // either, as the padded 42 shows.
    std::optional<uint64_t> value;
  } integers[] = {
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"0xFFFFFFFFFFFFFFFF", std::numeric_limits<uint64_t>::max()},
      {"0x10000000000000000", std::nullopt},
      {"0x00000000000000000001", 1},
      {"0000000000000000000000042", 42},
      {"0x1f", 31},
  };
  for (const IntegerCase &c : integers) {
    // The Lexer is a temporary that is gone after this statement. The token stays usable because
    // its spelling points into the text of the table.
    Token token = Lexer(c.text).lexToken();
    ASSERT_TRUE(token.is(Token::integer)) << c.text;
    EXPECT_EQ(token.getUInt64IntegerValue(), c.value) << c.text;
  }

  EXPECT_EQ(Lexer("1.5").lexToken().getFloatingPointValue(), 1.5);
  EXPECT_EQ(Lexer("2.").lexToken().getFloatingPointValue(), 2.0);
  EXPECT_EQ(Lexer("3.25e-3").lexToken().getFloatingPointValue(), 3.25e-3);
  // 1.0e400 lies above the largest double, about 1.8e308, and gives no value instead of infinity.
  EXPECT_EQ(Lexer("1.0e400").lexToken().getFloatingPointValue(), std::nullopt);
  // A getter asked about a token of another kind returns std::nullopt and does not convert,
  // although 7 would be exact as a double.
  EXPECT_EQ(Lexer("7").lexToken().getFloatingPointValue(), std::nullopt);
  EXPECT_EQ(Lexer("abc").lexToken().getUInt64IntegerValue(), std::nullopt);

  // Covers both sorts of escape: the named ones, and two hex digits in either case for one byte.
  // `\41` becomes 'A', `\ff` the byte 0xff and `\0A` a newline.
  Token text = Lexer("\"a\\\\b\\\"c\\n\\t\\41\\ff\\0A\"").lexToken();
  ASSERT_TRUE(text.is(Token::string));
  EXPECT_EQ(text.getStringValue(), "a\\b\"c\n\tA\xff\n");
  EXPECT_EQ(Lexer("\"\"").lexToken().getStringValue(), "");

  // `\22` is a double quote. Both getters below drop the `@` and the outer quotes before they
  // decode the rest.
  Token quotedSymbol = Lexer("@\"my \\22sym\\22\"").lexToken();
  ASSERT_TRUE(quotedSymbol.is(Token::at_identifier));
  EXPECT_EQ(quotedSymbol.getSymbolReference(), "my \"sym\"");
  EXPECT_EQ(quotedSymbol.getStringValue(), "my \"sym\"");
  EXPECT_EQ(Lexer("@main").lexToken().getSymbolReference(), "main");

  Token keyword = Lexer("func.func").lexToken();
  EXPECT_TRUE(keyword.isKeyword("func.func"));
  // A keyword matches the whole spelling. The dot is part of the identifier, so `func` is not
  // found in `func.func`.
  EXPECT_FALSE(keyword.isKeyword("func"));
  EXPECT_TRUE(keyword.isAny(Token::integer, Token::bare_identifier));
  EXPECT_STREQ(Token::getKindName(Token::l_paren), "l_paren");
  EXPECT_EQ(Token::getTokenSpelling(Token::arrow), "->");
  // Only kinds with one fixed text have a spelling here; a string token varies, so the result is
  // empty.
  EXPECT_EQ(Token::getTokenSpelling(Token::string), "");
}

/// Lexes the rest of `lexer` in dimension mode, as a parser inside `tensor<...>` would.
std::string lexDims(Lexer &lexer) {
  std::string result;
  for (int guard = 0; guard < 100; ++guard) {
    Token token = lexer.lexIntegerOrQuestionInDims();
    if (token.is(Token::eof))
      break;
    if (!result.empty())
      result += ' ';
    result += token.getSpelling().str();
    if (token.is(Token::greater))
      break;
  }
  return result;
}

// Dimension mode has to separate what normal lexing joins: `0x3` is a hex literal and `x3xf32` a
// single identifier there. Here `0x3xf32` becomes 0, x, 3, x and f32.
TEST(LexerTest, DimensionLists) {
  struct DimsCase {
    const char *input;
    const char *elements;
  } cases[] = {
      {"4x?x3xf32>", "4 x ? x 3 x f32 >"},
      {"0x3xf32>", "0 x 3 x f32 >"},
      {"*xf32>", "* x f32 >"},
      {"f32>", "f32 >"},
      {"2x!shape.shape>", "2 x !shape.shape >"},
      {"1x2.5", "1 x 2 . 5"}, // a float never forms in dimension mode
  };
  for (const DimsCase &c : cases) {
    Lexer lexer(c.input);
    EXPECT_EQ(lexDims(lexer), c.elements) << "input: " << c.input;
  }

  // A parser that already lexed a token normally re-lexes from inside it.
  zeth::StringRef input = "tensor<0x3xf32>";
  Lexer lexer(input);
  EXPECT_TRUE(lexer.lexToken().isKeyword("tensor"));
  EXPECT_TRUE(lexer.lexToken().is(Token::less));
  Token hex = lexer.lexToken();
  EXPECT_EQ(hex.getSpelling(), "0x3");
  // Steps back to the `0` of `0x3`. This works because a spelling points into the lexer's own
  // buffer.
  lexer.resetPointer(hex.getSpelling().data());
  EXPECT_EQ(lexDims(lexer), "0 x 3 x f32 >");
  EXPECT_TRUE(lexer.lexToken().is(Token::eof));

  Lexer rest("x3xf32");
  Token merged = rest.lexToken();
  // The `+ 1` skips the leading `x`, as if a parser had already consumed it as a separator.
  rest.resetPointer(merged.getSpelling().data() + 1);
  EXPECT_EQ(lexDims(rest), "3 x f32");
}

TEST(LexerTest, LineAndColumn) {
  // The newlines are at offsets 2, 5 and 6, and the text is 8 bytes long. Lines and columns count
  // from 1, and a newline belongs to the line it ends, so offset 2 is 1:3 and offset 3 is 2:1.
  // Offset 8, one past the end, still has a position, since eof tokens point there.
  zeth::StringRef input = "ab\ncd\n\nx";
  Lexer lexer(input);
  struct LocCase {
    size_t offset;
    unsigned line, column;
  } cases[] = {
      {0, 1, 1}, {1, 1, 2}, {2, 1, 3}, {3, 2, 1}, {5, 2, 3}, {6, 3, 1}, {7, 4, 1}, {8, 4, 2},
  };
  for (const LocCase &c : cases) {
    auto [line, column] = lexer.getLineAndColumn(SMLoc::getFromPointer(input.data() + c.offset));
    EXPECT_EQ(line, c.line) << "offset " << c.offset;
    EXPECT_EQ(column, c.column) << "offset " << c.offset;
  }
  // 0:0 means "no position"; a null location and a pointer beyond the end both give it.
  EXPECT_EQ(lexer.getLineAndColumn(SMLoc()), std::make_pair(0u, 0u));
  EXPECT_EQ(lexer.getLineAndColumn(SMLoc::getFromPointer(input.data() + 9)),
            std::make_pair(0u, 0u));

  // Keeps the token before eof, to check that a location taken from a token works like one made by
  // hand.
  Token last;
  for (Token token = lexer.lexToken(); !token.is(Token::eof); token = lexer.lexToken())
    last = token;
  EXPECT_EQ(last.getSpelling(), "x");
  EXPECT_EQ(lexer.getLineAndColumn(last.getLoc()), std::make_pair(4u, 1u));
  EXPECT_TRUE(last.getLoc() < last.getEndLoc());
}

} // namespace
