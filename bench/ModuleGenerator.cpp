// Builds the text of synthetic modules; see ModuleGenerator.h.
#include "ModuleGenerator.h"

#include "TestDialect.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Func/FuncOps.h"
#include "norq/Dialect/Tensor/TensorOps.h"
#include "norq/IR/NORQContext.h"
#include "shape/ShapeDialect.h"

#include <algorithm>

using namespace norq;
using namespace norq::bench;

namespace {
/// Appends text with as little overhead as possible: the generator writes tens of megabytes.
class TextSink {
public:
  explicit TextSink(std::string &out) : out(out) {}
  TextSink &operator<<(const char *text) {
    out += text;
    return *this;
  }
  TextSink &operator<<(size_t value) {
    char digits[24];
    char *end = digits + sizeof(digits), *p = end;
    do
      *--p = char('0' + value % 10);
    while (value /= 10);
    out.append(p, size_t(end - p));
    return *this;
  }
  /// `%N`, a value of the current function.
  TextSink &value(size_t number) {
    out += '%';
    return *this << number;
  }

private:
  std::string &out;
};

/// Writes one unit of work into the current function and returns the number of operations
/// it holds. `next` numbers the values; `acc` is the running sum the unit extends.
size_t writeUnit(TextSink &s, size_t unit, size_t &next, std::string &acc, bool withShape) {
  const size_t k = unit % 7 + 1; // a handful of distinct constants, as real IR has
  const size_t c = next++, folded = next++, sum = next++, total = next++;
  const size_t extents = next++, erased = next++, same = next++;
  s << "  ";
  s.value(c) << " = \"test.constant\"() {value = " << k << "} : () -> i64\n  ";
  // Folds to a constant: both operands are constant.
  s.value(folded) << " = \"test.add\"(";
  s.value(c) << ", ";
  s.value(c) << ") : (i64, i64) -> i64\n  ";
  s.value(sum) << " = \"test.add\"(%a, ";
  s.value(folded) << ") : (i64, i64) -> i64\n  ";
  s.value(total) << " = \"test.add\"(";
  s.value(sum) << ", " << acc.c_str() << ") : (i64, i64) -> i64\n  ";
  s.value(extents) << " = arith.constant dense<[" << k << ", 3]> : tensor<2xindex>\n  ";
  s.value(erased) << " = tensor.cast ";
  s.value(extents) << " : tensor<2xindex> to tensor<?xindex>\n  ";
  // Folds to its operand: a cast to the same type.
  s.value(same) << " = tensor.cast %t : tensor<?xindex> to tensor<?xindex>\n";
  size_t ops = 8;
  size_t shape = 0, shapeCast = 0, size = 0, witness = 0;
  size_t sizeSum = 0, dynamic = 0, broadcast = 0, rank = 0, broadcastable = 0, all = 0;
  if (withShape) {
    shape = next++, shapeCast = next++, size = next++, witness = next++;
    sizeSum = next++, dynamic = next++, broadcast = next++, rank = next++;
    broadcastable = next++, all = next++;
    s << "  ";
    s.value(shape) << " = shape.const_shape [" << k << ", 3] : tensor<2xindex>\n  ";
    s.value(shapeCast) << " = tensor.cast ";
    s.value(shape) << " : tensor<2xindex> to tensor<?xindex>\n  ";
    s.value(size) << " = shape.const_size " << k << "\n  ";
    s.value(witness) << " = shape.const_witness true\n  ";
    // Folds: both sizes are constant.
    s.value(sizeSum) << " = shape.add ";
    s.value(size) << ", ";
    s.value(size) << " : !shape.size, !shape.size -> !shape.size\n  ";
    s.value(dynamic) << " = shape.shape_of %t : tensor<?xindex> -> tensor<1xindex>\n  ";
    s.value(broadcast) << " = shape.broadcast ";
    s.value(shapeCast) << ", ";
    s.value(dynamic) << " : tensor<?xindex>, tensor<1xindex> -> tensor<?xindex>\n  ";
    // Folds: the rank of a constant shape.
    s.value(rank) << " = shape.rank ";
    s.value(shape) << " : tensor<2xindex> -> index\n  ";
    s.value(broadcastable) << " = shape.cstr_broadcastable ";
    s.value(shape) << ", ";
    s.value(dynamic) << " : tensor<2xindex>, tensor<1xindex>\n  ";
    // Simplifies: the passing witness drops out, and a conjunction of one is that one.
    s.value(all) << " = shape.assuming_all ";
    s.value(witness) << ", ";
    s.value(broadcastable) << "\n";
    ops += 10;
  }
  s << "  \"test.opaque\"(";
  s.value(total) << ", ";
  s.value(erased) << ", ";
  s.value(same);
  if (withShape) {
    for (size_t value : {shapeCast, size, witness, sizeSum, broadcast, rank, all}) {
      s << ", ";
      s.value(value);
    }
  }
  s << ") : (i64, tensor<?xindex>, tensor<?xindex>";
  if (withShape)
    s << ", tensor<?xindex>, !shape.size, !shape.witness, !shape.size, tensor<?xindex>, index, "
         "!shape.witness";
  s << ") -> ()\n";
  acc = "%" + std::to_string(total);
  return ops;
}
} // namespace

