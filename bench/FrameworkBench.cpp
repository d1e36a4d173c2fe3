// Benchmarks of the framework's phases on generated modules of 10^3 to 10^6 operations:
// token scan (the floor), parsing with verification, printing, verification alone,
// canonicalization, bytecode writing and reading, and the heap a parsed module keeps.
//
// The sizes run one after another, each with all its phases (see registerBenchmarks), and
// each phase runs once untimed before it is measured, so that the measured runs find the heap
// as a program that does the work repeatedly has it. Each phase reports its time per
// operation ("time/op"), the text it covers per second and the growth of the resident set at
// its peak per operation ("peak_B/op"). After the runs the program checks the targets, each a
// ratio of figures measured in this run: of one phase at two sizes, the fastest run of each
// (over repetitions and rounds, see registerBenchmarks); of two phases at one size, the times
// of runs that alternate (see PairedTimer). It prints them with "ok" or "MISSED"; the exit
// status is 1 when a target that was measured was missed.
#include "MemoryMeter.h"
#include "ModuleGenerator.h"

#include "norq/Bytecode/BytecodeReader.h"
#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/IR/NORQContext.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <string_view>

using namespace norq;
using namespace norq::bench;

namespace {
NORQContext &getContext() {
  static NORQContext *context = [] {
    auto *ctx = new NORQContext();
    loadBenchmarkDialects(*ctx);
    registerBytecodeSupport();
    return ctx;
  }();
  return *context;
}

/// One generated module per size, with its bytecode, made once and shared by the phases.
struct Input {
  GeneratedModule module;
  std::string bytecode;
};

const Input &getInput(size_t operations) {
  static std::map<size_t, std::unique_ptr<Input>> inputs;
  std::unique_ptr<Input> &slot = inputs[operations];
  if (!slot) {
    slot = std::make_unique<Input>();
    GeneratorOptions options;
    options.targetOperations = operations;
    options.withShapeDialect = contextHasShapeDialect(getContext());
    slot->module = generateShapeModule(options);
    ParserConfig config;
    config.verifyAfterParse = false;
    OwningOpRef<ModuleOp> module = parseSourceString(slot->module.text, &getContext(), config);
    raw_string_ostream os(slot->bytecode);
    if (!module || failed(writeBytecodeToStream(module->getOperation(), os)))
      std::fprintf(stderr, "the generated module of %zu operations does not parse\n", operations);
  }
  return *slot;
}

OwningOpRef<ModuleOp> parse(StringRef text, bool verify) {
  ParserConfig config;
  config.verifyAfterParse = verify;
  return parseSourceString(text, &getContext(), config);
}

/// Runs `phase` once outside the timed loop and reports its peak resident growth per
/// operation, with the time and throughput counters every phase has.
template <typename Phase>
void setCounters(benchmark::State &state, const Input &input, Phase phase) {
  ResidentPeak peak;
  peak.start();
  (void)phase();
  double ops = double(input.module.numOperations);
  state.counters["ops"] = ops;
  state.counters["peak_B/op"] = double(peak.growth()) / ops;
  state.counters["time/op"] = benchmark::Counter(
      ops, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.module.text.size()));
}

/// The calling thread's CPU time in seconds.
double threadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// Runs `baseline` once, untimed, after each timed run of a phase and records the CPU time of
/// both: a target that compares two phases takes the ratio of these sums, so that both sides
/// come from the same moments. This machine's speed swings by up to two times within seconds,
/// which a ratio of phases measured a minute apart would show as a missed target.
class PairedTimer {
public:
  template <typename Phase> auto timePhase(Phase phase) {
    double start = threadSeconds();
    auto result = phase();
    phaseSeconds += threadSeconds() - start;
    return result;
  }
  template <typename Baseline> void timeBaseline(Baseline baseline) {
    double start = threadSeconds();
    baseline();
    baselineSeconds += threadSeconds() - start;
  }
  void report(benchmark::State &state) const {
    state.counters["paired_phase_s"] = phaseSeconds;
    state.counters["paired_baseline_s"] = baselineSeconds;
  }

private:
  double phaseSeconds = 0, baselineSeconds = 0;
};

void BM_TokenScan(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  (void)countTokensForBenchmark(input.module.text); // warm-up
  for (auto _ : state)
    benchmark::DoNotOptimize(countTokensForBenchmark(input.module.text));
  setCounters(state, input,
              [&] { benchmark::DoNotOptimize(countTokensForBenchmark(input.module.text)); });
}

void BM_ParseVerify(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  (void)parse(input.module.text, true); // warm-up
  PairedTimer paired;
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module = paired.timePhase([&] { return parse(input.module.text, true); });
    if (!module)
      return state.SkipWithError("parse failed");
    state.PauseTiming();
    module = nullptr;
    paired.timeBaseline(
        [&] { benchmark::DoNotOptimize(countTokensForBenchmark(input.module.text)); });
    state.ResumeTiming();
  }
  setCounters(state, input, [&] { OwningOpRef<ModuleOp> module = parse(input.module.text, true); });
  paired.report(state);
}

