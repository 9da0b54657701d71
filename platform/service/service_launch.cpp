// Starting a service's program detached: a first child starts a new session and forks the service,
// then ends at once, so the service is nobody's child here and leaves no zombie behind. A pipe brings
// back the service's process id, and errno when its program could not be started.
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "service/service_records.h"

extern char** environ;

namespace qvp {

namespace {

// "C:\dir\prog" arg ... or "\"C:\dir with blanks\prog\" arg ...".
std::vector<std::string> SplitImagePath(const std::string& imagePath) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < imagePath.size()) {
    if (imagePath[at] == ' ') {
      ++at;
      continue;
    }
    std::string word;
    if (imagePath[at] == '"') {
      size_t end = imagePath.find('"', at + 1);
      if (end == std::string::npos) end = imagePath.size();
      word = imagePath.substr(at + 1, end - at - 1);
      at = end + 1;
    } else {
      size_t end = imagePath.find(' ', at);
      if (end == std::string::npos) end = imagePath.size();
      word = imagePath.substr(at, end - at);
      at = end;
    }
    words.push_back(word);
  }
  return words;
}

// Only async-signal-safe calls from here on: the starter may have other threads.
[[noreturn]] void RunService(const char* program, char* const* argv, int runFile, int report) {
  fcntl(runFile, F_SETFD, 0);  // the service keeps its run lock for its life
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing > 0) {
    dup2(nothing, 0);
    close(nothing);
  }
  execve(program, argv, environ);
  // Negative, so the starter tells it from the process id, which may reach the pipe after it.
  int error = -errno;
  close(runFile);  // not running: the lock is free again before the starter hears of the failure
  if (write(report, &error, sizeof error) < 0) _exit(127);
  _exit(127);
}

}  // namespace

int LaunchDetached(const std::string& imagePath, const std::vector<std::string>& extraArguments, int runFile) {
  std::vector<std::string> words = SplitImagePath(imagePath);
  if (words.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  std::string program;
  if (!HostPathToLinux(words[0], program)) return 0;
  words.insert(words.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    SetLastErrorFromErrno();
    return 0;
  }
  pid_t first = fork();
  if (first < 0) {
    SetLastErrorFromErrno();
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (first == 0) {
    setsid();
    pid_t service = fork();
    if (service == 0) RunService(program.c_str(), argv.data(), runFile, report[1]);
    int id = service > 0 ? service : 0;
    _exit(write(report[1], &id, sizeof id) == static_cast<ssize_t>(sizeof id) ? 0 : 1);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe ends when the service's program has started (close on exec) or has failed.
  int reportWords[2] = {0, 0};
  size_t got = 0;
  while (got < sizeof reportWords) {
    ssize_t n = read(report[0], reinterpret_cast<char*>(reportWords) + got, sizeof reportWords - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(report[0]);
  // The two writers race: a process id is positive, a failed start's errno comes negated.
  int pid = 0;
  int startError = 0;
  for (size_t i = 0; i < got / sizeof(int); ++i) {
    if (reportWords[i] > 0) pid = reportWords[i];
    if (reportWords[i] < 0) startError = -reportWords[i];
  }
  if (startError != 0) {
    SetLastError(WinErrorFromErrno(startError));
    return 0;
  }
  if (pid == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // no process could be made for the service
    return 0;
  }
  return pid;
}

}  // namespace qvp
