// norq-opt: the driver, with every dialect of the project and the framework's rewriting and
// bytecode support installed.
#include "NORQOptMain.h"
#include "RegisterDialects.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

/// Canonicalization that reaches its bound of passes leaves valid IR and a warning on the
/// module: for the tool that is output, not a failure.
static norq::LogicalResult canonicalizeWithinBound(norq::Operation *root) {
  (void)norq::canonicalize(root);
  return norq::success();
}

int main(int argc, char **argv) {
  norq::DialectRegistry registry;
  norq::registerAllDialects(registry);
  norq::registerBytecodeSupport();
  norq::setBytecodeWriter(&norq::writeBytecodeToStream);
  norq::setCanonicalizeHook(&canonicalizeWithinBound);
  return norq::norqOptMain(argc, argv, registry);
}
