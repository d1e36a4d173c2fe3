// norq-difftest: the differential test of canonicalization. Random functions of the shape
// dialect are evaluated on random arguments before and after canonicalization; the results,
// and whether the function fails, must agree, and the canonicalized IR must verify and read
// back. Each function is checked in a child process, so that a crash or a hang of the rewriting
// is reported with the input that caused it instead of ending the run.
//
//   norq-difftest [--seed=N] [--count=N] [--first=N] [--seconds=S] [--valuations=N]
//                 [--timeout=S] [--reduce] [--in-process] [--print]
//                 [FILE...]
//
// The seed and count also come from NORQ_DIFFTEST_SEED and NORQ_DIFFTEST_COUNT; the options win.
// Function i of a seed is the same function on every run, so `--first=i --count=1` repeats one.
// Files given on the command line are checked instead of generated functions. With --reduce a
// failing function is cut down, line by line, to a smaller one that fails the same way.
// Exit status: 0 when every function keeps its meaning, 1 otherwise, 2 for bad arguments.
#include "Evaluator.h"
#include "Generator.h"
#include "RegisterDialects.h"

#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Diagnostics.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Rewrite/GreedyPatternRewriteDriver.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace norq;
using namespace norq::difftest;

namespace {

struct Options {
  uint64_t seed = 16;
  uint64_t first = 0;
  uint64_t count = 3000;
  double seconds = 0; // no time bound
  int valuations = 8;
  bool reduce = false;
  bool inProcess = false;
  /// Print every function checked.
  bool print = false;
  int timeoutSeconds = 20;
  std::vector<std::string> files;
};

/// What checking one function found. The verdicts after `Ok` are faults.
enum class Verdict {
  Ok,
  BadInput,      // the input does not read or verify: a fault of the generator or the file
  NotConverged,  // canonicalization reported that it reached no fixed point
  InvalidResult, // the canonicalized IR does not verify
  NoReadBack,    // the printed canonicalized IR does not read back
  Mismatch,      // the meaning changed
  LostFailure,   // the meaning changed: a failing function no longer fails
  Unsupported,   // the canonicalized IR holds an operation the evaluator does not know
  Crash,         // the check ended by a signal
  Timeout,       // the check did not end in time
};

const char *verdictName(Verdict verdict) {
  switch (verdict) {
  case Verdict::Ok:
    return "ok";
  case Verdict::BadInput:
    return "input does not verify";
  case Verdict::NotConverged:
    return "canonicalization did not converge";
  case Verdict::InvalidResult:
    return "canonicalized IR does not verify";
  case Verdict::NoReadBack:
    return "canonicalized IR does not read back";
  case Verdict::Mismatch:
    return "meaning changed";
  case Verdict::LostFailure:
    return "meaning changed: failure lost";
  case Verdict::Unsupported:
    return "evaluator does not know an operation";
  case Verdict::Crash:
    return "crash";
  case Verdict::Timeout:
    return "timeout";
  }
  return "?";
}

struct Report {
  Verdict verdict = Verdict::Ok;
  /// Valuations compared, and those the original left undecided.
  int compared = 0, undecided = 0;
  std::string message;
};

/// The seed of function `index` of a run: runs of one seed give the same functions.
uint64_t functionSeed(uint64_t seed, uint64_t index) {
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + index + 1;
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  return x ^ (x >> 29);
}

std::string printOp(Operation *op) {
  std::string text;
  raw_string_ostream os(text);
  op->print(os);
  return text;
}

Operation *findFunction(ModuleOp module) {
  for (Operation &op : module->getRegion(0).front())
    if (op.getName().getStringRef() == "func.func")
      return &op;
  return nullptr;
}

/// Checks one function: parse, evaluate, canonicalize, verify, print, read back, evaluate.
Report check(NORQContext &context, const std::string &text, uint64_t valuationSeed,
             int valuations) {
  Report report;
  std::string diagnostics;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    diagnostics += diag.str() + "\n";
    return success();
  });
  auto fail = [&](Verdict verdict, std::string message) {
    report.verdict = verdict;
    report.message = std::move(message) + (diagnostics.empty() ? "" : "\n" + diagnostics);
    return report;
  };

  OwningOpRef<ModuleOp> module = parseSourceString(text, &context);
  if (!module || failed(verify(*module)))
    return fail(Verdict::BadInput, "the input does not verify");
  Operation *func = findFunction(*module);
  if (!func)
    return fail(Verdict::BadInput, "no function");
  Random random(valuationSeed);
  std::vector<std::vector<EvalValue>> arguments;
  std::vector<Outcome> lenient, strict;
  for (int i = 0; i < valuations; ++i) {
    std::vector<EvalValue> args;
    for (BlockArgument arg : func->getRegion(0).front().getArguments())
      args.push_back(randomArgument(arg.getType(), random));
    if (liesAboutTypes(func, args))
      lenient.push_back(Outcome{Outcome::Status::Undecided, {}, {}});
    else
      lenient.push_back(evaluate(func, args, /*absorbPoison=*/true));
    strict.push_back(evaluate(func, args, /*absorbPoison=*/false));
    if (!lenient.back().unsupported.empty())
      return fail(Verdict::BadInput, "the evaluator does not know " + lenient.back().unsupported);
    arguments.push_back(std::move(args));
  }

  if (failed(canonicalize(*module)))
    return fail(Verdict::NotConverged, "");
  if (failed(verify(*module)))
    return fail(Verdict::InvalidResult, printOp(*module));
  std::string printed = printOp(*module);
  diagnostics.clear();
  OwningOpRef<ModuleOp> reread = parseSourceString(printed, &context);
  if (!reread || failed(verify(*reread)))
    return fail(Verdict::NoReadBack, printed);
  Operation *canonical = findFunction(*reread);
  if (!canonical)
    return fail(Verdict::NoReadBack, printed);

  for (int i = 0; i < valuations; ++i) {
    Outcome after = evaluate(canonical, arguments[size_t(i)], /*absorbPoison=*/true);
    Outcome afterStrict = evaluate(canonical, arguments[size_t(i)], /*absorbPoison=*/false);
    if (!afterStrict.unsupported.empty())
      return fail(Verdict::Unsupported, afterStrict.unsupported + " in\n" + printed);
    if (lenient[size_t(i)].status == Outcome::Status::Undecided) {
      ++report.undecided;
      continue;
    }
    ++report.compared;
    std::string why;
    if (!keepsMeaning({lenient[size_t(i)], strict[size_t(i)]}, {after, afterStrict}, why)) {
      std::string args;
      for (size_t a = 0; a < arguments[size_t(i)].size(); ++a)
        args += (a ? ", " : "") + arguments[size_t(i)][a].str();
      bool lost = lenient[size_t(i)].status == Outcome::Status::Fail &&
                  afterStrict.status != Outcome::Status::Fail;
      return fail(lost ? Verdict::LostFailure : Verdict::Mismatch,
                  "arguments (" + args + "): " + why + "\ncanonicalized:\n" + printed);
    }
  }
  return report;
}

