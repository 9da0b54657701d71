/*
 * Makes a temporary file on construction and removes it on destruction.
 */
#include "temporary_file.h"

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "runtime_error.h"

namespace {
constexpr int kErrPathFileAccess = 75;
}

TemporaryFile::TemporaryFile(const char* prefix) {
  char folder[MAX_PATH + 1] = {};
  char name[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(MAX_PATH, folder);
  // With the number 0, GetTempFileNameA picks an unused name and creates the file itself.
  if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, prefix, 0, name) == 0)
    throw RuntimeError(kErrPathFileAccess, QStringLiteral("Path/File access error"));
  path_ = AnsiToText(name);
}

TemporaryFile::~TemporaryFile() {
  const QByteArray path = TextToAnsi(path_);
  // DeleteFileA refuses a read-only file, so the attributes are reset first.
  SetFileAttributesA(path.constData(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.constData());
}
