// posix_spawn with three pipes, drained by one poll loop so that a child writing a lot to both
// output streams while we still feed its input can never deadlock against us.
#include "Process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace norq::irtest {
namespace {

/// The pipe ends the parent keeps, closed on every path out.
struct Pipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};

  ~Pipes() {
    for (int *p : {in, out, err})
      for (int i = 0; i < 2; ++i)
        closeFd(p[i]);
  }
  static void closeFd(int &fd) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
  bool open() {
    return ::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 &&
           ::pipe2(err, O_CLOEXEC) == 0;
  }
};

/// Reads what is available on `fd` into `sink`; closes `fd` at end of stream or on error.
void drain(int &fd, std::string &sink) {
  char buffer[65536];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    sink.append(buffer, static_cast<size_t>(n));
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN))
    return;
  Pipes::closeFd(fd);
}

} // namespace

void prepareProcessEnvironment() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0 && devNull != fd) {
      ::dup2(devNull, fd);
      ::close(devNull);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         std::string_view input) {
  ProcessResult result;
  Pipes pipes;
  if (!pipes.open()) {
    result.startError = std::string("cannot create pipes: ") + std::strerror(errno);
    return result;
  }

  std::vector<char *> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipes.in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, pipes.out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipes.err[1], 2);

  // The runner ignores SIGPIPE and an ignored signal survives exec; the child gets the default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int spawnError =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawnError != 0) {
    result.startError = std::string("cannot run ") + program + ": " + std::strerror(spawnError);
    return result;
  }
  result.started = true;
  Pipes::closeFd(pipes.in[0]);
  Pipes::closeFd(pipes.out[1]);
  Pipes::closeFd(pipes.err[1]);
  ::fcntl(pipes.in[1], F_SETFL, O_NONBLOCK);

  size_t written = 0;
  if (input.empty())
    Pipes::closeFd(pipes.in[1]);
  while (pipes.in[1] >= 0 || pipes.out[0] >= 0 || pipes.err[0] >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    if (pipes.in[1] >= 0)
      fds[count++] = {pipes.in[1], POLLOUT, 0};
    if (pipes.out[0] >= 0)
      fds[count++] = {pipes.out[0], POLLIN, 0};
    if (pipes.err[0] >= 0)
      fds[count++] = {pipes.err[0], POLLIN, 0};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0)
        continue;
      if (fds[i].fd == pipes.in[1]) {
        ssize_t n = ::write(pipes.in[1], input.data() + written, input.size() - written);
        if (n > 0)
          written += static_cast<size_t>(n);
        // A child that closed its input early (EPIPE) simply does not get the rest.
        if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
          Pipes::closeFd(pipes.in[1]);
      } else if (fds[i].fd == pipes.out[0]) {
        drain(pipes.out[0], result.out);
      } else {
        drain(pipes.err[0], result.err);
      }
    }
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.startError = std::string("cannot wait for ") + program + ": " + std::strerror(errno);
      result.started = false;
      return result;
    }
  }
  if (WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  } else {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

} // namespace norq::irtest
