// opgen: writes the C++ of operation classes and rewrite patterns from `.ops` definition files.
//
//   opgen DEFS.ops --header OUT.h.inc --source OUT.cpp.inc
//       the declarations and the definitions of the operations and rules of one file;
//   opgen --list OUT.h.inc --macro NAME [--include HEADER]... DEFS.ops...
//       a header that includes HEADERs and defines NAME as every operation class of the given
//       files, in alphabetical order.
//
// Exit status 0 on success, 1 on any error (reported on stderr).
#include "Emitters.h"

#include <fstream>
#include <iostream>

namespace {

bool writeFile(const std::string &path, const std::string &text) {
  std::ofstream out(path);
  out << text;
  if (!out) {
    std::cerr << path << ": error: cannot write the file\n";
    return false;
  }
  return true;
}

int usage() {
  std::cerr << "usage: opgen DEFS.ops --header OUT.h.inc --source OUT.cpp.inc\n"
               "       opgen --list OUT --macro NAME [--include HEADER]... DEFS.ops...\n";
  return 1;
}

} // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string header, source, list, macro;
  std::vector<std::string> inputs, includes;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "--header" && hasValue)
      header = args[++i];
    else if (arg == "--source" && hasValue)
      source = args[++i];
    else if (arg == "--list" && hasValue)
      list = args[++i];
    else if (arg == "--macro" && hasValue)
      macro = args[++i];
    else if (arg == "--include" && hasValue)
      includes.push_back(args[++i]);
    else if (!arg.empty() && arg[0] != '-')
      inputs.push_back(arg);
    else
      return usage();
  }

  std::vector<opgen::DefinitionFile> files;
  for (const std::string &input : inputs) {
    std::optional<opgen::DefinitionFile> file = opgen::parseDefinitionFile(input);
    if (!file)
      return 1;
    files.push_back(std::move(*file));
  }

  if (!list.empty()) {
    if (macro.empty() || !header.empty() || !source.empty())
      return usage();
    return writeFile(list, opgen::emitOperationList(files, macro, includes)) ? 0 : 1;
  }
  if (files.size() != 1 || header.empty() || source.empty())
    return usage();
  bool ok = writeFile(header, opgen::emitHeader(files[0]));
  ok = writeFile(source, opgen::emitSource(files[0])) && ok;
  return ok ? 0 : 1;
}
