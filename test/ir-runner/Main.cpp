// norq-ir-test: runs the RUN lines of one IR test file through norq-opt and checks the results.
//
//   norq-ir-test [--bytecode-roundtrip] NORQ-OPT TEST-FILE
//
// For each RUN line: the chain of invocations must exit with the file's expected status (0 unless
// EXPECT-EXIT says otherwise), and its output must satisfy the check lines of the RUN's prefix
// and its standard error the STDERR lines. A `--verify-diagnostics` run only has to exit 0:
// norq-opt matches the diagnostics itself. Every successful text output is also printed again
// (read back with the same print options) and must come out identical; with
// --bytecode-roundtrip it must also survive a trip through bytecode. There is no reprint for
// bytecode output, blank output or a file that expects a non-zero status, and no bytecode trip
// for --split-input-file, whose chunks are joined by a text marker.
//
// Exit status: 0 when every RUN passes, 1 when one fails or the directives are broken, 2 for
// unusable arguments or an unreadable file.
#include "OutputChecker.h"
#include "Process.h"
#include "TestFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace norq::irtest;

namespace {

struct Options {
  std::string tool;
  std::string testPath;
  bool bytecodeRoundtrip = false;
};

using Steps = std::vector<std::vector<std::string>>;

/// The options that a reprint must keep to read and print the same text.
constexpr std::string_view kPrintOptions[] = {"--print-generic", "--print-debuginfo",
                                              "--split-input-file", "--no-verify",
                                              "--allow-unregistered-dialect"};

bool readFile(const std::string &path, std::string &text, std::string &error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

/// What a chain of invocations produced: the output and status of the last step that ran (the
/// first failing one, if any) and the standard error of all of them.
struct ChainResult {
  ProcessResult last;
  std::string err;
  std::string command;
};

/// Runs `steps` as a chain: the first gets `operand` and `input`, each later one `-` and the
/// previous output.
ChainResult runChain(const std::string &tool, const Steps &steps, const std::string &operand,
                     std::string_view input) {
  ChainResult result;
  std::string carried(input);
  for (size_t i = 0; i < steps.size(); ++i) {
    std::vector<std::string> args = steps[i];
    args.push_back(i == 0 ? operand : "-");
    if (i)
      result.command += " | ";
    result.command += tool;
    for (const std::string &arg : args)
      result.command += " " + arg;
    result.last = runProcess(tool, args, carried);
    result.err += result.last.err;
    if (!result.last.succeeded() || i + 1 == steps.size())
      break;
    carried = std::move(result.last.out);
  }
  return result;
}

std::string describeStatus(const ProcessResult &result) {
  if (!result.started)
    return "could not be run: " + result.startError;
  if (result.termSignal)
    return "was killed by signal " + std::to_string(result.termSignal) + " (" +
           strsignal(result.termSignal) + ")";
  return "exited with status " + std::to_string(result.exitCode);
}

std::string indented(std::string_view title, std::string_view text) {
  if (text.empty())
    return std::string(title) + ": (empty)\n";
  std::string result = std::string(title) + ":\n";
  for (std::string_view line : splitLines(text))
    result += "  " + std::string(line) + "\n";
  return result;
}

/// Prints the output of `result` again with the print options in `kept` (and, for bytecode,
/// through `--emit-bytecode` first) and reports any difference.
std::string checkReprint(const Options &options, const std::string &text,
                         const std::vector<std::string> &kept, bool throughBytecode) {
  Steps steps = {kept};
  std::string name = "printed again";
  if (throughBytecode) {
    std::vector<std::string> emit = {"--emit-bytecode"};
    for (const std::string &arg : kept)
      if (arg == "--no-verify" || arg == "--allow-unregistered-dialect")
        emit.push_back(arg);
    steps.insert(steps.begin(), emit);
    name = "printed again from bytecode";
  }
  ChainResult reprint = runChain(options.tool, steps, "-", text);
  std::string what = throughBytecode ? "bytecode round trip" : "round trip";
  if (!reprint.last.succeeded())
    return what + ": " + reprint.command + " " + describeStatus(reprint.last) + "\n" +
           indented("standard error", reprint.err);
  std::string diff = compareOutputs(text, "RUN output", reprint.last.out, name);
  if (diff.empty())
    return {};
  return what + ": " + reprint.command + " gives different text: " + diff;
}

/// Runs one RUN line; returns an empty string when it passes, else the report.
std::string checkRun(const Options &options, const TestFile &file, const RunLine &run) {
  ChainResult result = runChain(options.tool, run.steps, options.testPath, {});
  std::string report;
  auto fail = [&](std::string text) { return "command: " + result.command + "\n" + text; };

  if (run.verifyDiagnostics) {
    if (result.last.succeeded())
      return {};
    return fail("the diagnostics did not match: " + describeStatus(result.last) + "\n" +
                indented("standard error", result.err));
  }
  if (!result.last.started || result.last.termSignal || result.last.exitCode != file.expectedExit)
    return fail(describeStatus(result.last) + ", expected status " +
                std::to_string(file.expectedExit) + "\n" + indented("standard error", result.err));

  auto checksOf = [&](const std::string &prefix) -> const std::vector<CheckDirective> & {
    static const std::vector<CheckDirective> none;
    auto found = file.checks.find(prefix);
    return found == file.checks.end() ? none : found->second;
  };
  report = matchChecks(checksOf(run.prefix), result.last.out, options.testPath, "standard output");
  if (report.empty())
    report = matchChecks(checksOf("STDERR"), result.err, options.testPath, "standard error");
  if (!report.empty())
    return fail(report);

  // A reprint needs a complete text print to start from.
  const std::vector<std::string> &lastStep = run.steps.back();
  bool emitsBytecode = false;
  std::vector<std::string> kept;
  for (const std::string &arg : lastStep) {
    emitsBytecode = emitsBytecode || arg == "--emit-bytecode";
    for (std::string_view option : kPrintOptions)
      if (arg == option ||
          (arg.size() > option.size() && arg.compare(0, option.size(), option) == 0 &&
           arg[option.size()] == '='))
        kept.push_back(arg);
  }
  bool blank = result.last.out.find_first_not_of(" \t\n") == std::string::npos;
  if (emitsBytecode || file.expectedExit != 0 || blank)
    return {};
  report = checkReprint(options, result.last.out, kept, false);
  // Split outputs are joined by a text marker, which has no meaning inside bytecode.
  bool split = false;
  for (const std::string &arg : kept)
    split = split || arg.rfind("--split-input-file", 0) == 0;
  if (report.empty() && options.bytecodeRoundtrip && !split)
    report = checkReprint(options, result.last.out, kept, true);
  return report.empty() ? report : fail(report);
}

int usage(const char *message) {
  std::fprintf(stderr,
               "norq-ir-test: %s\nusage: norq-ir-test [--bytecode-roundtrip] NORQ-OPT FILE\n",
               message);
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  prepareProcessEnvironment();
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--bytecode-roundtrip")
      options.bytecodeRoundtrip = true;
    else if (arg.size() > 1 && arg[0] == '-')
      return usage(("unknown option '" + std::string(arg) + "'").c_str());
    else
      positional.emplace_back(arg);
  }
  if (positional.size() != 2)
    return usage("expected the path of norq-opt and one test file");
  options.tool = positional[0];
  options.testPath = positional[1];
  if (::access(options.tool.c_str(), X_OK) != 0)
    return usage(("cannot run '" + options.tool + "': " + std::strerror(errno)).c_str());

  std::string text, error;
  if (!readFile(options.testPath, text, error)) {
    std::fprintf(stderr, "norq-ir-test: cannot read '%s': %s\n", options.testPath.c_str(),
                 error.c_str());
    return 2;
  }

  TestFile file;
  std::vector<TestFileError> errors = parseTestFile(text, file);
  for (const TestFileError &problem : errors) {
    std::string where = options.testPath;
    if (problem.line)
      where += ":" + std::to_string(problem.line);
    std::printf("%s: error: %s\n", where.c_str(), problem.message.c_str());
  }
  if (!errors.empty())
    return 1;

  unsigned failures = 0;
  for (const RunLine &run : file.runs) {
    std::string report = checkRun(options, file, run);
    std::printf("%s: RUN at line %u\n", report.empty() ? "PASS" : "FAIL", run.line);
    if (!report.empty()) {
      ++failures;
      std::printf("%s\n", report.c_str());
    }
  }
  std::printf("norq-ir-test: %u of %zu RUN lines failed\n", failures, file.runs.size());
  return failures ? 1 : 0;
}
