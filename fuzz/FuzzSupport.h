// What the fuzz targets share: a context with every dialect of the project loaded and its
// diagnostics silenced, made fresh for each input so that a crash reproduces from the input
// alone.
//
// Each target is a libFuzzer entry point (`LLVMFuzzerTestOneInput`) in its own file. A target
// stops the process (so libFuzzer records the input) only for what the framework promises
// never to do; anything else bad input may do is a diagnostic and a failure.
#pragma once

#include "norq/IR/NORQContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace norq::fuzz {

/// A context with all dialects loaded, whose diagnostics go nowhere.
class FuzzContext {
public:
  FuzzContext();
  ~FuzzContext();
  NORQContext &get() { return context; }

private:
  NORQContext context;
  std::unique_ptr<ScopedDiagnosticHandler> silence;
};

/// Prints `message` and the IR of `op` (generic form) to standard error and aborts.
[[noreturn]] void reportBrokenPromise(const char *message, Operation *op);

} // namespace norq::fuzz
