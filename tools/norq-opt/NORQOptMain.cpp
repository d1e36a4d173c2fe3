// The norq-opt driver: options, input and output, input splitting and the matching of
// expected diagnostics.
#include "NORQOptMain.h"

#include "norq/IR/BuiltinOps.h"
#include "norq/IR/Verifier.h"
#include "norq/Parser/Parser.h"
#include "norq/Tools/ExpectedDiagnostics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace norq;

// A process that has written its output may drop its IR and context without taking them
// apart, as the kernel reclaims the memory at once: destroying a module of a million
// operations touches every one of them again. Builds with sanitizers tear everything down, so
// that their leak checks still see what the run left behind.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORQ_OPT_TEAR_DOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer) || __has_feature(leak_sanitizer)
#define NORQ_OPT_TEAR_DOWN 1
#endif
#endif
#ifndef NORQ_OPT_TEAR_DOWN
#define NORQ_OPT_TEAR_DOWN 0
#endif

namespace {

// Both hooks are process-wide and start null. norqOptMain refuses --canonicalize and
// --emit-bytecode with status 2 while the matching hook is null, so runPipeline calls them without
// a test of its own.
CanonicalizeHook canonicalizeHook = nullptr;
BytecodeWriterHook bytecodeWriter = nullptr;

constexpr const char *kUsage =
    "usage: norq-opt [options] [FILE|-]\n"
    "\n"
    "Reads IR (text or bytecode) from FILE or standard input, verifies it and prints it.\n"
    "\n"
    "options:\n"
    "  --canonicalize                 fold and canonicalize every operation\n"
    "  --verify-diagnostics           check the diagnostics against expected-* comments\n"
    "  --split-input-file             treat each part between '// -----' lines on its own\n"
    "  --emit-bytecode                write bytecode instead of text\n"
    "  --print-generic                print every operation in the generic form\n"
    "  --print-debuginfo              print locations\n"
    "  --no-verify                    do not verify (IR that does not verify prints generically;\n"
    "                                 --canonicalize still verifies what it rewrites)\n"
    "  --allow-unregistered-dialect   accept operations of dialects that are not loaded\n"
    "  -o FILE                        write the output to FILE\n"
    "  --help, --version\n";

struct Options {
  bool canonicalize = false;
  bool verifyDiagnostics = false;
  bool splitInputFile = false;
  bool emitBytecode = false;
  bool printGeneric = false;
  bool printDebugInfo = false;
  bool noVerify = false;
  bool allowUnregistered = false;
  // For both paths "-" means the standard stream: readInput maps it to descriptor 0 and
  // writeOutput to the standard output.
  std::string inputPath = "-";
  std::string outputPath = "-";
};

/// The outcome of reading the command line: go on, or stop with a status.
struct ParsedArgs {
  Options options;
  // Empty while the run should go on. It is 0 after --help or --version and 2 when usageError has
  // reported a problem.
  std::optional<int> exitStatus;
};

int usageError(const std::string &message) {
  zeth::errs() << "norq-opt: " << message << "\n"
               << "run 'norq-opt --help' for the options\n";
  return 2;
}

ParsedArgs parseArgs(int argc, char **argv) {
  ParsedArgs result;
  Options &options = result.options;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Long options take one dash or two.
    std::string_view name = arg;
    if (name.size() > 2 && name.substr(0, 2) == "--")
      name.remove_prefix(1);
    if (name == "-canonicalize")
      options.canonicalize = true;
    else if (name == "-verify-diagnostics")
      options.verifyDiagnostics = true;
    else if (name == "-split-input-file")
      options.splitInputFile = true;
    else if (name == "-emit-bytecode")
      options.emitBytecode = true;
    else if (name == "-print-generic")
      options.printGeneric = true;
    else if (name == "-print-debuginfo")
      options.printDebugInfo = true;
    else if (name == "-no-verify")
      options.noVerify = true;
    else if (name == "-allow-unregistered-dialect")
      options.allowUnregistered = true;
    else if (name == "-help" || name == "-h") {
      zeth::outs() << kUsage;
      result.exitStatus = 0;
      return result;
    } else if (name == "-version") {
      zeth::outs() << "norq-opt, the NORQ IR driver, version 0.1\n";
      result.exitStatus = 0;
      return result;
    } else if (arg == "-o" || name.substr(0, 3) == "-o=") {
      if (arg == "-o") {
        if (++i == argc) {
          result.exitStatus = usageError("-o needs a file name");
          return result;
        }
        options.outputPath = argv[i];
      } else {
        options.outputPath = std::string(name.substr(3));
      }
      if (options.outputPath.empty()) {
        result.exitStatus = usageError("-o needs a file name");
        return result;
      }
    } else if (arg == "-" || arg.empty() || arg[0] != '-') {
      if (haveInput) {
        result.exitStatus = usageError("more than one input file");
        return result;
      }
      haveInput = true;
      options.inputPath = std::string(arg);
    } else {
      result.exitStatus = usageError("unknown option '" + std::string(arg) + "'");
      return result;
    }
  }
  if (options.inputPath.empty())
    result.exitStatus = usageError("empty input file name");
  // The parts of a split input are written one after the other, joined by separator lines:
  // as bytecode that would make a file nothing can read.
  else if (options.splitInputFile && options.emitBytecode)
    result.exitStatus = usageError("--split-input-file and --emit-bytecode cannot be combined");
  return result;
}

