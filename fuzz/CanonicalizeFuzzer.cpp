// Fuzzes canonicalization: text that parses and verifies is canonicalized, and what comes
// out must still verify and print. Folds and patterns may meet any IR that verifies, so a
// rewrite that crashes or leaves invalid IR behind is a fault of the rewriting.
#include "FuzzSupport.h"

#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  norq::fuzz::FuzzContext context;
  norq::ParserConfig config;
  norq::OwningOpRef<norq::ModuleOp> module = norq::parseSourceString(
      zeth::StringRef(reinterpret_cast<const char *>(data), size), &context.get(), config);
  if (!module)
    return 0;
  norq::Operation *op = module->getOperation();
  // Not converging within the driver's bound is reported, not a fault.
  (void)norq::canonicalize(op);
  if (failed(norq::verify(op)))
    norq::fuzz::reportBrokenPromise("canonicalization produced IR that does not verify", op);
  zeth::raw_null_ostream sink;
  op->print(sink, /*generic=*/false, /*debugInfo=*/false, /*assumeVerified=*/true);
  return 0;
}
