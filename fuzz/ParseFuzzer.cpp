// Fuzzes the text parser with verification: any input gives a module or a diagnostic, and
// never a crash, a leak or undefined behaviour.
#include "FuzzSupport.h"

#include "NORQOptMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  norq::fuzz::FuzzContext context;
  (void)norq::parseAndVerifyBuffer(zeth::StringRef(reinterpret_cast<const char *>(data), size),
                                   context.get());
  return 0;
}
