// The context of the fuzz targets; see FuzzSupport.h.
#include "FuzzSupport.h"

#include "RegisterDialects.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/IR/Operation.h"

#include <cstdio>
#include <cstdlib>

using namespace norq;
using namespace norq::fuzz;

namespace {
const DialectRegistry &getRegistry() {
  // Built on the first call and never freed, so registration runs once per process while each
  // input still gets its own context.
  static const DialectRegistry *registry = [] {
    auto *r = new DialectRegistry();
    registerAllDialects(*r);
    registerBytecodeSupport();
    return r;
  }();
  return *registry;
}
} // namespace

FuzzContext::FuzzContext() : context(getRegistry()) {
  context.loadAllAvailableDialects();
  // The handler is given the address of `context`; as the later member, it is destroyed before the
  // context.
  silence =
      std::make_unique<ScopedDiagnosticHandler>(&context, [](Diagnostic &) { return success(); });
}

FuzzContext::~FuzzContext() = default;

void fuzz::reportBrokenPromise(const char *message, Operation *op) {
  std::fprintf(stderr, "%s\n", message);
  if (op)
    op->print(zeth::errs(), /*generic=*/true);
  // `abort` runs no destructors or exit handlers, so any buffered IR text must go out first.
  zeth::errs().flush();
  std::abort();
}
