/*
 * Writes a text file line by line through one handle, held from construction until Close or
 * destruction. Failed calls become exceptions, mapped one way for opening and another for writing
 * and closing.
 */
#include "text_output_file.h"

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "runtime_error.h"

namespace {

RuntimeError OpenError(DWORD error) {
  if (error == ERROR_PATH_NOT_FOUND) return RuntimeError(kErrPathNotFound, QStringLiteral("Path not found"));
  return RuntimeError(kErrPathFileAccess, QStringLiteral("Path/File access error"));
}

RuntimeError WriteError(DWORD error) {
  if (error == ERROR_DISK_FULL) return RuntimeError(kErrDiskFull, QStringLiteral("Disk full"));
  return RuntimeError(kErrDeviceIO, QStringLiteral("Device I/O error"));
}

}  // namespace

TextOutputFile::TextOutputFile(const QString& path) {
  file_ = CreateFileA(TextToAnsi(path).constData(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) throw OpenError(GetLastError());
}

TextOutputFile::~TextOutputFile() {
  // A failing close goes unnoticed here; callers who need to know call Close.
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void TextOutputFile::WriteLine(const QString& text) {
  if (file_ == INVALID_HANDLE_VALUE) throw WriteError(ERROR_INVALID_HANDLE);
  const QByteArray line = TextToAnsi(text) + "\r\n";
  DWORD written = 0;
  if (!WriteFile(file_, line.constData(), static_cast<DWORD>(line.size()), &written, nullptr))
    throw WriteError(GetLastError());
  // A short write that reports success counts as a full disk.
  if (written != static_cast<DWORD>(line.size())) throw WriteError(ERROR_DISK_FULL);
}

void TextOutputFile::Close() {
  const HANDLE file = file_;
  // Cleared before closing, so a throw below cannot make the destructor close the same handle
  // again.
  file_ = INVALID_HANDLE_VALUE;
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) throw WriteError(GetLastError());
}
