// The token scan that the benchmarks use as the floor of parsing cost.
#include "AsmParser/Lexer.h"

#include "norq/Parser/Parser.h"

size_t norq::countTokensForBenchmark(StringRef text) {
  Lexer lexer(text);
  size_t count = 0;
  while (lexer.lexToken().getKind() != Token::eof)
    ++count;
  return count;
}