bool bench::contextHasShapeDialect(NORQContext &context) {
  for (const char *name : {"shape.const_shape", "shape.const_size", "shape.const_witness",
                           "shape.add", "shape.shape_of", "shape.broadcast", "shape.rank",
                           "shape.cstr_broadcastable", "shape.assuming_all"})
    if (!context.getRegisteredOperation(name))
      return false;
  return true;
}

GeneratedModule bench::generateShapeModule(const GeneratorOptions &options) {
  GeneratedModule result;
  std::string &out = result.text;
  // About 55 bytes per operation; reserving avoids regrowing a buffer of many megabytes.
  out.reserve(options.targetOperations * 64 + 64);
  TextSink s(out);
  s << "module {\n";
  size_t ops = 1;
  const size_t unitOps = options.withShapeDialect ? 18 : 8;
  const size_t unitsPerFunction = std::max<size_t>(1, options.operationsPerFunction / unitOps);
  for (size_t function = 0; ops < options.targetOperations; ++function) {
    s << "func.func @f" << function << "(%a: i64, %t: tensor<?xindex>) -> i64 {\n";
    ops += 2; // the function and its return
    size_t next = 0;
    std::string acc = "%a";
    for (size_t unit = 0; unit < unitsPerFunction && ops < options.targetOperations; ++unit)
      ops += writeUnit(s, unit, next, acc, options.withShapeDialect);
    s << "  func.return " << acc.c_str() << " : i64\n}\n";
  }
  s << "}\n";
  result.numOperations = ops;
  return result;
}

GeneratedModule bench::generateAddChain(size_t count) {
  GeneratedModule result;
  std::string &out = result.text;
  out.reserve(count * 48 + 128);
  TextSink s(out);
  s << "func.func @chain(%x: i64, %y: i64) -> i64 {\n";
  std::string previous = "%x";
  for (size_t i = 0; i < count; ++i) {
    s << "  ";
    s.value(i) << " = \"test.add\"(" << previous.c_str() << ", %y) : (i64, i64) -> i64\n";
    previous = "%" + std::to_string(i);
  }
  s << "  func.return " << previous.c_str() << " : i64\n}\n";
  result.numOperations = count + 3; // the module, the function and the return
  return result;
}

namespace {
/// The body operations of one function of the constants and casts modules.
constexpr size_t kFunctionBody = 100;

/// Writes functions of `kFunctionBody` operations, each from `writeOperation(s, index)`, until
/// the module holds `targetOperations` operations; `index` counts through the module.
template <typename WriteOperation>
GeneratedModule generateFunctions(size_t targetOperations, size_t bytesPerOperation,
                                  const char *signature, WriteOperation writeOperation) {
  GeneratedModule result;
  std::string &out = result.text;
  out.reserve(targetOperations * bytesPerOperation + 64);
  TextSink s(out);
  s << "module {\n";
  size_t ops = 1, index = 0;
  for (size_t function = 0; ops < targetOperations; ++function) {
    s << "func.func @f" << function << signature << " {\n";
    ops += 2; // the function and its return
    for (size_t i = 0; i < kFunctionBody && ops < targetOperations; ++i, ++ops)
      writeOperation(s, i, index++);
    s << "  func.return\n}\n";
  }
  s << "}\n";
  result.numOperations = ops;
  return result;
}
} // namespace

GeneratedModule bench::generateConstantsModule(size_t targetOperations) {
  return generateFunctions(targetOperations, 48, "()", [](TextSink &s, size_t i, size_t index) {
    const size_t k = index / 4;
    s << "  ";
    switch (i % 4) {
    case 0:
      s.value(i) << " = shape.const_size " << k << "\n";
      break;
    case 1:
      s.value(i) << " = shape.const_shape [" << k << ", " << k + 1 << "] : tensor<2xindex>\n";
      break;
    case 2:
      s.value(i) << " = tensor.cast ";
      s.value(i - 1) << " : tensor<2xindex> to tensor<?xindex>\n";
      break;
    default:
      s.value(i) << " = arith.constant " << k << " : index\n";
    }
  });
}

GeneratedModule bench::generateCastsModule(size_t targetOperations) {
  return generateFunctions(targetOperations, 56, "(%t: tensor<?xindex>)",
                           [](TextSink &s, size_t i, size_t) {
                             s << "  ";
                             s.value(i) << " = tensor.cast ";
                             if (i == 0)
                               s << "%t";
                             else
                               s.value(i - 1);
                             s << (i % 2 ? " : tensor<4xindex> to tensor<?xindex>\n"
                                         : " : tensor<?xindex> to tensor<4xindex>\n");
                           });
}

void bench::loadBenchmarkDialects(NORQContext &context) {
  DialectRegistry registry;
  registry.insert<arith::ArithDialect, func::FuncDialect, tensor::TensorDialect,
                  shape::ShapeDialect, test::TestDialect>();
  context.appendDialectRegistry(registry);
  context.loadAllAvailableDialects();
}
