/*
 * Walks the matches of a Windows file search until one entry passes the attribute filter; the
 * owned handle ends the search on every return.
 */
#include "file_search.h"

#include "ansi_text.h"
#include "qv/fileapi.h"
#include "qv/owned.h"

namespace {

bool Counts(DWORD attributes, bool includeFolders) {
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
  return includeFolders || !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool SearchFinds(const QString& name, bool includeFolders) {
  if (name.isEmpty()) return false;
  WIN32_FIND_DATAA entry;
  const qvp::OwnedFindHandle search(FindFirstFileA(TextToAnsi(name).constData(), &entry));
  if (!search) return false;
  bool found = false;
  // The first match may be hidden or a folder, so later ones must be tried.
  do {
    found = Counts(entry.dwFileAttributes, includeFolders);
  } while (!found && FindNextFileA(search.Get(), &entry));
  return found;
}
