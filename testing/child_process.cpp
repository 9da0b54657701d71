/*
 * Forks a child that runs a callable with standard output sent into a pipe, reads that pipe to its
 * end and only then reaps the child; a separate helper lowers the capabilities of its caller.
 */
#include "testing/child_process.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace qvtest {

ChildOutcome RunInChild(const std::function<int()>& body) {
  ChildOutcome outcome;
  int printed[2];
  if (pipe(printed) != 0) return outcome;
  // Text still buffered here would be copied by fork and flushed by the child into the pipe as
  // well.
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) {
    close(printed[0]);
    close(printed[1]);
    return outcome;
  }
  if (child == 0) {
    close(printed[0]);
    dup2(printed[1], 1);
    int code = body();
    std::fflush(stdout);
    _exit(code);
  }
  // While the parent kept this end open, read would never report end of file.
  close(printed[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(printed[0], buffer, sizeof buffer)) > 0) outcome.printed.append(buffer, size_t(n));
  close(printed[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.exited = WIFEXITED(status);
  outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
  return outcome;
}

bool DropCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Capability 38, for example, is bit 6 of data[1].
  const unsigned bit = 1u << (capability % 32);
  data[capability / 32].effective &= ~bit;
  data[capability / 32].permitted &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace qvtest
