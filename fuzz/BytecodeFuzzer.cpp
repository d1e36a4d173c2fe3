// Fuzzes the bytecode reader, in a bare context (unknown dialects accepted, so the generic
// paths are reached) and in one with every dialect loaded (so the dialects' property readers
// are). Any input gives a module or a diagnostic, never a crash.
#include "FuzzSupport.h"

#include "norq/Bytecode/BytecodeReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  norq::readBytecodeForFuzzing(data, size);
  norq::fuzz::FuzzContext context;
  norq::ParserConfig config;
  (void)norq::readBytecode(zeth::StringRef(reinterpret_cast<const char *>(data), size),
                           &context.get(), config);
  return 0;
}
