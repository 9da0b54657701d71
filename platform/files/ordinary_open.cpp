#include "qv/fileapi.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace qvp {
namespace {

bool IsOrdinary(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

// A regular file under another process's lease: the non-blocking open started the break and
// answered EWOULDBLOCK. Waits for the holder as any open of a file does, but on the very file looked
// at (an O_PATH descriptor takes no lease and never waits), so that nothing put in its place
// meanwhile is opened in a way that can wait.
int OpenAfterLeaseBreak(const std::string& path, int flags, mode_t mode) {
  const int found = open(path.c_str(), O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
  if (found < 0) return -1;
  struct stat st;
  int fd = -1;
  if (fstat(found, &st) != 0) {
    fd = -1;
  } else if (!IsOrdinary(st.st_mode)) {
    fd = kNotOrdinaryFile;
  } else {
    const std::string self = "/proc/self/fd/" + std::to_string(found);
    const int reopen = (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK)) | O_NOCTTY | O_CLOEXEC;
    do {
      fd = open(self.c_str(), reopen, mode);
    } while (fd < 0 && errno == EINTR);
  }
  const int err = errno;
  close(found);
  errno = err;
  return fd;
}

}  // namespace

QVAPI int OpenOrdinary(const std::string& path, int flags, mode_t mode) {
  struct stat st;
  // An exclusive create never opens what is there; anything else is looked at before it is opened.
  const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if (!exclusive && stat(path.c_str(), &st) == 0 && !IsOrdinary(st.st_mode)) return kNotOrdinaryFile;
  int fd;
  do {
    fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A FIFO put in the name's place meanwhile: opened for writing alone it answers ENXIO.
    const int err = errno;
    if (err == ENXIO && stat(path.c_str(), &st) == 0 && !IsOrdinary(st.st_mode)) return kNotOrdinaryFile;
    if (err == EWOULDBLOCK) return OpenAfterLeaseBreak(path, flags, mode);
    errno = err;
    return -1;
  }
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
  }
  if (!IsOrdinary(st.st_mode)) {
    close(fd);
    return kNotOrdinaryFile;
  }
  // Reads and writes of a regular file wait as they always do.
  if ((flags & O_PATH) == 0) {
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return -1;
    }
  }
  return fd;
}

}  // namespace qvp
