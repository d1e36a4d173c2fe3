// norq-bench-module: writes a generated module's text to standard output, for the
// whole-process benchmark (run-norq-opt.sh).
//
//   norq-bench-module constants|casts|shape OPERATIONS
#include "ModuleGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace norq::bench;

// Builds the whole module in memory before writing it, and exits with 2 for bad arguments, 1 for a
// failed write and 0 otherwise.
int main(int argc, char **argv) {
  char *end = nullptr;
  unsigned long long size = argc == 3 ? std::strtoull(argv[2], &end, 10) : 0;
  // `end` stays null unless there are exactly two arguments; a trailing character, as in "10k",
  // leaves `*end` nonzero.
  if (argc != 3 || !end || *end || size == 0) {
    std::fprintf(stderr, "usage: norq-bench-module constants|casts|shape OPERATIONS\n");
    return 2;
  }
  GeneratedModule module;
  if (std::strcmp(argv[1], "constants") == 0) {
    module = generateConstantsModule(size);
  } else if (std::strcmp(argv[1], "casts") == 0) {
    module = generateCastsModule(size);
  } else if (std::strcmp(argv[1], "shape") == 0) {
    GeneratorOptions options;
    // Whole units overshoot the target: 1000 gives 1011 operations.
    options.targetOperations = size;
    options.withShapeDialect = true;
    module = generateShapeModule(options);
  } else {
    std::fprintf(stderr, "norq-bench-module: unknown module '%s'\n", argv[1]);
    return 2;
  }
  // Flushing here brings out errors on bytes still buffered, while the exit status can report
  // them.
  if (std::fwrite(module.text.data(), 1, module.text.size(), stdout) != module.text.size() ||
      std::fflush(stdout) != 0) {
    std::fprintf(stderr, "norq-bench-module: cannot write the module\n");
    return 1;
  }
  // Goes to stderr, so that stdout holds only module text.
  std::fprintf(stderr, "%zu operations\n", module.numOperations);
  return 0;
}
