// Uses the installed shape dialect from outside the project: creates a context, loads the
// dialect, parses a module from a string, verifies and canonicalizes it, and prints it. Exits
// with 1 when a step fails or canonicalization did not fold the sizes into one constant.
#include "norq/IR/NORQContext.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"
#include "shape/ShapeDialect.h"
#include "zeth/raw_ostream.h"

#include <string>

static const char *const kModule = R"(
shape.func @sizes(%arg: !shape.value_shape) -> !shape.size {
  %shape = shape.const_shape [2, 3, 4] : !shape.shape
  %count = shape.num_elements %shape : !shape.shape -> !shape.size
  %rank = shape.rank %shape : !shape.shape -> !shape.size
  %sum = shape.add %count, %rank : !shape.size, !shape.size -> !shape.size
  shape.return %sum : !shape.size
}
)";

int main() {
  norq::NORQContext context;
  context.getOrLoadDialect<norq::shape::ShapeDialect>();

  norq::ParserConfig config;
  config.bufferName = "consumer";
  config.verifyAfterParse = false;
  norq::OwningOpRef<norq::ModuleOp> module = norq::parseSourceString(kModule, &context, config);
  if (!module)
    return 1;
  if (norq::failed(norq::verify(module->getOperation())) ||
      norq::failed(norq::canonicalize(module->getOperation())) ||
      norq::failed(norq::verify(module->getOperation())))
    return 1;

  std::string text;
  {
    zeth::raw_string_ostream os(text);
    module->getOperation()->print(os);
  }
  zeth::outs() << text << "\n";
  // 2 * 3 * 4 elements plus a rank of 3.
  if (text.find("const_size 27") == std::string::npos ||
      text.find("num_elements") != std::string::npos) {
    zeth::errs() << "norq-consumer: canonicalization did not fold the sizes\n";
    return 1;
  }
  return 0;
}
