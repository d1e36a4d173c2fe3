// Reading bytecode (as `writeBytecodeToStream` writes it) back into IR.
//
// A buffer that cannot be read (truncated, corrupted, of another version, naming operations
// or dialects the context does not accept) gives exactly one diagnostic, naming the section
// and the field where reading stopped, and a null result; nothing half-built is returned and
// nothing is read past the end of the buffer. The top-level operation is returned as it is
// when it is a `builtin.module`, and wrapped in one otherwise. With
// `ParserConfig::verifyAfterParse` the module is verified, as the text parser does.
#pragma once

#include "norq/Parser/Parser.h"

#include <cstddef>
#include <cstdint>

namespace norq {

/// Whether `buffer` starts with the bytecode magic number.
bool isBytecode(StringRef buffer);

OwningOpRef<ModuleOp> readBytecode(StringRef buffer, NORQContext *context,
                                   const ParserConfig &config);

/// Makes `parseSourceBuffer` read bytecode too.
void registerBytecodeSupport();

/// A fuzzing entry point: reads `data` in a fresh context (with unregistered dialects
/// allowed), verifies what it read and discards it. Always returns 0.
int readBytecodeForFuzzing(const uint8_t *data, size_t size);

} // namespace norq
