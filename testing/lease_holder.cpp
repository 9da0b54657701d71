/*
 * Forks a child that takes the lease and reports 'y' or 'n' through a pipe, so the constructor
 * returns once the outcome is known; LetGo later reaps the child and turns its exit code into the
 * result.
 */
#include "lease_holder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

LeaseHolder::LeaseHolder(const std::string& linuxPath, const std::string& lastWords) {
  int ready[2];
  if (pipe(ready) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    // The break arrives as SIGIO; taken by sigtimedwait, it cannot end the holder early.
    sigset_t breakSignal;
    sigemptyset(&breakSignal);
    sigaddset(&breakSignal, SIGIO);
    // Blocked before the lease is taken, so an early break stays pending for sigtimedwait.
    sigprocmask(SIG_BLOCK, &breakSignal, nullptr);
    const int fd = open(linuxPath.c_str(), O_RDWR | O_CLOEXEC);
    const char leased = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    if (write(ready[1], &leased, 1) != 1 || leased != 'y') _exit(2);
    const timespec limit{10, 0};
    if (sigtimedwait(&breakSignal, nullptr, &limit) != SIGIO) _exit(3);
    usleep(200 * 1000);  // an opener that did not wait would be seen by now
    // The opener is held until the unlock below, so it finds the new contents.
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, lastWords.data(), lastWords.size(), 0) != static_cast<ssize_t>(lastWords.size()))
      _exit(4);
    fcntl(fd, F_SETLEASE, F_UNLCK);
    _exit(0);
  }
  close(ready[1]);
  char leased = 0;
  holds_ = child_ > 0 && read(ready[0], &leased, 1) == 1 && leased == 'y';
  close(ready[0]);
}

LeaseHolder::~LeaseHolder() { LetGo(); }

bool LeaseHolder::LetGo() {
  if (child_ <= 0) return false;
  int status = 0;
  const bool ended = waitpid(child_, &status, 0) == child_;
  // A second call, such as the destructor's, then returns false without waiting.
  child_ = -1;
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvtest
