// Compiler-specific annotations, in one place.
#pragma once

/// For thread-local variables read on hot paths of the shared libraries. The default model
/// for a shared library finds the variable through a call into the dynamic loader on every
/// access; initial-exec reads it at a fixed offset from the thread pointer. That needs the
/// library loaded with the program (or early enough to fit the loader's reserve of static
/// thread-local space), which holds for these libraries.
#if defined(__GNUC__) || defined(__clang__)
#define ZETH_INITIAL_EXEC_TLS __attribute__((tls_model("initial-exec")))
#else
#define ZETH_INITIAL_EXEC_TLS
#endif
