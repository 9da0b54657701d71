// Runs part of a test in a forked child process: for limits and capabilities that must not touch
// the test process itself. Call only while the test process runs a single thread.
#pragma once
#include <functional>
#include <string>

namespace qvtest {

struct ChildOutcome {
  bool exited = false;  // false when the child died of a signal
  int exitCode = -1;
  std::string printed;  // what the child wrote to standard output
};

// body's return value becomes the child's exit code.
ChildOutcome RunInChild(const std::function<int()>& body);

// Takes a Linux capability (CAP_SYS_ADMIN, ...) out of this process's effective and permitted sets;
// false when that is refused.
bool DropCapability(int capability);

}  // namespace qvtest