/// The most bytes an input may hold: positions in it are counted in lines and columns of 32
/// bits, and no IR a tool reads comes near it. An endless input (/dev/zero) stops here too.
constexpr size_t kMaxInputSize = size_t(1) << 31;

/// An input read whole into memory. The bytes go to an anonymous mapping reserved for the
/// largest input, whose pages cost no memory until something is written to them; blocks of
/// zeros are not written, since the pages already hold zeros. So an endless stream of zeros
/// reaches the bound without filling memory. A zero byte always follows the text.
class InputBuffer {
public:
  enum class Status { Read, CannotRead, TooLarge };

  InputBuffer() = default;
  InputBuffer(const InputBuffer &) = delete;
  InputBuffer &operator=(const InputBuffer &) = delete;
  ~InputBuffer() {
    if (data)
      ::munmap(data, kMappingSize);
  }

  /// Reads all of `path` ("-": standard input); `error` says why it could not.
  Status read(const std::string &path, std::string &error) {
    int fd = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return Status::CannotRead;
    }
    Status status = readFrom(fd, error);
    if (fd != 0)
      ::close(fd);
    return status;
  }

  StringRef text() const { return StringRef(static_cast<const char *>(data), size); }

private:
  Status readFrom(int fd, std::string &error) {
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && uint64_t(info.st_size) > kMaxInputSize)
      return Status::TooLarge;
    void *mapping = ::mmap(nullptr, kMappingSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
      error = std::strerror(errno);
      return Status::CannotRead;
    }
    data = static_cast<char *>(mapping);
    constexpr size_t kBlockSize = size_t(1) << 16;
    static const char zeros[kBlockSize] = {};
    std::vector<char> block(kBlockSize);
    for (;;) {
      ssize_t n = ::read(fd, block.data(), kBlockSize);
      if (n == 0)
        return Status::Read;
      if (n < 0) {
        if (errno == EINTR)
          continue;
        error = std::strerror(errno);
        return Status::CannotRead;
      }
      if (size_t(n) > kMaxInputSize - size)
        return Status::TooLarge;
      if (std::memcmp(block.data(), zeros, size_t(n)) != 0)
        std::memcpy(data + size, block.data(), size_t(n));
      size += size_t(n);
    }
  }

  static constexpr size_t kMappingSize = kMaxInputSize + 1;
  char *data = nullptr;
  size_t size = 0;
};