/// Runs `check` in a child process, which reports through a pipe; a child that dies or
/// outlives the timeout is a crash or a timeout.
Report checkIsolated(NORQContext &context, const std::string &text, uint64_t valuationSeed,
                     const Options &options) {
  if (options.inProcess)
    return check(context, text, valuationSeed, options.valuations);
  int fds[2];
  if (::pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (pid == 0) {
    ::close(fds[0]);
    Report report = check(context, text, valuationSeed, options.valuations);
    std::string message = std::to_string(int(report.verdict)) + " " +
                          std::to_string(report.compared) + " " + std::to_string(report.undecided) +
                          "\n" + report.message;
    size_t done = 0;
    while (done < message.size()) {
      ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
      if (n <= 0)
        break;
      done += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string received;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool timedOut = false;
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    int ready = ::poll(&pfd, 1, left);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0) {
      timedOut = true;
      break;
    }
    char buffer[4096];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    received.append(buffer, size_t(n));
  }
  ::close(fds[0]);
  if (timedOut)
    ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Report report;
  if (timedOut) {
    report.verdict = Verdict::Timeout;
    report.message = "no answer within " + std::to_string(options.timeoutSeconds) + " s";
    return report;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty()) {
    report.verdict = Verdict::Crash;
    report.message = WIFSIGNALED(status)
                         ? std::string("killed by signal ") + std::to_string(WTERMSIG(status))
                         : "exit status " + std::to_string(WEXITSTATUS(status));
    return report;
  }
  std::istringstream in(received);
  int verdict = 0;
  in >> verdict >> report.compared >> report.undecided;
  report.verdict = Verdict(verdict);
  size_t newline = received.find('\n');
  report.message = newline == std::string::npos ? "" : received.substr(newline + 1);
  return report;
}

/// The lines of `text`.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}
std::string joinLines(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines)
    text += line + "\n";
  return text;
}

/// The line that defines the value of `line` as poison, when the line defines one value whose
/// type ends the line; empty otherwise.
std::string asPoison(const std::string &line) {
  size_t name = line.find('%'), equals = line.find(" = ");
  if (name == std::string::npos || equals == std::string::npos || name > equals ||
      line.find(':', name) < equals || line.back() == '{' ||
      line.find("ub.poison") != std::string::npos)
    return "";
  size_t arrow = line.rfind("-> "), colon = line.rfind(": ");
  size_t start = arrow != std::string::npos   ? arrow + 3
                 : colon != std::string::npos ? colon + 2
                                              : 0;
  std::string type = start ? line.substr(start) : "";
  if (type.empty() || type.find(',') != std::string::npos || type.find('(') != std::string::npos)
    return "";
  return line.substr(0, equals) + " = ub.poison : " + type;
}

