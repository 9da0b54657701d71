/*
 * Checks the errno table and the per-thread storage of the last error. The first test sends each
 * case through both the plain mapping and the version that reads errno and stores the result. The
 * second lets another thread read and set its own error, then checks that neither thread saw the
 * other's value.
 */
#include <errno.h>

#include <thread>

#include <gtest/gtest.h>

#include "qv/winerror.h"

namespace {

struct ErrnoCase {
  int err;
  DWORD code;
};

TEST(LastError, ErrnoMapsToTheCodeAWindowsProgramSees) {
  const ErrnoCase cases[] = {
      {0, ERROR_SUCCESS},           {ENOENT, ERROR_FILE_NOT_FOUND},    {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED}, {EPERM, ERROR_ACCESS_DENIED},     {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EROFS, ERROR_WRITE_PROTECT}, {EIO, ERROR_GEN_FAILURE},          {EBUSY, ERROR_SHARING_VIOLATION},
      {EEXIST, ERROR_FILE_EXISTS},  {EINVAL, ERROR_INVALID_PARAMETER}, {ENOSPC, ERROR_DISK_FULL},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {EBADF, ERROR_INVALID_HANDLE},
      {EISDIR, ERROR_ACCESS_DENIED}, {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOTTY, ERROR_INVALID_FUNCTION}, {ENOMEDIUM, ERROR_NOT_READY}, {ETIMEDOUT, ERROR_TIMEOUT},
      {ECANCELED, ERROR_CANCELLED}, {EOPNOTSUPP, ERROR_NOT_SUPPORTED}, {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
      {EFBIG, ERROR_FILE_TOO_LARGE}, {ELOOP, ERROR_CANT_RESOLVE_FILENAME}, {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EPIPE, ERROR_BROKEN_PIPE},  {ESPIPE, ERROR_SEEK},
      {EHOSTDOWN, ERROR_GEN_FAILURE},  // anything unknown
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(qvp::WinErrorFromErrno(c.err), c.code) << "errno " << c.err;
    errno = c.err;
    // A value found in no case, so a call that returned the code but did not store it would fail
    // the last check.
    SetLastError(12345);
    EXPECT_EQ(qvp::SetLastErrorFromErrno(), c.code);
    EXPECT_EQ(GetLastError(), c.code);
  }
}

TEST(LastError, EachThreadKeepsItsOwn) {
  SetLastError(ERROR_FILE_EXISTS);
  // Starts different from ERROR_SUCCESS, so the check below passes only if the thread really wrote
  // what it read.
  DWORD seenByOther = 1;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_DISK_FULL);
  });
  // The join makes the write to seenByOther visible here and makes sure the other thread has set
  // its own error before this one is read.
  other.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
}

}  // namespace
