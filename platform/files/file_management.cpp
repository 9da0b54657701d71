// Path-level file calls: attributes, delete, folders, move, copy, short names.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host_file_facts.h"
#include "paths/host_path_mapping.h"
#include "share_modes.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

bool MapPath(LPCSTR hostPath, std::string& path) {
  if (hostPath == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return qvp::HostPathToLinux(hostPath, path);
}

BOOL FailFromErrno(const std::string& path) {
  if (errno == ENOENT) {
    SetLastError(qvp::MissingPathError(path));
  } else {
    qvp::SetLastErrorFromErrno();
  }
  return FALSE;
}

BOOL FailNotOrdinary() {
  SetLastError(ERROR_CANT_ACCESS_FILE);
  return FALSE;
}

bool CopyContents(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return false;
      }
      done += w;
    }
  }
}

}  // namespace

extern "C" {

QVAPI DWORD GetFileAttributesA(LPCSTR fileName) {
  std::string path;
  if (!MapPath(fileName, path)) return INVALID_FILE_ATTRIBUTES;
  qvp::HostFileFacts facts;
  if (!qvp::ReadHostFileFacts(path, qvp::LastComponent(path), facts)) {
    FailFromErrno(path);
    return INVALID_FILE_ATTRIBUTES;
  }
  return facts.attributes;
}

QVAPI BOOL SetFileAttributesA(LPCSTR fileName, DWORD attributes) {
  std::string path;
  if (!MapPath(fileName, path)) return FALSE;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FailFromErrno(path);
  return qvp::StoreHostFileAttributes(path, attributes) ? TRUE : FALSE;
}

QVAPI BOOL DeleteFileA(LPCSTR fileName) {
  std::string path;
  if (!MapPath(fileName, path)) return FALSE;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return FailFromErrno(path);
  // Windows refuses to delete folders and read-only files.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!qvp::AdmitRemoval(path)) return FALSE;
  if (unlink(path.c_str()) != 0) return FailFromErrno(path);
  return TRUE;
}

QVAPI BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* /*security*/) {
  std::string path;
  if (!MapPath(pathName, path)) return FALSE;
  if (mkdir(path.c_str(), 0777) != 0) {
    if (errno == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    // A missing parent folder is "path not found" whatever the last name is.
    if (errno == ENOENT) errno = ENOTDIR;
    return FailFromErrno(path);
  }
  return TRUE;
}

QVAPI BOOL RemoveDirectoryA(LPCSTR pathName) {
  std::string path;
  if (!MapPath(pathName, path)) return FALSE;
  if (rmdir(path.c_str()) != 0) {
    struct stat st;
    if (errno == ENOTDIR && lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    return FailFromErrno(path);
  }
  return TRUE;
}

QVAPI BOOL MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
  std::string from;
  std::string to;
  if (!MapPath(existing, from) || !MapPath(newName, to)) return FALSE;
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return FailFromErrno(from);
  // Renaming a file, or replacing one, needs every handle on it to share deleting.
  if (!qvp::AdmitRemoval(from)) return FALSE;
  if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
    if (!qvp::AdmitRemoval(to)) return FALSE;
    // A read-only file is not replaced, by root neither, as on Windows.
    struct stat target;
    if (lstat(to.c_str(), &target) == 0 && S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (rename(from.c_str(), to.c_str()) != 0) return FailFromErrno(to);
    return TRUE;
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
  if (errno == EEXIST) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (errno != EINVAL && errno != ENOSYS) return FailFromErrno(to);
  // File systems without RENAME_NOREPLACE: check, then rename.
  if (lstat(to.c_str(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return FALSE;
  }
  if (rename(from.c_str(), to.c_str()) != 0) return FailFromErrno(to);
  return TRUE;
}

QVAPI BOOL CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists) {
  std::string from;
  std::string to;
  if (!MapPath(existing, from) || !MapPath(newName, to)) return FALSE;
  // Files are copied, not FIFOs or devices, and looking at one never waits.
  int in = qvp::OpenOrdinary(from, O_RDONLY, 0);
  if (in == qvp::kNotOrdinaryFile) return FailNotOrdinary();
  if (in < 0) return FailFromErrno(from);
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) errno = EACCES;
    qvp::SetLastErrorFromErrno();
    close(in);
    return FALSE;
  }
  // The source is read as Windows reads it (sharing reading and deleting), the target written
  // without sharing; a target held by another handle is refused before it is emptied.
  if (!qvp::AdmitHandle(in, {true, false, false}, FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    close(in);
    return FALSE;
  }
  const int create = O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
  int out = qvp::OpenOrdinary(to, O_RDWR | create, 0666);  // readable, so that it can hold its locks
  if (out == -1 && errno == EACCES) out = qvp::OpenOrdinary(to, O_WRONLY | create, 0666);
  if (out < 0) {
    if (out == qvp::kNotOrdinaryFile) {
      FailNotOrdinary();
    } else {
      FailFromErrno(to);
    }
    close(in);
    return FALSE;
  }
  struct stat target;
  // A read-only target is not written, by root neither, as on Windows.
  if (fstat(out, &target) == 0 && S_ISREG(target.st_mode) && (target.st_mode & S_IWUSR) == 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    close(out);
    close(in);
    return FALSE;
  }
  bool admitted = qvp::AdmitHandle(out, {false, true, false}, 0);
  if (admitted && fstat(out, &target) == 0 && S_ISREG(target.st_mode) && ftruncate(out, 0) != 0) {
    qvp::SetLastErrorFromErrno();
    admitted = false;
  }
  if (!admitted) {
    close(out);
    close(in);
    return FALSE;
  }
  bool ok = CopyContents(in, out);
  if (ok) {
    // The copy keeps the last write time and the permission bits, as a Windows copy keeps attributes.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    fchmod(out, st.st_mode & 07777);
  } else {
    qvp::SetLastErrorFromErrno();
  }
  close(out);
  close(in);
  if (!ok) unlink(to.c_str());
  return ok ? TRUE : FALSE;
}

QVAPI DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  // No 8.3 names on Linux: the short name of an existing path is the path itself.
  std::string path;
  if (!MapPath(longPath, path)) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    FailFromErrno(path);
    return 0;
  }
  size_t length = strlen(longPath);
  if (shortPath == nullptr || length + 1 > size) return static_cast<DWORD>(length + 1);
  memmove(shortPath, longPath, length + 1);
  return static_cast<DWORD>(length);
}

}  // extern "C"