/// Appends to a string through a buffer: printing writes many small pieces, and the output of
/// a run is only written once every part of it has succeeded.
class StringBuffer : public raw_ostream {
public:
  // Keeps a reference, so `target` must outlive the stream.
  explicit StringBuffer(std::string &target) : target(target) {}
  // The flush has to happen in this destructor: once the base destructor runs, a virtual call no
  // longer reaches this write_impl. Until the stream is flushed or destroyed, `target` may lack
  // the latest output.
  ~StringBuffer() override { flush(); }

private:
  void write_impl(const char *data, size_t size) override { target.append(data, size); }
  // Counts the bytes already handed to `target`, not those still in the stream's buffer.
  uint64_t current_pos() const override { return target.size(); }
  size_t preferred_buffer_size() const override { return size_t(1) << 16; }
  std::string &target;
};

/// The output file of a run whose output goes out as it is made: created on the first write,
/// so that a run that fails before writing leaves the file as it was, and removed when the
/// run fails after writing began.
class OutputFile : public raw_ostream {
public:
  explicit OutputFile(const std::string &path) : raw_ostream(/*unbuffered=*/true), path(path) {}
  ~OutputFile() override { flush(); }

  /// Flushes and closes the file (creating it if nothing was written); false after
  /// reporting when it could not be written.
  bool finish() {
    if (failedToOpen || (!file && !open()))
      return false; // reported when it failed
    file->close();
    if (file->has_error()) {
      zeth::errs() << "norq-opt: cannot write '" << path << "'\n";
      return false;
    }
    return true;
  }
  /// Removes what was written of a run that failed (a regular file only: never a device or
  /// a pipe the output was sent to).
  void discard() {
    if (!file)
      return;
    file->close();
    struct stat info;
    if (path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      ::unlink(path.c_str());
  }

private:
  bool open() {
    std::string error;
    file.emplace(StringRef(path), error);
    if (error.empty())
      return true;
    zeth::errs() << "norq-opt: " << error << "\n"; // the message names the file
    failedToOpen = true;
    return false;
  }
  void write_impl(const char *data, size_t size) override {
    position += size;
    if (failedToOpen || (!file && !open()))
      return;
    file->write(data, size);
  }
  uint64_t current_pos() const override { return position; }

  std::string path;
  std::optional<zeth::raw_fd_ostream> file;
  bool failedToOpen = false;
  uint64_t position = 0;
};

/// One input of the run: the whole file, or a part of a split one.
struct Chunk {
  // A view into the buffer that norqOptMain read, which must outlive the chunk.
  StringRef text;
  /// The line of the file on which the chunk starts.
  unsigned startLine = 1;
};

/// The parts between lines that hold only `// -----`.
std::vector<Chunk> splitInput(StringRef buffer) {
  std::vector<Chunk> chunks;
  size_t chunkStart = 0, lineStart = 0;
  unsigned line = 1, chunkLine = 1;
  while (lineStart < buffer.size()) {
    size_t lineEnd = buffer.find('\n', lineStart);
    size_t next = lineEnd == StringRef::npos ? buffer.size() : lineEnd + 1;
    StringRef text = buffer.slice(lineStart, next).trim(" \t\r\n");
    if (text == "// -----") {
      chunks.push_back({buffer.slice(chunkStart, lineStart), chunkLine});
      chunkStart = next;
      chunkLine = line + 1;
    }
    lineStart = next;
    ++line;
  }
  // The rest becomes a chunk even when it is empty. An empty buffer therefore gives one empty
  // chunk, and the result has at least one element.
  chunks.push_back({buffer.substr(chunkStart), chunkLine});
  return chunks;
}

/// Runs the pipeline over the chunks and collects the output text.
class Driver {
public:
  /// With `bytecodeOut`, bytecode goes there and not into the output text.
  Driver(const Options &options, NORQContext &context, StringRef bufferName,
         raw_ostream *bytecodeOut)
      : options(options), context(context), bufferName(bufferName), bytecodeOut(bytecodeOut) {}

  /// Processes one chunk; its output is appended to `output` unless it fails.
  bool processChunk(const Chunk &chunk, std::string &output) {
    return options.verifyDiagnostics ? processWithExpectations(chunk, output)
                                     : processReportingErrors(chunk, output);
  }

