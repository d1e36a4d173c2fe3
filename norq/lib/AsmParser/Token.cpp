// Token: decoding the values of integer, float, string and symbol tokens.
#include "AsmParser/Token.h"

#include <charconv>
#include <system_error>

namespace norq {

namespace {
// Yields 0 to 15 for a hex digit of either case and -1 for any other character, so callers can
// tell a bad digit from a real 0.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

/// Decodes the body of a string literal the lexer accepted (without its quotes).
std::string decodeStringBody(zeth::StringRef body) {
  std::string result;
  // No escape decodes to more characters than it was written with, so the body's length is an
  // upper bound for the result.
  result.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    // A backslash that is the last character has nothing to escape and is kept as is; this test
    // also keeps the read of the next character in bounds.
    if (c != '\\' || i + 1 >= body.size()) {
      result.push_back(c);
      continue;
    }
    char escape = body[++i];
    switch (escape) {
    case 'n':
      result.push_back('\n');
      break;
    case 't':
      result.push_back('\t');
      break;
    case '\\':
    case '"':
      result.push_back(escape);
      break;
    default: {
      int high = hexDigitValue(escape);
      // The second digit is only peeked at, so when the pair is not hex it is still handled by the
      // next round: `\4z` gives back `\4`, then `z`.
      int low = i + 1 < body.size() ? hexDigitValue(body[i + 1]) : -1;
      if (high < 0 || low < 0) { // not produced by the lexer; keep the text as written
        result.push_back('\\');
        result.push_back(escape);
        break;
      }
      // `\41` becomes 4 * 16 + 1 = 65, the letter A. `\00` gives a zero byte, so the result may
      // hold embedded nulls.
      result.push_back(static_cast<char>(high * 16 + low));
      ++i;
      break;
    }
    }
  }
  return result;
}
} // namespace

std::optional<uint64_t> Token::getUInt64IntegerValue() const {
  if (kind != integer || spelling.empty())
    return std::nullopt;
  // The prefix must be dropped because from_chars does not accept it in base 16. A bare `0x`
  // counts as decimal and fails below, since parsing stops at the `x`.
  bool isHex = spelling.size() > 2 && spelling[0] == '0' && (spelling[1] == 'x');
  zeth::StringRef digits = isHex ? spelling.drop_front(2) : spelling;
  uint64_t value = 0;
  auto result = std::from_chars(digits.begin(), digits.end(), value, isHex ? 16 : 10);
  // from_chars succeeds on a valid prefix, so the end pointer is checked too: `12ab` would
  // otherwise read as 12. Overflow is reported through `ec`.
  if (result.ec != std::errc() || result.ptr != digits.end())
    return std::nullopt;
  return value;
}

std::optional<double> Token::getFloatingPointValue() const {
  if (kind != floatliteral)
    return std::nullopt;
  double value = 0;
  auto result = std::from_chars(spelling.begin(), spelling.end(), value);
  if (result.ec != std::errc() || result.ptr != spelling.end())
    return std::nullopt;
  return value;
}

std::string Token::getStringValue() const {
  if (kind == string && spelling.size() >= 2)
    return decodeStringBody(spelling.drop_front().drop_back());
  if (kind == at_identifier)
    return getSymbolReference();
  return spelling.str();
}

// Drops the first character without looking at the kind, so the caller must know that this is an
// `at_identifier`, as getStringValue does.
std::string Token::getSymbolReference() const {
  zeth::StringRef name = spelling.drop_front(); // the '@'
  if (name.size() >= 2 && name.front() == '"')
    return decodeStringBody(name.drop_front().drop_back());
  return name.str();
}

const char *Token::getKindName(Kind kind) {
  switch (kind) {
#define NORQ_TOKEN_KIND(name)                                                                      \
  case name:                                                                                       \
    return #name;
// Punctuation kinds reuse the case above and ignore their text, so a kind added to
// NORQ_TOKEN_KINDS gets its name here with no further edit.
#define NORQ_TOKEN_PUNCTUATION(name, text) NORQ_TOKEN_KIND(name)
    NORQ_TOKEN_KINDS(NORQ_TOKEN_KIND, NORQ_TOKEN_PUNCTUATION)
#undef NORQ_TOKEN_KIND
#undef NORQ_TOKEN_PUNCTUATION
  }
  return "unknown";
}

zeth::StringRef Token::getTokenSpelling(Kind kind) {
  switch (kind) {
#define NORQ_TOKEN_KIND(name)                                                                      \
  case name:                                                                                       \
    return "";
#define NORQ_TOKEN_PUNCTUATION(name, text)                                                         \
  case name:                                                                                       \
    return text;
    NORQ_TOKEN_KINDS(NORQ_TOKEN_KIND, NORQ_TOKEN_PUNCTUATION)
#undef NORQ_TOKEN_KIND
#undef NORQ_TOKEN_PUNCTUATION
  }
  // Reached only for a value outside the enumeration, as each listed kind returns from the switch.
  return "";
}

} // namespace norq
