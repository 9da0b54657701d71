// The per-thread last error and the one errno-to-Windows table of the layer.
#include <errno.h>

#include "qv/winerror.h"

namespace {
// Each thread has its own value, starting as ERROR_SUCCESS. It holds until the next set, so a
// caller must read it before making another call that may set it.
thread_local DWORD lastError = ERROR_SUCCESS;

// One row of the table: the first row with a matching err gives the code, so a duplicate further
// down would have no effect.
struct ErrnoMapping {
  int err;
  DWORD code;
};

// What a Windows program sees for the same failure. Codes the callers distinguish (2 against 3, 80,
// 112, 19) matter most; anything unknown is a general failure.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {EIO, ERROR_GEN_FAILURE},
    {ENXIO, ERROR_NOT_READY},
    {E2BIG, ERROR_INVALID_PARAMETER},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {EBADF, ERROR_INVALID_HANDLE},
    {EAGAIN, ERROR_BUSY},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EACCES, ERROR_ACCESS_DENIED},
    {EFAULT, ERROR_NOACCESS},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENODEV, ERROR_BAD_UNIT},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ENOSPC, ERROR_DISK_FULL},
    {ESPIPE, ERROR_SEEK},
    {EROFS, ERROR_WRITE_PROTECT},
    {EMLINK, ERROR_TOO_MANY_LINKS},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    {ECANCELED, ERROR_CANCELLED},
    {EDQUOT, ERROR_DISK_FULL},
    {ENOMEDIUM, ERROR_NOT_READY},
};
}  // namespace

extern "C" {
QVAPI DWORD GetLastError(void) { return lastError; }
QVAPI void SetLastError(DWORD code) { lastError = code; }
}

namespace qvp {
QVAPI DWORD WinErrorFromErrno(int err) {
  // ENOENT gives 2 and ENOTDIR gives 3, while an errno without a row, such as EHOSTDOWN, falls
  // through to ERROR_GEN_FAILURE.
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m.code;
  }
  return ERROR_GEN_FAILURE;
}

QVAPI DWORD SetLastErrorFromErrno() {
  // errno is read here, so this must follow the failed call directly; a call in between could
  // replace it. An errno of 0 sets ERROR_SUCCESS.
  DWORD code = WinErrorFromErrno(errno);
  lastError = code;
  return code;
}
}  // namespace qvp