  /// Leaves the last module to the end of the process instead of destroying it.
  void dropModuleAtExit() { (void)lastModule.release(); }

private:
  /// Diagnostics print as usual, those at no file location under the input's name (the
  /// engine's default file name); the chunk fails if any was an error.
  bool processReportingErrors(const Chunk &chunk, std::string &output) {
    bool sawError = false;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      sawError = sawError || diag.getSeverity() == DiagnosticSeverity::Error;
      return failure(); // not consumed: the default handling prints it
    });
    size_t start = output.size();
    if (!runPipeline(chunk, output) || sawError) {
      output.resize(start);
      return false;
    }
    return true;
  }

  /// Every diagnostic must have been announced by a comment of the chunk, and every
  /// announced one reported.
  bool processWithExpectations(const Chunk &chunk, std::string &output) {
    ExpectedDiagnostics expected =
        ExpectedDiagnostics::parse(std::string_view(chunk.text), chunk.startLine - 1);
    bool matched = true;
    auto reportAt = [&](unsigned line, const std::string &message) {
      zeth::errs() << bufferName << ":" << line << ": error: " << message << "\n";
      matched = false;
    };
    for (const ExpectedDiagnostics::Mismatch &problem : expected.getParseErrors())
      reportAt(problem.line, problem.message);

    auto matchOne = [&](const Diagnostic &diag) {
      std::optional<FileLineColLoc> file = findFileLineColLoc(diag.getLocation());
      auto severity = ExpectedDiagnostics::Severity(int(diag.getSeverity()));
      if (file && expected.match(severity, file->getLine(), diag.str()))
        return;
      std::string text;
      raw_string_ostream os(text);
      printDiagnosticLocation(os, diag.getLocation(), bufferName);
      os << ": error: unexpected " << getSeverityName(diag.getSeverity()) << ": " << diag.str()
         << "\n";
      zeth::errs() << text;
      matched = false;
    };
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      matchOne(diag);
      for (const auto &note : diag.getNotes())
        matchOne(*note);
      return success();
    });
    size_t start = output.size();
    if (!runPipeline(chunk, output))
      output.resize(start);
    for (const ExpectedDiagnostics::Mismatch &missing : expected.finish())
      reportAt(missing.line, missing.message);
    return matched;
  }

  /// Parse, verify, transform, verify, print, appending to `text`. False when a step failed.
  bool runPipeline(const Chunk &chunk, std::string &text) {
    ParserConfig config;
    config.bufferName = bufferName;
    config.startLine = chunk.startLine;
    config.verifyAfterParse = !options.noVerify;
    OwningOpRef<ModuleOp> module = parseSourceBuffer(chunk.text, &context, config);
    if (!module)
      return false;
    if (options.canonicalize) {
      // Rewriting relies on what verification guarantees: IR read without verification is
      // verified before it is rewritten.
      if (options.noVerify && failed(verify(*module)))
        return false;
      if (failed(canonicalizeHook(*module)))
        return false;
      if (!options.noVerify && failed(verify(*module)))
        return false;
    }
    bool written = true;
    {
      StringBuffer os(text);
      if (options.emitBytecode) {
        written = succeeded(bytecodeWriter(*module, bytecodeOut ? *bytecodeOut : os));
      } else {
        // Without --no-verify the IR has been verified; with it, printing asks the verifier
        // quietly and prints IR that does not verify in the generic form.
        module->getOperation()->print(os, options.printGeneric, options.printDebugInfo,
                                      /*assumeVerified=*/!options.noVerify);
        os << '\n';
      }
    }
    if (!NORQ_OPT_TEAR_DOWN)
      lastModule = std::move(module); // the module of the chunk before goes now

    return written;
  }

  const Options &options;
  NORQContext &context;
  StringRef bufferName;
  raw_ostream *bytecodeOut;
  /// The module of the last chunk, which may stay until the end of the run (see
  /// NORQ_OPT_TEAR_DOWN).
  OwningOpRef<ModuleOp> lastModule;
};

