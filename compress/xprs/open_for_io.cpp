#include <sys/stat.h>

#include <string>

#include "qv/fileapi.h"
#include "xprs/compress_file.h"

namespace {

void Say(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Host paths arrive in the Windows form; a name that has no Linux form cannot be opened.
FILE* OpenHostFile(const char* path, const char* mode) {
  std::string linuxPath;
  if (!qvp::HostPathToLinux(path, linuxPath)) return nullptr;
  FILE* file = std::fopen(linuxPath.c_str(), mode);
  if (!file) return nullptr;
  // A folder is not a file to read or write, as on Windows.
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

}  // namespace

int OpenForReading(const char* path, FILE** file, DWORD* size) {
  if (!path || !file || !size) {
    Say("OpenForReading: bad arguments\n");
    return 1;
  }
  FILE* f = OpenHostFile(path, "rb");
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

int OpenForWriting(const char* path, FILE** file) {
  if (!path || !file) {
    Say("OpenForWriting: bad arguments\n");
    return 1;
  }
  FILE* f = OpenHostFile(path, "wb");
  if (!f) {
    Say("OpenForWriting: fopen() failed\n");
    return 2;
  }
  // Unbuffered, so a failed write shows at the write that failed and not at a later close.
  std::setvbuf(f, nullptr, _IONBF, 0);
  *file = f;
  return 0;
}
