// norq-opt: the driver, with every dialect of the project and the framework's rewriting and
// bytecode support installed.
#include "NORQOptMain.h"
#include "RegisterDialects.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

int main(int argc, char **argv) {
  norq::DialectRegistry registry;
  norq::registerAllDialects(registry);
  norq::registerBytecodeSupport();
  norq::setBytecodeWriter(&norq::writeBytecodeToStream);
  norq::setCanonicalizeHook(&norq::canonicalize);
  return norq::norqOptMain(argc, argv, registry);
}
