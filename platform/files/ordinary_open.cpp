#include "ordinary_open.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvp {
namespace {

bool IsOrdinary(mode_t mode) { return S_ISREG(mode) || S_ISDIR(mode); }

}  // namespace

int OpenOrdinary(const std::string& path, int flags, mode_t mode) {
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
