// The driver behind `norq-opt`: reads text or bytecode, verifies, runs what the options ask,
// verifies again and writes text or bytecode. A tool supplies the dialects it knows through a
// registry; libraries above the framework install the passes the driver cannot reach itself
// (canonicalization, the bytecode writer) through the hooks below, before `norqOptMain` runs.
//
// Exit status: 0 on success; 1 when an error was reported (or, with --verify-diagnostics,
// when the reported diagnostics differ from the expected ones), and for an input of more than
// 2 GiB ("input too large"); 2 for unusable arguments or an input that cannot be read.
#pragma once

#include "norq/IR/NORQContext.h"

namespace norq {
class DialectRegistry;
class Operation;

/// Rewrites the operations nested in a module; fails after reporting why.
using CanonicalizeHook = LogicalResult (*)(Operation *root);
void setCanonicalizeHook(CanonicalizeHook hook);

/// Writes an operation as bytecode; fails after reporting why.
using BytecodeWriterHook = LogicalResult (*)(Operation *op, raw_ostream &os);
void setBytecodeWriter(BytecodeWriterHook writer);

/// Parses `buffer` into a module in `context` and verifies it; the module is discarded.
/// Failures are reported through the context's diagnostics.
LogicalResult parseAndVerifyBuffer(StringRef buffer, NORQContext &context);

/// Runs the driver with the command line `argv`; returns the exit status.
int norqOptMain(int argc, char **argv, DialectRegistry &registry);

} // namespace norq