bool writeOutput(const std::string &path, const std::string &text) {
  if (path == "-") {
    zeth::outs() << text;
    zeth::outs().flush();
    return true;
  }
  std::string error;
  zeth::raw_fd_ostream os(StringRef(path), error);
  if (!error.empty()) {
    zeth::errs() << "norq-opt: " << error << "\n"; // the message names the file
    return false;
  }
  os << text;
  // Closing first writes out what is still buffered, so that has_error also covers a failure of
  // those last writes.
  os.close();
  if (os.has_error()) {
    zeth::errs() << "norq-opt: cannot write '" << path << "'\n";
    return false;
  }
  return true;
}

} // namespace

void norq::setCanonicalizeHook(CanonicalizeHook hook) { canonicalizeHook = hook; }
void norq::setBytecodeWriter(BytecodeWriterHook writer) { bytecodeWriter = writer; }

LogicalResult norq::parseAndVerifyBuffer(StringRef buffer, NORQContext &context) {
  ParserConfig config;
  config.verifyAfterParse = true;
  // The reference owns the module and destroys it on return; only the success of parsing and
  // verifying is kept.
  OwningOpRef<ModuleOp> module = parseSourceBuffer(buffer, &context, config);
  return success(bool(module));
}

int norq::norqOptMain(int argc, char **argv, DialectRegistry &registry) {
  ParsedArgs parsed = parseArgs(argc, argv);
  if (parsed.exitStatus)
    return *parsed.exitStatus;
  const Options &options = parsed.options;
  if (options.canonicalize && !canonicalizeHook) {
    zeth::errs() << "norq-opt: --canonicalize is not available yet\n";
    return 2;
  }
  if (options.emitBytecode && !bytecodeWriter) {
    zeth::errs() << "norq-opt: --emit-bytecode is not available yet\n";
    return 2;
  }

  std::string bufferName = options.inputPath == "-" ? "<stdin>" : options.inputPath;
  InputBuffer input;
  std::string error;
  switch (input.read(options.inputPath, error)) {
  case InputBuffer::Status::Read:
    break;
  case InputBuffer::Status::CannotRead:
    zeth::errs() << "norq-opt: cannot read '" << options.inputPath << "': " << error << "\n";
    return 2;
  case InputBuffer::Status::TooLarge:
    zeth::errs() << "norq-opt: input too large: '" << bufferName << "' holds more than "
                 << uint64_t(kMaxInputSize) << " bytes\n";
    return 1;
  }
  StringRef buffer = input.text();

  auto context = std::make_unique<NORQContext>(registry);
  context->loadAllAvailableDialects();
  if (options.allowUnregistered)
    context->allowUnregisteredDialects();
  context->getDiagEngine().setDefaultFileName(bufferName);

  std::vector<Chunk> chunks;
  if (options.splitInputFile)
    chunks = splitInput(buffer);
  else
    chunks.push_back({buffer, 1});

  // The bytecode of a single input goes to the output file as it is written: it is never
  // whole in memory beside the module and the writer's own tables.
  std::optional<OutputFile> bytecodeFile;
  if (options.emitBytecode && !options.verifyDiagnostics && chunks.size() == 1)
    bytecodeFile.emplace(options.outputPath);
  Driver driver(options, *context, bufferName, bytecodeFile ? &*bytecodeFile : nullptr);
  std::string output;
  bool ok = true;
  for (size_t i = 0; i < chunks.size(); ++i) {
    if (i)
      output += "// -----\n";
    ok = driver.processChunk(chunks[i], output) && ok;
  }
  // A run that failed writes nothing; with expected diagnostics the matching decides.
  int status = 1;
  if (bytecodeFile) {
    if (ok && bytecodeFile->finish())
      status = 0;
    else if (!ok)
      bytecodeFile->discard();
  } else if (ok && writeOutput(options.outputPath, output)) {
    status = 0;
  }
  if (!NORQ_OPT_TEAR_DOWN) {
    // Everything is written (writeOutput flushes and closes); what is left goes with the
    // process.
    zeth::outs().flush();
    zeth::errs().flush();
    driver.dropModuleAtExit();
    (void)context.release();
  }
  return status;
}
