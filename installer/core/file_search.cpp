#include "file_search.h"

#include "ansi_text.h"
#include "qv/fileapi.h"

namespace {

bool Counts(DWORD attributes, bool includeFolders) {
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  return includeFolders || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool SearchFinds(const QString& name, bool includeFolders) {
  if (name.isEmpty()) return false;
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(TextToAnsi(name).constData(), &entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    found = Counts(entry.dwFileAttributes, includeFolders);
  } while (!found && FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}
