/*
 * Takes a file's length from its directory entry, without opening the file, and reports a folder,
 * an empty path or a wildcard as a missing file.
 */
#include "file_length.h"

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "runtime_error.h"

namespace {
constexpr int kErrFileNotFound = 53;
}

int64_t FileLength(const QString& path) {
  WIN32_FIND_DATAA entry{};
  // A search, so that hidden and system files count too; wildcards would name another file.
  const bool plainName = !path.contains(QLatin1Char('*')) && !path.contains(QLatin1Char('?'));
  const HANDLE search = plainName && !path.isEmpty()
                            ? FindFirstFileA(TextToAnsi(path).constData(), &entry)
                            : INVALID_HANDLE_VALUE;
  if (search == INVALID_HANDLE_VALUE) throw RuntimeError(kErrFileNotFound, QStringLiteral("File not found"));
  // Closed before the folder check, so the throw below leaks no search handle.
  FindClose(search);
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
    throw RuntimeError(kErrFileNotFound, QStringLiteral("File not found"));
  // Widened before the shift: high 1 and low 0 give 4294967296.
  return static_cast<int64_t>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
}
