// The state shared by the pieces of the textual parser: the lexer and its current token, the
// mapping from buffer positions to locations, the nesting budget and the error latch.
//
// A parse owns one `SharedParserState` (one buffer, one context) and at least one
// `ParserState` (one lexer over that buffer). Dialect type and attribute bodies get a
// `ParserState` of their own over a slice of the same buffer, so that their positions still
// map to the lines of the whole input. Nothing here is thread-safe: one parse, one thread.
#pragma once

#include "AsmParser/Lexer.h"

#include "norq/IR/BuiltinAttributes.h"
#include "norq/IR/Location.h"
#include "norq/IR/OperationSupport.h"

namespace norq {
namespace detail {

/// Turns buffer positions into 1-based line and column numbers. Positions are asked for
/// mostly in increasing order, so the tracker walks from the last answer instead of from the
/// start of the buffer: a whole parse costs time linear in the buffer size.
class LineTracker {
public:
  explicit LineTracker(StringRef buffer)
      : start(buffer.data()), end(buffer.data() + buffer.size()), cursor(buffer.data()),
        cursorLineStart(buffer.data()) {}

  /// REQUIRES: `pointer` lies within the buffer (its end included).
  std::pair<unsigned, unsigned> getLineAndColumn(const char *pointer);

private:
  const char *start, *end;
  const char *cursor;          // the last position answered
  const char *cursorLineStart; // the start of its line
  unsigned cursorLine = 1;
};

/// The deepest nesting of regions, brackets and locations that the parser accepts. Parsing
/// recurses once per level, so the bound also bounds the stack the parser uses.
constexpr unsigned kMaxNestingDepth = 1000;

/// The entries of a cache keyed by spellings in the buffer that were found last, each in a
/// slot chosen from the spelling's length and two of its characters: a module's few recurring
/// spellings are mostly found here, compared but not hashed whole. A slot holds one entry; a
/// spelling that finds another there goes to the cache behind.
template <typename Value> class RecentSpellings {
public:
  struct Entry {
    StringRef spelling;
    Value value{};
  };
  /// REQUIRES: `spelling` is not empty.
  Entry &slotOf(StringRef spelling) {
    size_t size = spelling.size();
    size_t mix = size * 31 + size_t(uint8_t(spelling.back())) * 7 + uint8_t(spelling[size / 2]);
    return entries[mix % kNumEntries];
  }

private:
  static constexpr unsigned kNumEntries = 16;
  Entry entries[kNumEntries];
};

/// What every lexer of one parse shares.
struct SharedParserState {
  SharedParserState(StringRef buffer, NORQContext *context, StringRef bufferName,
                    unsigned startLine)
      : buffer(buffer), context(context), lines(buffer),
        bufferName(
            StringAttr::get(context, bufferName.empty() ? StringRef("<stdin>") : bufferName)),
        startLine(startLine ? startLine : 1) {}

  StringRef buffer;
  NORQContext *context;
  LineTracker lines;
  StringAttr bufferName;
  unsigned startLine;
  /// The current nesting depth (see kMaxNestingDepth).
  unsigned depth = 0;
  /// Set once an error has been emitted during this parse: the parse then fails.
  bool sawError = false;
  /// Set once an error has reached the context's handlers; later ones are dropped, so that a
  /// parse reports one error (with its notes).
  bool reportedError = false;
  /// Generic-form names looked up so far, by spelling: a file names few distinct operations
  /// many times.
  DenseMap<StringRef, OperationName::Impl *> opNameCache;
  /// Types read so far, by their spelling in the buffer, for spellings that mean the same
  /// type wherever they stand (see Parser::lookupTypeSpelling).
  DenseMap<StringRef, Type> typeCache;
  /// The front of `typeCache`.
  RecentSpellings<Type> recentTypes;
};

/// One lexer over (a slice of) the shared buffer, and its current token.
struct ParserState {
  ParserState(StringRef text, SharedParserState &shared)
      : text(text), lex(text), curToken(lex.lexToken()), shared(shared) {}
  ParserState(const ParserState &) = delete;
  ParserState &operator=(const ParserState &) = delete;

  /// What this lexer reads: the whole buffer, or the body of a dialect symbol.
  StringRef text;
  Lexer lex;
  Token curToken;
  SharedParserState &shared;
};

} // namespace detail
} // namespace norq
