/*
 * Opens device files and keeps a mutex-guarded count of this process's volume locks by disk path.
 * Taking a lock raises the count, releasing one lowers it, and a disk counts as held while its
 * entry exists.
 */
#include "disk_exclusive_open.h"

#include <errno.h>
#include <fcntl.h>

#include <map>
#include <mutex>

#include "qv/winerror.h"

namespace qvp {

namespace {
// Never freed, so a lock released during static destruction at exit still finds a live mutex.
std::mutex& LockMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
std::map<std::string, int>& HeldLocks() {
  static auto* held = new std::map<std::string, int>;
  return *held;
}
}  // namespace

int OpenDeviceFile(const std::string& path, bool write, bool exclusive) {
  const int flags = (write ? O_RDWR : O_RDONLY) | (exclusive ? O_EXCL : 0) | O_CLOEXEC;
  int fd;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) SetLastErrorFromErrno();
  return fd;
}

void NoteVolumeLockTaken(const std::string& diskPath) {
  std::lock_guard<std::mutex> guard(LockMutex());
  ++HeldLocks()[diskPath];
}

void NoteVolumeLockReleased(const std::string& diskPath) {
  std::lock_guard<std::mutex> guard(LockMutex());
  auto found = HeldLocks().find(diskPath);
  // After two locks the first release leaves 1 and the disk still held; the second erases the
  // entry.
  if (found != HeldLocks().end() && --found->second <= 0) HeldLocks().erase(found);
}

bool HoldsVolumeLockOn(const std::string& diskPath) {
  std::lock_guard<std::mutex> guard(LockMutex());
  return HeldLocks().count(diskPath) != 0;
}

}  // namespace qvp