/// Cuts `text` down while it still fails with `verdict`: drops single lines and whole
/// regions (from a line that opens one to the line that closes it), and makes single
/// definitions poison, until no such cut keeps the failure.
std::string reduce(NORQContext &context, std::string text, Verdict verdict, uint64_t valuationSeed,
                   Options options) {
  options.valuations = std::max(options.valuations, 64);
  bool progress = true;
  while (progress) {
    progress = false;
    std::vector<std::string> lines = splitLines(text);
    for (size_t i = 1; i + 2 < lines.size(); ++i) {
      size_t end = i;
      if (!lines[i].empty() && lines[i].back() == '{') {
        int depth = 0;
        for (end = i; end < lines.size(); ++end) {
          for (char c : lines[end])
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
          if (depth == 0)
            break;
        }
        if (end >= lines.size() - 1)
          continue;
      }
      std::vector<std::string> candidate(lines.begin(), lines.begin() + long(i));
      candidate.insert(candidate.end(), lines.begin() + long(end) + 1, lines.end());
      std::string shorter = joinLines(candidate);
      if (checkIsolated(context, shorter, valuationSeed, options).verdict == verdict) {
        text = shorter;
        progress = true;
        break;
      }
      std::string poison = asPoison(lines[i]);
      if (poison.empty())
        continue;
      candidate = lines;
      candidate[i] = poison;
      shorter = joinLines(candidate);
      if (checkIsolated(context, shorter, valuationSeed, options).verdict == verdict) {
        text = shorter;
        progress = true;
        break;
      }
    }
  }
  return text;
}

bool parseArgs(int argc, char **argv, Options &options) {
  if (const char *seed = std::getenv("NORQ_DIFFTEST_SEED"))
    options.seed = std::strtoull(seed, nullptr, 0);
  if (const char *count = std::getenv("NORQ_DIFFTEST_COUNT"))
    options.count = std::strtoull(count, nullptr, 0);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char *name) -> const char * {
      size_t n = std::strlen(name);
      return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
    };
    if (const char *v = value("--seed="))
      options.seed = std::strtoull(v, nullptr, 0);
    else if (const char *v = value("--count="))
      options.count = std::strtoull(v, nullptr, 0);
    else if (const char *v = value("--first="))
      options.first = std::strtoull(v, nullptr, 0);
    else if (const char *v = value("--seconds="))
      options.seconds = std::strtod(v, nullptr);
    else if (const char *v = value("--valuations="))
      options.valuations = std::atoi(v);
    else if (const char *v = value("--timeout="))
      options.timeoutSeconds = std::atoi(v);
    else if (arg == "--reduce")
      options.reduce = true;
    else if (arg == "--in-process")
      options.inProcess = true;
    else if (arg == "--print")
      options.print = true;
    else if (!arg.empty() && arg[0] != '-')
      options.files.push_back(arg);
    else {
      std::fprintf(stderr, "norq-difftest: unknown option '%s'\n", arg.c_str());
      return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  Options options;
  if (!parseArgs(argc, argv, options))
    return 2;
  DialectRegistry registry;
  registerAllDialects(registry);
  NORQContext context(registry);
  context.loadAllAvailableDialects();

  std::map<Verdict, int> faults;
  long functions = 0, compared = 0, undecided = 0;
  auto start = std::chrono::steady_clock::now();
  auto record = [&](const std::string &what, const std::string &text, uint64_t valuationSeed,
                    const Report &report) {
    ++functions;
    compared += report.compared;
    undecided += report.undecided;
    if (report.verdict == Verdict::Ok)
      return;
    ++faults[report.verdict];
    std::printf("== %s: %s\n%s\n-- input:\n%s", what.c_str(), verdictName(report.verdict),
                report.message.c_str(), text.c_str());
    if (options.reduce && report.verdict != Verdict::BadInput) {
      std::string reduced = reduce(context, text, report.verdict, valuationSeed, options);
      std::printf("-- reduced:\n%s", reduced.c_str());
    }
    std::fflush(stdout);
  };

  if (!options.files.empty()) {
    for (const std::string &path : options.files) {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      record(path, text.str(), options.seed,
             checkIsolated(context, text.str(), options.seed, options));
    }
  } else {
    for (uint64_t i = options.first; i < options.first + options.count; ++i) {
      double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (options.seconds > 0 && elapsed > options.seconds)
        break;
      Random random(functionSeed(options.seed, i));
      std::string text = generateFunction(random);
      uint64_t valuationSeed = random.next();
      if (options.print)
        std::printf("== seed %llu function %llu\n%s", (unsigned long long)options.seed,
                    (unsigned long long)i, text.c_str());
      record("seed " + std::to_string(options.seed) + " function " + std::to_string(i), text,
             valuationSeed, checkIsolated(context, text, valuationSeed, options));
    }
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  int total = 0;
  for (auto &[verdict, n] : faults)
    total += n;
  std::printf("norq-difftest: seed %llu, %ld functions, %ld valuations compared (%ld undecided), "
              "%d faults, %.1f s\n",
              (unsigned long long)options.seed, functions, compared, undecided, total, elapsed);
  for (auto &[verdict, n] : faults)
    std::printf("  %s: %d\n", verdictName(verdict), n);
  return total ? 1 : 0;
}
