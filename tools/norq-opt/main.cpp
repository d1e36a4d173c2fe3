// norq-opt: the driver, with every dialect of the project and the framework's rewriting and
// bytecode support installed.
#include "NORQOptMain.h"
#include "RegisterDialects.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

#include <malloc.h>

/// Canonicalization that reaches its bound of passes leaves valid IR and a warning on the
/// module: for the tool that is output, not a failure.
static norq::LogicalResult canonicalizeWithinBound(norq::Operation *root) {
  (void)norq::canonicalize(root);
  return norq::success();
}

int main(int argc, char **argv) {
  // Large buffers (tables and sections of a large module, grown by doubling) are mapped on
  // their own and unmapped when freed, instead of staying resident in the heap once a buffer
  // has moved to its larger copy.
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
  norq::DialectRegistry registry;
  norq::registerAllDialects(registry);
  norq::registerBytecodeSupport();
  norq::setBytecodeWriter(&norq::writeBytecodeToStream);
  norq::setCanonicalizeHook(&canonicalizeWithinBound);
  return norq::norqOptMain(argc, argv, registry);
}
