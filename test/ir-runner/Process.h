// Runs one program to completion with a given standard input, capturing its standard output and
// standard error. No shell is involved: the arguments reach the program exactly as given.
//
// Used by the IR test runner to drive the tool under test. Not thread-safe with respect to other
// code that changes the process's signal dispositions or file descriptors while a run is going on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norq::irtest {

struct ProcessResult {
  /// False when the program could not be started; `startError` then says why.
  bool started = false;
  std::string startError;
  /// The exit status when the program exited normally.
  int exitCode = -1;
  /// The signal that ended the program, or 0 when it exited normally.
  int termSignal = 0;
  std::string out;
  std::string err;

  bool succeeded() const { return started && termSignal == 0 && exitCode == 0; }
};

/// Starts `program` (a path, not looked up in PATH) with `args` (not including argv[0]), writes
/// `input` to its standard input, then closes it, and waits for it to end.
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         std::string_view input);

/// Makes sure descriptors 0, 1 and 2 are open (on /dev/null if they were closed), so that pipes
/// created later never land on them, and ignores SIGPIPE so that a child that stops reading its
/// input is reported instead of ending the runner.
void prepareProcessEnvironment();

} // namespace norq::irtest
