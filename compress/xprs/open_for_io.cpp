#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "qv/fileapi.h"
#include "xprs/compress_file.h"

namespace {

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Host paths arrive in the Windows form; a name that has no Linux form cannot be opened. Only a
// regular file is read: a folder is no file, as on Windows, and a FIFO or a device would have the
// open or the reads wait for good, so the system's open looks at the type before it can wait.
FILE* OpenSourceFile(const char* path) {
  std::string linuxPath;
  if (!qvp::HostPathToLinux(path, linuxPath)) return nullptr;
  const int fd = qvp::OpenOrdinary(linuxPath, O_RDONLY, 0);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

// The destination goes through the system's own open rules (read-only files and share modes
// refuse it, root included); stdio writes to the handle. A failed write answers the bytes it
// got out (0 at worst): glibc's fwrite takes -1 here for complete success.
ssize_t WriteToHandle(void* handle, const char* bytes, size_t length) {
  DWORD done = 0;
  const DWORD chunk = DWORD(std::min<size_t>(length, 1u << 30));
  if (!WriteFile(static_cast<HANDLE>(handle), bytes, chunk, &done, nullptr)) errno = EIO;
  return ssize_t(done);
}

int CloseHandleOfStream(void* handle) { return CloseHandle(static_cast<HANDLE>(handle)) ? 0 : EOF; }

FILE* CreateHostFileForWriting(const char* path) {
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  cookie_io_functions_t io{};
  io.write = WriteToHandle;
  io.close = CloseHandleOfStream;
  FILE* file = fopencookie(handle, "wb", io);
  if (!file) CloseHandle(handle);
  return file;
}

// The destination names the very file being read (a link or the same path): creating it would
// empty the source before a byte of it is read.
bool NamesOpenFile(const char* path, FILE* open) {
  std::string linuxPath;
  struct stat named, opened;
  return open && qvp::HostPathToLinux(path, linuxPath) && stat(linuxPath.c_str(), &named) == 0 &&
         fstat(fileno(open), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

}  // namespace

int OpenForReading(const char* path, FILE** file, DWORD* size) {
  if (!path || !file || !size) {
    Say("OpenForReading: bad arguments\n");
    return 1;
  }
  FILE* f = OpenSourceFile(path);
  if (!f) {
    Say("OpenForReading: fopen() failed\n");
    return 2;
  }
  if (fseeko(f, 0, SEEK_END) != 0) {
    Say("OpenForReading: fseek() failed\n");
    std::fclose(f);
    return 3;
  }
  off_t end = ftello(f);
  if (end < 0) {
    Say("OpenForReading: fgetpos() failed\n");
    std::fclose(f);
    return 4;
  }
  if (uint64_t(end) >= (uint64_t(1) << 32)) {
    Say("Files longer than 4GB are not supported\n");
    std::fclose(f);
    return 5;
  }
  if (fseeko(f, 0, SEEK_SET) != 0) {
    Say("OpenForReading: fseek() failed\n");
    std::fclose(f);
    return 3;
  }
  *size = DWORD(end);
  *file = f;
  return 0;
}

int OpenForWriting(const char* path, FILE** file, FILE* source) {
  if (!path || !file) {
    Say("OpenForWriting: bad arguments\n");
    return 1;
  }
  FILE* f = NamesOpenFile(path, source) ? nullptr : CreateHostFileForWriting(path);
  if (!f) {
    Say("OpenForWriting: fopen() failed\n");
    return 2;
  }
  // Unbuffered, so a failed write shows at the write that failed and not at a later close.
  std::setvbuf(f, nullptr, _IONBF, 0);
  *file = f;
  return 0;
}
