// Several threads work on the functions of one module at once, each on its own functions,
// while the context (uniquing, operation names, diagnostics) is shared: verification, and
// folding with canonicalization. The results must be those of one thread doing all the work.
#include "ModuleGenerator.h"

#include "norq/Dialect/Func/FuncOps.h"
#include "norq/IR/BuiltinOps.h"
#include "norq/IR/NORQContext.h"
#include "norq/IR/OperationMemory.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace norq;

namespace {

constexpr unsigned kThreads = 8;

class Threading : public ::testing::Test {
protected:
  Threading() { bench::loadBenchmarkDialects(context); }

  OwningOpRef<ModuleOp> parse(StringRef text) {
    ParserConfig config;
    config.verifyAfterParse = false;
    return parseSourceString(text, &context, config);
  }

  static std::vector<Operation *> functionsOf(ModuleOp module) {
    std::vector<Operation *> functions;
    for (Operation &op : *module.getBody())
      functions.push_back(&op);
    return functions;
  }

  /// Runs `work(i)` for every i below `count`, thread `t` taking t, t + kThreads, ...
  template <typename Work> static void onThreads(size_t count, Work work) {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (size_t i = t; i < count; i += kThreads)
          work(i);
      });
    for (std::thread &thread : threads)
      thread.join();
  }

  static std::string print(ModuleOp module) {
    std::string text;
    raw_string_ostream os(text);
    module.getOperation()->print(os);
    return text;
  }

  /// Text of the generator's module followed by `extra` functions.
  static std::string moduleText(const std::string &extra) {
    bench::GeneratorOptions options;
    options.targetOperations = 4000;
    options.operationsPerFunction = 60;
    options.withShapeDialect = true;
    std::string text = bench::generateShapeModule(options).text;
    // Put the extra functions inside the generated `module { ... }`.
    size_t close = text.rfind('}');
    return text.substr(0, close) + extra + "}\n";
  }

  NORQContext context;
};

/// Functions that verify, and every eighth one broken in one of three ways, so that errors
/// are reported from several threads at once.
std::string brokenFunctions(unsigned count) {
  static const char *const bodies[] = {
      // A result of the wrong type returned.
      "  %0 = \"test.constant\"() {value = 1 : i32} : () -> i32\n  func.return %0 : i32\n",
      // A cast between incompatible tensor types.
      "  %0 = arith.constant dense<[1, 2]> : tensor<2xindex>\n"
      "  %1 = tensor.cast %0 : tensor<2xindex> to tensor<3xindex>\n"
      "  %2 = \"test.constant\"() {value = 0} : () -> i64\n  func.return %2 : i64\n",
      // A constant whose value does not match its result.
      "  %0 = \"test.constant\"() {value = 1 : i32} : () -> i64\n  func.return %0 : i64\n"};
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    text += "func.func @checked" + std::to_string(i) + "() -> i64 {\n";
    if (i % 8 == 0)
      text += bodies[(i / 8) % 3];
    else
      text += "  %0 = \"test.constant\"() {value = " + std::to_string(i) +
              "} : () -> i64\n  func.return %0 : i64\n";
    text += "}\n";
  }
  return text;
}

TEST_F(Threading, VerifiesFunctionsOfOneModuleOnSeveralThreads) {
  constexpr unsigned kChecked = 96;
  OwningOpRef<ModuleOp> module = parse(moduleText(brokenFunctions(kChecked)));
  ASSERT_TRUE(module);
  std::atomic<unsigned> errors{0};
  ScopedDiagnosticHandler count(&context, [&](Diagnostic &diag) {
    if (diag.getSeverity() == DiagnosticSeverity::Error)
      ++errors;
    return success();
  });
  std::vector<Operation *> functions = functionsOf(*module);
  std::vector<char> verified(functions.size(), 0);
  onThreads(functions.size(), [&](size_t i) { verified[i] = succeeded(verify(functions[i])); });

  unsigned broken = 0;
  for (size_t i = 0; i < functions.size(); ++i) {
    StringRef name = cast<func::FuncOp>(functions[i]).getSymName();
    bool expectBroken = false;
    if (name.consume_front("checked")) {
      unsigned number = 0;
      for (char c : name)
        number = number * 10 + unsigned(c - '0');
      expectBroken = number % 8 == 0;
    }
    broken += expectBroken;
    EXPECT_EQ(verified[i], !expectBroken) << "function " << i;
  }
  EXPECT_EQ(errors.load(), broken);
  EXPECT_EQ(broken, kChecked / 8);
}

