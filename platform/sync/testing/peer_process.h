// Runs the named-object tests' second process (sync_peer) and reports how it ended.
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace synctest {

// The peer's process id, or -1.
inline pid_t StartPeer(const std::vector<std::string>& arguments) {
  std::vector<std::string> words{QV_SYNC_PEER};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, QV_SYNC_PEER, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The exit code, or 1000 + the signal that ended it.
inline int FinishPeer(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

inline int RunPeer(const std::vector<std::string>& arguments) { return FinishPeer(StartPeer(arguments)); }

}  // namespace synctest
