#include "host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host_file_facts.h"
#include "paths/host_path_mapping.h"
#include "share_modes.h"
#include "qv/fileapi.h"
#include "qv/owned.h"

namespace qvp {

HostFile::HostFile(int fd, std::string linuxPath, bool canRead, bool canWrite, bool deleteOnClose)
    : fd_(fd), linuxPath_(std::move(linuxPath)), canRead_(canRead), canWrite_(canWrite),
      deleteOnClose_(deleteOnClose) {}

HostFile::~HostFile() {
  if (fd_ >= 0) Close();
}

bool HostFile::Refuse(bool allowed) {
  if (allowed) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

bool HostFile::Read(void* buffer, DWORD length, DWORD* done) {
  *done = 0;
  if (Refuse(canRead_)) return false;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (*done < length) {
    ssize_t n = read(fd_, bytes + *done, length - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      return false;
    }
    if (n == 0) break;  // end of file: success with fewer bytes
    *done += static_cast<DWORD>(n);
  }
  return true;
}

bool HostFile::Write(const void* buffer, DWORD length, DWORD* done) {
  *done = 0;
  if (Refuse(canWrite_)) return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (*done < length) {
    ssize_t n = write(fd_, bytes + *done, length - *done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      SetLastErrorFromErrno();
      return false;
    }
    *done += static_cast<DWORD>(n);
  }
  return true;
}

bool HostFile::Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) {
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  if (whence == SEEK_SET && distance < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  off_t position = lseek(fd_, static_cast<off_t>(distance), whence);
  if (position < 0) {
    // A move before the start: Windows names it separately.
    if (errno == EINVAL && distance < 0) {
      SetLastError(ERROR_NEGATIVE_SEEK);
    } else {
      SetLastErrorFromErrno();
    }
    return false;
  }
  *newPosition = position;
  return true;
}

bool HostFile::SetEnd() {
  if (Refuse(canWrite_)) return false;
  off_t position = lseek(fd_, 0, SEEK_CUR);
  if (position < 0 || ftruncate(fd_, position) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool HostFile::Flush() {
  if (Refuse(canWrite_)) return false;
  if (fsync(fd_) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool HostFile::GetInformation(BY_HANDLE_FILE_INFORMATION* info) {
  HostFileFacts facts;
  if (!ReadHostFileFacts(DescriptorPath(fd_), LastComponent(linuxPath_), facts)) {
    SetLastErrorFromErrno();
    return false;
  }
  info->dwFileAttributes = facts.attributes;
  info->ftCreationTime = facts.creation;
  info->ftLastAccessTime = facts.lastAccess;
  info->ftLastWriteTime = facts.lastWrite;
  info->dwVolumeSerialNumber = static_cast<DWORD>(facts.device ^ (facts.device >> 32));
  info->nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(facts.size);
  info->nNumberOfLinks = facts.links;
  info->nFileIndexHigh = static_cast<DWORD>(facts.inode >> 32);
  info->nFileIndexLow = static_cast<DWORD>(facts.inode);
  return true;
}

bool HostFile::SetTimes(const FILETIME* creation, const FILETIME* access, const FILETIME* write) {
  return StoreHostFileTimes(DescriptorPath(fd_), creation, access, write);
}

bool HostFile::Close() {
  bool ok = true;
  if (deleteOnClose_ && unlink(linuxPath_.c_str()) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno();
    ok = false;
  }
  if (close(fd_) != 0 && ok) {
    SetLastErrorFromErrno();
    ok = false;
  }
  fd_ = -1;
  return ok;
}

namespace {

constexpr DWORD kReadRights = GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE;
constexpr DWORD kWriteRights = GENERIC_WRITE | GENERIC_ALL;

int OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The name still leads to the file behind fd (nothing was put in its place meanwhile).
bool IsNamedBy(int fd, const std::string& path) {
  struct stat named, opened;
  return lstat(path.c_str(), &named) == 0 && fstat(fd, &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

DWORD ErrorOfFailedOpen(int err, const std::string& path) {
  if (err == ENOENT) return MissingPathError(path);
  return WinErrorFromErrno(err);
}

}  // namespace

HANDLE OpenHostFile(const std::string& hostPath, DWORD access, DWORD shareMode, DWORD creation,
                    DWORD flagsAndAttributes) {
  std::string path;
  if (!HostPathToLinux(hostPath, path)) return INVALID_HANDLE_VALUE;
  if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
      (creation == TRUNCATE_EXISTING && (access & (kWriteRights | MAXIMUM_ALLOWED)) == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  bool canRead = (access & (kReadRights | MAXIMUM_ALLOWED)) != 0;
  bool canWrite = (access & (kWriteRights | MAXIMUM_ALLOWED)) != 0;
  bool creates = creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING;
  int createFlags = 0;
  switch (creation) {
    case CREATE_NEW: createFlags = O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: createFlags = O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: createFlags = O_CREAT; break;
    case TRUNCATE_EXISTING: createFlags = O_TRUNC; break;
    default: break;
  }
  // Emptying waits until the share modes have admitted the handle.
  const bool truncates = (createFlags & O_TRUNC) != 0;
  createFlags &= ~O_TRUNC;
  if ((flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0) createFlags |= O_DSYNC;
  // A new file marked read-only gets no write bits; this handle may still write it, as on Windows.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;

  // Folders open only to be asked about; writing or creating one fails as on Windows.
  if (IsDirectory(path)) {
    if ((access & kWriteRights) != 0 || creation == CREATE_NEW || creation == CREATE_ALWAYS ||
        creation == TRUNCATE_EXISTING) {
      SetLastError(creation == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    int fd = OpenDescriptor(path, O_PATH | O_DIRECTORY, 0);
    if (fd < 0) {
      SetLastError(ErrorOfFailedOpen(errno, path));
      return INVALID_HANDLE_VALUE;
    }
    return RegisterHandle(std::make_shared<HostFile>(fd, path, false, false, false));
  }

  struct stat existing;
  const bool present = stat(path.c_str(), &existing) == 0;
  // Only files and folders are host files: a FIFO, socket or device node is refused, without
  // waiting on it, as Windows refuses the Linux special files it meets. (A new name is created
  // exclusively, so that nothing else can be opened in its place.)
  if (present && !S_ISREG(existing.st_mode) && creation != CREATE_NEW) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  // The read-only attribute refuses writing to everyone, root included, as on Windows.
  if (present && (existing.st_mode & S_IWUSR) == 0 && canWrite) {
    if ((access & kWriteRights) != 0 || creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING) {
      SetLastError(creation == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    canWrite = false;  // MAXIMUM_ALLOWED: reading is what is allowed
  }

  // Whether the file was there before, for CREATE_ALWAYS and OPEN_ALWAYS (they report 183 then).
  bool existed = false;
  int fd = -1;
  int accessFlags = canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
  // No rights asked: enough to learn about the file, even one this user may not read.
  if (access == 0 && creation == OPEN_EXISTING) accessFlags = O_PATH;
  // A write-only handle on a file is opened for reading too where the file allows it, so that it
  // can hold its share locks; reads through it stay refused.
  const bool widens = accessFlags == O_WRONLY && (!present || S_ISREG(existing.st_mode));
  auto openFile = [&](int flags) {
    int opened = OpenOrdinary(path, (widens ? O_RDWR : accessFlags) | flags, mode);
    if (opened == -1 && widens && errno == EACCES) opened = OpenOrdinary(path, accessFlags | flags, mode);
    return opened;
  };
  if (creates && creation != CREATE_NEW) {
    fd = openFile(O_CREAT | O_EXCL | (createFlags & O_DSYNC));
    if (fd == -1 && errno == EEXIST) {
      existed = true;
      fd = openFile(createFlags & ~(O_CREAT));
    }
  } else {
    fd = openFile(createFlags);
  }
  // MAXIMUM_ALLOWED falls back to reading where writing is not permitted.
  if (fd == -1 && (access & MAXIMUM_ALLOWED) != 0 && (access & kWriteRights) == 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
    canWrite = false;
    fd = OpenOrdinary(path, O_RDONLY | (createFlags & ~(O_TRUNC | O_CREAT | O_EXCL)), mode);
  }
  // Something other than a file took the name's place meanwhile.
  if (fd == kNotOrdinaryFile) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    SetLastError(ErrorOfFailedOpen(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  OwnedFd owned(fd);
  bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  if (accessFlags != O_PATH) {
    const ShareAccess share{canRead, canWrite, (access & (DELETE | GENERIC_ALL)) != 0 || deleteOnClose};
    if (!AdmitHandle(fd, share, shareMode)) return INVALID_HANDLE_VALUE;
  }
  struct stat opened;
  // (A handle without write rights empties the file through its name, as O_TRUNC would have.)
  if ((existed || !creates) && truncates && fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
      ftruncate(fd, 0) != 0 && truncate(DescriptorPath(fd).c_str(), 0) != 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  if (!existed && creates) {
    DWORD extra = flagsAndAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (extra != 0) StoreHostFileAttributes(DescriptorPath(fd), extra | FILE_ATTRIBUTE_ARCHIVE |
                                                                  (flagsAndAttributes & FILE_ATTRIBUTE_READONLY));
  }
  // A delete-on-close file that shares nothing, so that nobody else may open it, loses its name at
  // once: the system then frees it with its last descriptor, however this process ends (killed,
  // crashed). One that shares keeps its name for the others until this handle closes.
  constexpr DWORD kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  if (deleteOnClose && (shareMode & kAnySharing) == 0 && IsNamedBy(fd, path)) {
    if (unlink(path.c_str()) != 0) {
      SetLastErrorFromErrno();
      return INVALID_HANDLE_VALUE;
    }
    deleteOnClose = false;
  }
  HANDLE handle = RegisterHandle(std::make_shared<HostFile>(owned.Release(), path, canRead, canWrite, deleteOnClose));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

}  // namespace qvp

extern "C" QVAPI HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                                    SECURITY_ATTRIBUTES* /*security*/, DWORD creationDisposition,
                                    DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
  if (fileName == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string name = fileName;
  if (name.rfind("\\\\.\\", 0) == 0) {
    return qvp::OpenDevicePath(name.substr(4), desiredAccess, shareMode, creationDisposition,
                               flagsAndAttributes);
  }
  return qvp::OpenHostFile(name, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}
