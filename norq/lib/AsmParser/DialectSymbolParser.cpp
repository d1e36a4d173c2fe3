// Dialect types `!ns.body` and attributes `#ns.body`: the parser finds where the body ends
// (a bare identifier, optionally followed by `<...>` with balanced brackets) and hands the
// body to the dialect's hook through a `DialectAsmParser` of its own.
#include "AsmParserImpl.h"

#include "norq/IR/Dialect.h"

using namespace norq;
using namespace norq::detail;

ParseResult Parser::parseDialectSymbolBody(StringRef &dialectName, StringRef &body,
                                           SMLoc &bodyLoc) {
  StringRef spelling = getSpelling();           // `!ns.name` or `#ns`
  StringRef identifier = spelling.drop_front(); // `ns.name`
  size_t dot = identifier.find('.');
  dialectName = identifier.substr(0, dot);
  const char *bodyStart = dot == StringRef::npos ? identifier.end() : identifier.data() + dot + 1;
  const char *p = spelling.end();
  const char *end = state.text.end();

  if (p != end && *p == '<') {
    // Find the matching '>' without recursion; `->` is an arrow, not a bracket, and
    // brackets inside string literals do not count.
    SmallVector<char, 8> closers;
    unsigned outerDepth = getShared().depth;
    while (true) {
      if (p == end)
        return emitError(SMLoc::getFromPointer(spelling.data()),
                         "unbalanced brackets in the body of '" + spelling + "'");
      char c = *p;
      if (c == '"') {
        for (++p; p != end && *p != '"'; ++p)
          if (*p == '\\' && p + 1 != end)
            ++p;
        if (p == end)
          return emitError(SMLoc::getFromPointer(spelling.data()),
                           "unterminated string in the body of '" + spelling + "'");
        ++p;
        continue;
      }
      if (c == '-' && p + 1 != end && p[1] == '>') {
        p += 2;
        continue;
      }
      char closer = c == '<' ? '>' : c == '(' ? ')' : c == '[' ? ']' : c == '{' ? '}' : 0;
      if (closer) {
        closers.push_back(closer);
        if (outerDepth + closers.size() > kMaxNestingDepth)
          return emitError(SMLoc::getFromPointer(p),
                           "nesting is deeper than " + Twine(kMaxNestingDepth) + " levels");
      } else if (c == '>' || c == ')' || c == ']' || c == '}') {
        if (closers.back() != c)
          return emitError(SMLoc::getFromPointer(p),
                           "unbalanced '" + Twine(c) + "' in the body of '" + spelling + "'");
        closers.pop_back();
        if (closers.empty()) {
          ++p;
          break;
        }
      }
      ++p;
    }
  }
  if (dialectName.empty())
    return emitError("expected a dialect namespace after '" + spelling.take_front() + "'");
  body = StringRef(bodyStart, size_t(p - bodyStart));
  bodyLoc = SMLoc::getFromPointer(bodyStart);
  resetToken(p);
  return success();
}

namespace {
/// Runs a dialect hook over the body of a dialect symbol, with a lexer of its own over the
/// body's text.
template <typename Result, typename Hook>
Result parseWithDialect(Parser &parser, bool isType, Hook &&hook) {
  SMLoc loc = parser.getLoc();
  StringRef dialectName, body;
  SMLoc bodyLoc;
  if (parser.parseDialectSymbolBody(dialectName, body, bodyLoc))
    return {};
  Dialect *dialect = parser.getContext()->getLoadedDialect(dialectName);
  if (!dialect) {
    (void)parser.emitError(loc, "dialect '" + dialectName + "' is not loaded");
    return {};
  }
  Parser::NestingGuard nesting(parser);
  if (nesting.failed())
    return {};

  ParserState bodyState(body, parser.getShared());
  Parser bodyParser(bodyState);
  AsmParser::Impl impl(bodyParser);
  impl.nameLoc = loc;
  impl.fullSymbolSpec = body;
  DialectAsmParser dialectParser(impl);
  Result result = hook(*dialect, dialectParser);
  if (!result || parser.getShared().sawError) {
    if (!parser.getShared().sawError)
      (void)parser.emitError(loc, Twine("failed to parse the body of dialect ") +
                                      (isType ? "type" : "attribute") + " '" + body + "'");
    return {};
  }
  if (!bodyParser.is(Token::eof)) {
    (void)bodyParser.emitError(Twine("unexpected characters after the dialect ") +
                               (isType ? "type" : "attribute"));
    return {};
  }
  return result;
}
} // namespace

Type Parser::parseDialectType() {
  // `!ns.name` without a `<...>` body names the same type wherever it stands in one parse
  // (see "Types by spelling" in TypeParser.cpp), and modules repeat a few of them often.
  StringRef spelling = getSpelling();
  const char *after = spelling.end();
  bool plain = spelling.contains('.') && (after == state.text.end() || *after != '<');
  if (plain)
    if (Type cached = lookupTypeSpelling(spelling))
      return cached;
  Type type = parseWithDialect<Type>(
      *this, /*isType=*/true,
      [](Dialect &dialect, DialectAsmParser &parser) { return dialect.parseType(parser); });
  if (plain)
    cacheTypeSpelling(spelling, type);
  return type;
}

Attribute Parser::parseDialectAttribute(Type type) {
  return parseWithDialect<Attribute>(*this, /*isType=*/false,
                                     [type](Dialect &dialect, DialectAsmParser &parser) {
                                       return dialect.parseAttribute(parser, type);
                                     });
}
