// Synthetic modules of shape computations, of any size, for the benchmarks and the
// threading tests.
//
// The text is built directly (not through the printer), so that generating a module of a
// million operations costs a fraction of parsing it, and so that the parser, the printer and
// the bytecode paths all start from the same bytes. Each function repeats one unit of
// operations: test-dialect constants and additions (a share of them fold), `tensor.cast`s of
// `arith.constant` extent tensors (the same-type ones fold), and, when the context has them,
// operations of the shape dialect, a third of which fold or simplify away; a `test.opaque`
// sink keeps most results live, so
// canonicalization has real but bounded work. The generated text verifies.
#pragma once

#include "norq/Support/ZETH.h"

#include <cstddef>
#include <string>

namespace norq {
class NORQContext;

namespace bench {

struct GeneratedModule {
  std::string text;
  /// Operations in the module, the module itself, the functions and their terminators
  /// included.
  size_t numOperations = 0;
};

struct GeneratorOptions {
  /// The size to reach: generation stops at the first unit boundary at or past it.
  size_t targetOperations = 1000;
  /// Operations per function, roughly: large modules are many functions, not one huge
  /// block.
  size_t operationsPerFunction = 120;
  /// Use operations of the shape dialect as well: its constants, a size addition, a shape of
  /// a value, a broadcast, a rank, a broadcastability constraint and a witness conjunction.
  bool withShapeDialect = false;
};

/// Whether `context` knows the shape dialect's operations that the generator uses.
bool contextHasShapeDialect(NORQContext &context);

/// A module of shape computations, as described above.
GeneratedModule generateShapeModule(const GeneratorOptions &options);

/// One function whose body is a chain of `count` "test.add" operations, each of two operands
/// and one result: the shape the memory target is stated for. Besides the additions the
/// module holds the function, two block arguments and the terminator.
GeneratedModule generateAddChain(size_t count);

/// A module of constants as shape computations make them: functions of 100 operations, a
/// quarter each "shape.const_size k", "shape.const_shape [k, k+1]", a "tensor.cast" of that
/// shape to tensor<?xindex> and "arith.constant k : index", with k counting up through the
/// module, so that every constant has a value of its own.
GeneratedModule generateConstantsModule(size_t targetOperations);

/// A module of "tensor.cast"s without attributes, in functions of 100 casts, each cast of the
/// one before it (tensor<?xindex> and tensor<4xindex> alternating).
GeneratedModule generateCastsModule(size_t targetOperations);

/// Loads the dialects a generated module uses into `context`.
void loadBenchmarkDialects(NORQContext &context);

} // namespace bench
} // namespace norq
