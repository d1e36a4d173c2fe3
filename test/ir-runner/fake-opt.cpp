// A stand-in for norq-opt, built only to test the IR test runner.
//
//   fake-opt [OPTIONS] FILE|-
//
// Echoes its input without the `//` comment lines, as a parser would drop them. It knows three
// markers in the input: a line holding FAIL is echoed too, and then reported on standard error
// (`FILE:LINE: error: <rest of the line>`) with exit status 1; UNSTABLE gains a '+' on every
// print, so a reprint differs; LOSSY-BC lines are lost by --emit-bytecode. `--emit-bytecode`
// writes a "bytecode" (a magic line and the text reversed), which is read back when given as
// input. `--verify-diagnostics` prints nothing and fails only on FAIL. Other options are ignored.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kMagic = "FAKE-BYTECODE\n";

bool readInput(const std::string &path, std::string &text) {
  std::ostringstream buffer;
  if (path == "-") {
    buffer << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in)
      return false;
    buffer << in.rdbuf();
  }
  text = buffer.str();
  return true;
}

} // namespace

int main(int argc, char **argv) {
  bool emitBytecode = false, verifyDiagnostics = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--emit-bytecode")
      emitBytecode = true;
    else if (arg == "--verify-diagnostics")
      verifyDiagnostics = true;
    else if (arg == "-" || arg[0] != '-')
      path = arg;
  }
  std::string input;
  if (path.empty() || !readInput(path, input)) {
    std::fprintf(stderr, "fake-opt: cannot read '%s'\n", path.c_str());
    return 2;
  }
  if (std::string_view(input).substr(0, kMagic.size()) == kMagic) {
    input.erase(0, kMagic.size());
    std::reverse(input.begin(), input.end());
  }

  std::string output, errors;
  std::istringstream lines(input);
  unsigned lineNo = 0;
  for (std::string line; std::getline(lines, line);) {
    ++lineNo;
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, 2, "//") == 0)
      continue;
    if (size_t fail = line.find("FAIL"); fail != std::string::npos)
      errors += path + ":" + std::to_string(lineNo) + ": error:" + line.substr(fail + 4) + "\n";
    if (line.find("UNSTABLE") != std::string::npos)
      line += "+";
    if (emitBytecode && line.find("LOSSY-BC") != std::string::npos)
      continue;
    output += line + "\n";
  }

  if (emitBytecode) {
    std::reverse(output.begin(), output.end());
    output.insert(0, kMagic);
  }
  if (!verifyDiagnostics)
    std::fwrite(output.data(), 1, output.size(), stdout);
  std::fwrite(errors.data(), 1, errors.size(), stderr);
  return errors.empty() ? 0 : 1;
}
