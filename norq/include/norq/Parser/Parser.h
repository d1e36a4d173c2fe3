// Reading IR: text (and, once a reader is registered, bytecode, told apart by its magic
// number) into a module.
//
// Every failure is reported through the context's diagnostics at its location and gives a
// null result; nothing half-built is returned. The caller owns the returned module.
#pragma once

#include "norq/IR/BuiltinOps.h"

namespace norq {

struct ParserConfig {
  /// The name that locations carry ("<stdin>" when empty).
  StringRef bufferName;
  /// The line number of the buffer's first line, so that a chunk of a larger file reports
  /// the lines of that file.
  unsigned startLine = 1;
  /// Verify the module after parsing; a module that does not verify is not returned.
  bool verifyAfterParse = true;
};

/// Parses textual IR. A file that is not a single `builtin.module` is wrapped in one.
OwningOpRef<ModuleOp> parseSourceString(StringRef text, NORQContext *context,
                                        const ParserConfig &config = {});

/// Parses text or bytecode, whichever the buffer holds.
OwningOpRef<ModuleOp> parseSourceBuffer(StringRef buffer, NORQContext *context,
                                        const ParserConfig &config = {});

/// The reader of bytecode buffers, installed by the bytecode library; null until then.
using BytecodeReaderFn = OwningOpRef<ModuleOp> (*)(StringRef buffer, NORQContext *context,
                                                   const ParserConfig &config);
void registerBytecodeReader(bool (*isBytecode)(StringRef buffer), BytecodeReaderFn reader);

/// Parses a type or an attribute from its text (as dialect hooks and tests need); null and a
/// diagnostic on failure.
Type parseType(StringRef text, NORQContext *context);
Attribute parseAttribute(StringRef text, NORQContext *context);

/// Splits `text` into tokens with the parser's lexer and counts them, building nothing: the
/// lower bound that the benchmarks measure parsing against. Malformed tokens count as one.
size_t countTokensForBenchmark(StringRef text);

} // namespace norq