void BM_Print(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  OwningOpRef<ModuleOp> module = parse(input.module.text, false);
  std::string out;
  out.reserve(input.module.text.size() * 2);
  auto print = [&] {
    out.clear();
    raw_string_ostream os(out);
    // The module was verified when it was parsed.
    module->getOperation()->print(os, /*generic=*/false, /*debugInfo=*/false,
                                  /*assumeVerified=*/true);
  };
  print(); // warm-up
  for (auto _ : state) {
    print();
    benchmark::DoNotOptimize(out.data());
  }
  setCounters(state, input, print);
}

void BM_Verify(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  OwningOpRef<ModuleOp> module = parse(input.module.text, false);
  (void)verify(module->getOperation()); // warm-up
  for (auto _ : state)
    if (failed(verify(module->getOperation())))
      return state.SkipWithError("verification failed");
  setCounters(state, input, [&] { (void)verify(module->getOperation()); });
}

void BM_Canonicalize(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  (void)canonicalize(parse(input.module.text, false)->getOperation()); // warm-up
  for (auto _ : state) {
    state.PauseTiming();
    OwningOpRef<ModuleOp> module = parse(input.module.text, false);
    state.ResumeTiming();
    if (failed(canonicalize(module->getOperation())))
      return state.SkipWithError("canonicalization did not converge");
    state.PauseTiming();
    module = nullptr;
    state.ResumeTiming();
  }
  OwningOpRef<ModuleOp> module = parse(input.module.text, false);
  setCounters(state, input, [&] { (void)canonicalize(module->getOperation()); });
}

void BM_BytecodeWrite(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  OwningOpRef<ModuleOp> module = parse(input.module.text, false);
  std::string out;
  out.reserve(input.bytecode.size() * 2);
  auto write = [&] {
    out.clear();
    raw_string_ostream os(out);
    return writeBytecodeToStream(module->getOperation(), os);
  };
  (void)write(); // warm-up
  for (auto _ : state)
    if (failed(write()))
      return state.SkipWithError("bytecode writing failed");
  setCounters(state, input, write);
  state.counters["bytecode_B/op"] = double(out.size()) / double(input.module.numOperations);
}

void BM_BytecodeRead(benchmark::State &state) {
  const Input &input = getInput(size_t(state.range(0)));
  ParserConfig config; // verifies, as the text parse it is compared with does
  (void)readBytecode(input.bytecode, &getContext(), config); // warm-up
  PairedTimer paired;
  for (auto _ : state) {
    OwningOpRef<ModuleOp> module =
        paired.timePhase([&] { return readBytecode(input.bytecode, &getContext(), config); });
    if (!module)
      return state.SkipWithError("bytecode reading failed");
    state.PauseTiming();
    module = nullptr;
    paired.timeBaseline([&] { OwningOpRef<ModuleOp> text = parse(input.module.text, true); });
    state.ResumeTiming();
  }
  setCounters(state, input, [&] {
    OwningOpRef<ModuleOp> module = readBytecode(input.bytecode, &getContext(), config);
  });
  paired.report(state);
}

/// The heap a parsed module keeps, per operation, for a chain of additions (two operands,
/// one result each). The text is allocated before the measurement and is not counted.
void BM_ModuleMemory(benchmark::State &state) {
  size_t count = size_t(state.range(0));
  GeneratedModule chain = generateAddChain(count);
  (void)parse(chain.text, true); // warm the context's uniquing tables
  double kept = 0;
  for (auto _ : state) {
    size_t before = liveHeapBytes();
    OwningOpRef<ModuleOp> module = parse(chain.text, true);
    if (!module)
      return state.SkipWithError("parse failed");
    kept = double(liveHeapBytes() - before);
    state.PauseTiming();
    module = nullptr;
    state.ResumeTiming();
  }
  state.counters["heap_B/op"] = kept / double(count);
  state.counters["text_B/op"] = double(chain.text.size()) / double(count);
}

constexpr int64_t kSizes[] = {1000, 10000, 100000, 1000000};

