// The one list of the dialects that norq-opt knows. Each dialect library adds its line here
// (and itself to norq-opt's libraries in CMakeLists.txt beside this file). The builtin dialect
// needs no line: every context loads it.
#include "RegisterDialects.h"

#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Func/FuncOps.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/Dialect/UB/UBOps.h"
#include "norq/IR/NORQContext.h"
#include "shape/ShapeDialect.h"
#ifdef NORQ_OPT_WITH_TEST_DIALECT
#include "TestDialect.h"
#endif

void norq::registerAllDialects(DialectRegistry &registry) {
  // ----- Dialects of the project: one `registry.insert<...>();` line each. -----
  registry.insert<arith::ArithDialect>();
  registry.insert<func::FuncDialect>();
  registry.insert<tensor::TensorDialect>();
  registry.insert<ub::UBDialect>();
  registry.insert<shape::ShapeDialect>();
#ifdef NORQ_OPT_WITH_TEST_DIALECT
  // The framework's own test dialect, for the IR tests of folding and rewriting.
  registry.insert<test::TestDialect>();
#endif
  (void)registry;
}