// Parsing one text on several threads at once asks for the same new locations and types
// concurrently: every thread must get the same handles.
TEST_F(Threading, ParsesOneTextOnSeveralThreadsIntoTheSameHandles) {
  std::string text = moduleText("");
  std::vector<OwningOpRef<ModuleOp>> modules(kThreads);
  onThreads(kThreads, [&](size_t i) { modules[i] = parse(text); });
  auto signature = [](ModuleOp module) {
    std::vector<const void *> handles;
    module->walk([&](Operation *op) {
      handles.push_back(Attribute(op->getLoc()).getAsOpaquePointer());
      for (Type type : op->getResultTypes())
        handles.push_back(type.getAsOpaquePointer());
    });
    return handles;
  };
  ASSERT_TRUE(modules[0]);
  std::vector<const void *> expected = signature(*modules[0]);
  for (unsigned i = 1; i < kThreads; ++i) {
    ASSERT_TRUE(modules[i]);
    EXPECT_EQ(signature(*modules[i]), expected) << "thread " << i;
  }
}

/// Functions whose additions fold to constants, new ones (so that threads insert attributes
/// into the context at once) and shared ones (so that they look up the same ones).
std::string foldableFunctions(unsigned count) {
  std::string text;
  for (unsigned i = 0; i < count; ++i) {
    std::string n = std::to_string(i);
    text += "func.func @folds" + n +
            "(%a: i64) -> (i64, i64) {\n"
            "  %0 = \"test.constant\"() {value = " +
            std::to_string(1000 + i) +
            "} : () -> i64\n"
            "  %1 = \"test.constant\"() {value = 7} : () -> i64\n"
            "  %2 = \"test.add\"(%0, %1) : (i64, i64) -> i64\n"
            "  %3 = \"test.add\"(%2, %1) : (i64, i64) -> i64\n"
            "  %4 = \"test.add\"(%1, %a) : (i64, i64) -> i64\n"
            "  func.return %3, %4 : i64, i64\n}\n";
  }
  return text;
}

TEST_F(Threading, FoldsFunctionsOfOneModuleOnSeveralThreads) {
  std::string text = moduleText(foldableFunctions(200));
  OwningOpRef<ModuleOp> parallel = parse(text), sequential = parse(text);
  ASSERT_TRUE(parallel && sequential);
  std::vector<Operation *> functions = functionsOf(*parallel);
  std::atomic<unsigned> failures{0};
  onThreads(functions.size(), [&](size_t i) {
    if (failed(canonicalize(functions[i])))
      ++failures;
  });
  EXPECT_EQ(failures.load(), 0u);
  for (Operation *function : functionsOf(*sequential))
    ASSERT_TRUE(succeeded(canonicalize(function)));

  EXPECT_TRUE(succeeded(verify(parallel->getOperation())));
  std::string printed = print(*parallel);
  EXPECT_EQ(printed, print(*sequential));
  // The folds happened: 1000 + i + 7 + 7 is returned as a constant.
  EXPECT_NE(printed.find("\"test.constant\"() {value = 1014} : () -> i64"), std::string::npos);
  EXPECT_NE(printed.find("\"test.constant\"() {value = 1213} : () -> i64"), std::string::npos);
}

// Blocks freed on other threads go back to the slabs of the thread that took them, which
// takes them again: memory stays the size of one batch however many rounds run. The blocks
// are written on one thread and checked and freed on another, as a pass on worker threads
// does with operations, and a thread that ends with blocks in use leaves them freeable.
TEST_F(Threading, OperationBlocksFreedOnOtherThreadsAreReused) {
  constexpr size_t kBlocks = 4000, kSize = 96, kRounds = 20;
  std::set<void *> seen;
  for (size_t round = 0; round < kRounds; ++round) {
    std::vector<void *> blocks(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
      blocks[i] = allocateOperationMemory(kSize);
      static_cast<size_t *>(blocks[i])[1] = i + round;
      seen.insert(blocks[i]);
    }
    std::atomic<size_t> corrupted{0};
    onThreads(kBlocks, [&](size_t i) {
      if (static_cast<size_t *>(blocks[i])[1] != i + round)
        ++corrupted;
      freeOperationMemory(blocks[i], kSize);
    });
    EXPECT_EQ(corrupted.load(), 0u);
  }
  if (NORQ_OPERATION_SLABS) {
    EXPECT_LT(seen.size(), 2 * kBlocks);
  }

  // Taken on threads that end before their blocks are freed here; later threads take the
  // ended threads' heaps and the blocks freed into them.
  for (int generation = 0; generation < 3; ++generation) {
    std::vector<void *> blocks(kBlocks);
    onThreads(kBlocks, [&](size_t i) { blocks[i] = allocateOperationMemory(kSize * (1 + i % 3)); });
    for (size_t i = 0; i < kBlocks; ++i)
      freeOperationMemory(blocks[i], kSize * (1 + i % 3));
  }
  releaseCachedOperationMemory();
}

} // namespace