/// Size by size, every phase of one size before the next size is generated: in the first
/// round, while a size is measured, no larger module has been made and freed yet, so each size
/// meets the heap as the smaller ones left it. Further rounds run the whole sequence again:
/// the speed of a shared machine swings over seconds, and sampling each phase at moments
/// a minute apart lets its fastest run escape a slow spell that a run of repetitions in a row
/// would sit in. The names stay "BM_<phase>/<size>" in every round.
void registerBenchmarks(int rounds) {
  using Phase = void (*)(benchmark::State &);
  const std::pair<const char *, Phase> phases[] = {{"BM_TokenScan", BM_TokenScan},
                                                   {"BM_ParseVerify", BM_ParseVerify},
                                                   {"BM_Print", BM_Print},
                                                   {"BM_Verify", BM_Verify},
                                                   {"BM_Canonicalize", BM_Canonicalize},
                                                   {"BM_BytecodeWrite", BM_BytecodeWrite},
                                                   {"BM_BytecodeRead", BM_BytecodeRead}};
  for (int round = 0; round < rounds; ++round)
    for (int64_t size : kSizes)
      for (const auto &[name, phase] : phases)
        benchmark::RegisterBenchmark(name, phase)->Arg(size)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ModuleMemory", BM_ModuleMemory)
      ->Arg(100000)
      ->Arg(1000000)
      ->Unit(benchmark::kMillisecond);
}

/// Takes "--rounds=N" (default 1) out of the arguments; 0 when it is malformed.
int takeRounds(int &argc, char **argv) {
  int rounds = 1;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 9) != "--rounds=") {
      argv[kept++] = argv[i];
      continue;
    }
    char *end = nullptr;
    long value = std::strtol(argv[i] + 9, &end, 10);
    rounds = (end && *end == 0 && value >= 1 && value <= 100) ? int(value) : 0;
  }
  argc = kept;
  return rounds;
}

/// Keeps each run's figures for the target checks, and shows the runs as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration)
        continue;
      // CPU time: the ratios should not move with what else the machine is running. Of
      // repeated runs (--benchmark_repetitions), the fastest counts: the one that the rest of
      // the machine disturbed least.
      double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      auto ops = run.counters.find("ops");
      double perOp = ops != run.counters.end() ? seconds / ops->second.value : seconds;
      auto [it, first] = figures.try_emplace(run.benchmark_name());
      Figures &f = it->second;
      // The paired times add up over all runs (see PairedTimer).
      auto phase = run.counters.find("paired_phase_s");
      auto baseline = run.counters.find("paired_baseline_s");
      if (phase != run.counters.end() && baseline != run.counters.end()) {
        f.pairedPhaseSeconds += phase->second.value;
        f.pairedBaselineSeconds += baseline->second.value;
      }
      if (!first && f.secondsPerOp <= perOp)
        continue;
      f.secondsPerOp = perOp;
      for (const auto &[name, counter] : run.counters)
        f.counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Figures {
    double secondsPerOp = 0;
    double pairedPhaseSeconds = 0, pairedBaselineSeconds = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Figures> figures;
};

const RecordingReporter::Figures *find(const RecordingReporter &r, const std::string &name) {
  auto it = r.figures.find(name);
  return it == r.figures.end() ? nullptr : &it->second;
}

/// Prints each target and whether it holds; returns false when one was measured and missed.
bool checkTargets(const RecordingReporter &r) {
  bool allMet = true;
  auto report = [&](const std::string &what, double value, double limit) {
    bool met = value <= limit;
    allMet &= met;
    std::printf("  %-58s %8.2f  (limit %5.2f)  %s\n", what.c_str(), value, limit,
                met ? "ok" : "MISSED");
  };
  std::printf("\nTargets (ratios of figures from this run):\n");
  const char *phases[] = {"TokenScan",    "ParseVerify",   "Print",       "Verify",
                          "Canonicalize", "BytecodeWrite", "BytecodeRead"};
  for (const char *phase : phases) {
    std::string base = std::string("BM_") + phase + "/";
    const auto *small = find(r, base + "10000"), *large = find(r, base + "1000000");
    if (small && large)
      report(std::string(phase) + ": time/op at 10^6 / at 10^4",
             large->secondsPerOp / small->secondsPerOp, 1.5);
  }
  for (int64_t size : kSizes) {
    std::string n = std::to_string(size);
    auto paired = [](const RecordingReporter::Figures *f) {
      return f && f->pairedBaselineSeconds > 0 ? f->pairedPhaseSeconds / f->pairedBaselineSeconds
                                               : -1;
    };
    if (double ratio = paired(find(r, "BM_ParseVerify/" + n)); ratio >= 0)
      report("parse+verify / token scan at " + n, ratio, 4);
    if (double ratio = paired(find(r, "BM_BytecodeRead/" + n)); ratio >= 0)
      report("bytecode read / parse+verify at " + n, ratio, 0.5);
  }
  for (const char *n : {"100000", "1000000"})
    if (const auto *memory = find(r, std::string("BM_ModuleMemory/") + n))
      report(std::string("heap bytes per add operation, module of ") + n,
             memory->counters.at("heap_B/op"), 200);
  return allMet;
}
} // namespace

int main(int argc, char **argv) {
  int rounds = takeRounds(argc, argv);
  if (rounds == 0) {
    std::fprintf(stderr, "--rounds takes a number from 1 to 100\n");
    return 2;
  }
  registerBenchmarks(rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 2;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return checkTargets(reporter) ? 0 : 1;
}
