// The temporary folder and unique temporary file names.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "paths/host_path_mapping.h"
#include "qv/fileapi.h"
#include "qv/timeapi.h"
#include "qv/winerror.h"
#include "qv/owned.h"

namespace {

// Copies text with its NUL when it fits; else the size needed (NUL included), as Windows answers.
DWORD CopyWithSizeRule(const std::string& text, LPSTR buffer, DWORD bufferLength) {
  if (buffer == nullptr || text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string TempFileName(const std::string& folder, const std::string& prefix, UINT number) {
  char digits[8];
  snprintf(digits, sizeof digits, "%X", number & 0xFFFFu);
  std::string name = folder;
  if (!name.empty() && name.back() != '\\' && name.back() != '/') name += '\\';
  return name + prefix.substr(0, 3) + digits + ".TMP";
}

// Where a process starts looking for a free number: differs between processes and between calls.
UINT StartingNumber() {
  static std::atomic<UINT> calls{0};
  UINT seed = GetTickCount() ^ (static_cast<UINT>(getpid()) * 2654435761u) ^ (calls.fetch_add(1) * 40503u);
  return seed & 0xFFFFu;
}

}  // namespace

extern "C" {

QVAPI DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
  const char* fromEnvironment = getenv("TMPDIR");
  std::string folder = fromEnvironment != nullptr && fromEnvironment[0] != 0 ? fromEnvironment : "/var/tmp";
  std::string host = qvp::LinuxPathToHost(folder);
  if (host.empty() || host.back() != '\\') host += '\\';
  return CopyWithSizeRule(host, buffer, bufferLength);
}

QVAPI UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
  if (pathName == nullptr || tempFileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder = pathName;
  std::string prefixText = prefix != nullptr ? prefix : "";
  // The name must fit a MAX_PATH buffer: folder, "\", 3 prefix characters, 4 digits, ".TMP".
  if (folder.size() > MAX_PATH - 14) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (unique != 0) {
    std::string name = TempFileName(folder, prefixText, unique);
    memcpy(tempFileName, name.c_str(), name.size() + 1);
    return unique & 0xFFFFu;
  }
  UINT number = StartingNumber();
  for (UINT tries = 0; tries < 0xFFFFu; ++tries) {
    if (number == 0) number = 1;
    std::string name = TempFileName(folder, prefixText, number);
    std::string path;
    if (!qvp::HostPathToLinux(name, path)) return 0;
    // O_EXCL: the file is ours or the number is taken, never both.
    if (qvp::OwnedFd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666))) {
      memcpy(tempFileName, name.c_str(), name.size() + 1);
      return number;
    }
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT ? ERROR_DIRECTORY : qvp::WinErrorFromErrno(errno));
      return 0;
    }
    number = (number + 1) & 0xFFFFu;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

}  // extern "C"
