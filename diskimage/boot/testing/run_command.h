// Runs outside checkers (sfdisk, mkfs.fat, mtools, qemu) from tests and collects their output.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qvboottest {

struct CommandResult {
  int ExitCode = -1;
  std::string Output;  // standard output and standard error together
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.Output.append(chunk, got);
  const int status = pclose(pipe);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + name).ExitCode == 0;
}

}  // namespace qvboottest
