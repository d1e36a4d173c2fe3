// The bytecode norq-opt writes goes to its output file as it is made: the file appears only
// when writing begins, and a run that fails leaves an existing file as it was.
#include "NORQOptMain.h"

#include "norq/Bytecode/BytecodeWriter.h"
#include "norq/Dialect/Arith/ArithOps.h"
#include "norq/Dialect/Func/FuncOps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace norq;

namespace {

class NORQOptTest : public ::testing::Test {
protected:
  NORQOptTest() {
    char pattern[] = "/tmp/norq-opt-test-XXXXXX";
    directory = mkdtemp(pattern);
    registry.insert<arith::ArithDialect, func::FuncDialect>();
    setBytecodeWriter(&writeBytecodeToStream);
  }
  ~NORQOptTest() override {
    std::remove(path("in.norq").c_str());
    std::remove(path("out.bc").c_str());
    ::rmdir(directory.c_str());
  }
  std::string path(const char *name) const { return directory + "/" + name; }
  void writeFile(const std::string &file, const std::string &text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string readFile(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string &file) { return ::access(file.c_str(), F_OK) == 0; }
  /// norq-opt --emit-bytecode IN -o OUT on `text`.
  int emitBytecode(const std::string &text) {
    writeFile(path("in.norq"), text);
    std::string in = path("in.norq"), out = path("out.bc");
    std::string args[] = {"norq-opt", "--emit-bytecode", in, "-o", out};
    char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data()};
    return norqOptMain(5, argv, registry);
  }

  std::string directory;
  DialectRegistry registry;
};

TEST_F(NORQOptTest, BytecodeOutputAppearsOnlyForARunThatSucceeds) {
  const std::string valid = "func.func @f() -> index {\n"
                            "  %c = arith.constant 1 : index\n"
                            "  func.return %c : index\n"
                            "}\n";
  const std::string invalid = "func.func @f() -> index {\n"
                              "  func.return %missing : index\n"
                              "}\n";
  EXPECT_EQ(emitBytecode(invalid), 1);
  EXPECT_FALSE(exists(path("out.bc")));

  EXPECT_EQ(emitBytecode(valid), 0);
  std::string written = readFile(path("out.bc"));
  EXPECT_FALSE(written.empty());

  // A later run that fails leaves the file of the earlier one.
  EXPECT_EQ(emitBytecode(invalid), 1);
  EXPECT_EQ(readFile(path("out.bc")), written);
}

} // namespace
