#include "share_modes.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "qv/owned.h"

namespace qvp {
namespace {

// Bytes no file reaches; the data and its readers never meet them.
constexpr off_t kFirstByte = INT64_MAX - 15;
enum Slot : off_t { kReads, kWrites, kRemoves, kDeniesRead, kDeniesWrite, kDeniesRemove, kSlots };

bool HoldSlot(int fd, off_t slot) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kFirstByte + slot;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

void ReleaseSlots(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kFirstByte;
  lock.l_len = kSlots;
  fcntl(fd, F_OFD_SETLK, &lock);
}

// Another open file description holds the slot (the caller's own locks never count).
bool SlotHeldElsewhere(int fd, off_t slot) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kFirstByte + slot;
  lock.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

bool AdmitHandle(int fd, const ShareAccess& access, DWORD shareMode) {
  // A handle without data access (attributes only) neither checks nor is checked, as on Windows.
  if (!access.read && !access.write && !access.remove) return true;
  const bool has[3] = {access.read, access.write, access.remove};
  const bool shares[3] = {(shareMode & FILE_SHARE_READ) != 0, (shareMode & FILE_SHARE_WRITE) != 0,
                          (shareMode & FILE_SHARE_DELETE) != 0};
  // Take first, then look: of two opens that refuse each other, the later look sees the other.
  for (off_t kind = 0; kind < 3; ++kind) {
    if ((has[kind] && !HoldSlot(fd, kReads + kind)) ||
        (!shares[kind] && !HoldSlot(fd, kDeniesRead + kind))) {
      ReleaseSlots(fd);  // cannot hold locks here: only look
      break;
    }
  }
  for (off_t kind = 0; kind < 3; ++kind) {
    if ((has[kind] && SlotHeldElsewhere(fd, kDeniesRead + kind)) ||
        (!shares[kind] && SlotHeldElsewhere(fd, kReads + kind))) {
      ReleaseSlots(fd);
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
  }
  return true;
}

bool AdmitRemoval(const std::string& linuxPath) {
  struct stat st;
  if (lstat(linuxPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const OwnedFd fd(open(linuxPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return true;  // not readable here: nothing to look at
  const bool refused = SlotHeldElsewhere(fd.Get(), kDeniesRemove);
  if (refused) SetLastError(ERROR_SHARING_VIOLATION);
  return !refused;
}

}  // namespace qvp
