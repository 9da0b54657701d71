#include "data_folder_names.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <QHash>
#include <QSet>

#include "ansi_text.h"
#include "partition_entry_rules.h"
#include "qv/fileapi.h"
#include "qv/owned.h"
#include "qv/winerror.h"

namespace {

struct FolderId {
  DWORD volume;
  uint64_t index;
  bool operator==(const FolderId&) const = default;
};

bool IdentifyFolder(const QByteArray& folder, FolderId& id) {
  const qvp::OwnedHandle handle(CreateFileA(folder.constData(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
  BY_HANDLE_FILE_INFORMATION about;
  if (!handle || !GetFileInformationByHandle(handle.Get(), &about)) return false;
  id = {about.dwVolumeSerialNumber, (uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow};
  return true;
}

bool IsDotName(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// As in the copy, a folder that is not there (gone since it was listed) holds nothing.
bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Whether the copy can open the entry as a file. Asked without access rights, so that a pipe,
// socket or device answers at once (1920) without being opened.
bool OpensAsAFile(const QByteArray& path) {
  return qvp::OwnedHandle(CreateFileA(path.constData(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr))
      .IsValid();
}

// `folder` in ANSI, ending with "\". `walk` holds the folders entered on the way down: the copy
// ends with an error of its own at a link back to one of them. `filesBeside`: the card keys of the
// files already in the folder's place on the card.
DataFolderFault FindIn(const QByteArray& folder, std::vector<FolderId>& walk, const QSet<QString>& filesBeside) {
  const DataFolderFault unreachable{DataFolderFault::CannotBeCopied, AnsiToText(folder.chopped(1)), QString()};
  // Searched first and entered after, in the copy's order and with its errors.
  WIN32_FIND_DATAA found;
  const qvp::OwnedFindHandle search(FindFirstFileA((folder + '*').constData(), &found));
  if (!search) return IsMissing(GetLastError()) ? DataFolderFault{} : unreachable;
  FolderId id;
  if (!IdentifyFolder(folder, id)) return unreachable;
  for (const FolderId& entered : walk) {
    if (entered == id) return {DataFolderFault::LinkBack, AnsiToText(folder.chopped(1)), QString()};
  }
  walk.push_back(id);
  DataFolderFault fault;
  QHash<QString, QByteArray> names;  // card key -> the host name that holds it
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_OFFLINE) || IsDotName(found.cFileName)) continue;
    const QByteArray name(found.cFileName);
    const QString text = AnsiToText(name);
    if (!EntryNameFitsOnTheCard(text)) {
      fault = {DataFolderFault::RefusedName, AnsiToText(folder + name), QString()};
      break;
    }
    const QString key = CardNameKey(text);
    if (const auto held = names.constFind(key); held != names.cend()) {
      fault = {DataFolderFault::SameEntryOnTheCard, AnsiToText(folder + *held), AnsiToText(folder + name)};
      break;
    }
    names.insert(key, name);
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // A pipe, socket or device shows as an empty file: only those are asked, which keeps the walk
      // of many files fast.
      const bool empty = found.nFileSizeHigh == 0 && found.nFileSizeLow == 0;
      if (empty && !OpensAsAFile(folder + name))
        fault = {DataFolderFault::CannotBeCopied, AnsiToText(folder + name), QString()};
    } else if (filesBeside.contains(key)) {
      fault = {DataFolderFault::FolderOverCardFile, AnsiToText(folder + name), QString()};
    } else {
      fault = FindIn(folder + name + '\\', walk, {});
    }
  } while (fault.kind == DataFolderFault::None && FindNextFileA(search.Get(), &found));
  if (fault.kind == DataFolderFault::None && GetLastError() != ERROR_NO_MORE_FILES) fault = unreachable;
  walk.pop_back();
  return fault;
}

}  // namespace

// The card finds an entry by its name upper-cased one UTF-16 unit at a time. For the characters of
// the ANSI code page (the only ones a name that fits on the card holds) the simple one-to-one
// Unicode capitals group names exactly as the card does; "ß" stays one character.
QString CardNameKey(const QString& name) {
  QString key = name;
  for (QChar& c : key) c = c.toUpper();
  return key;
}

DataFolderFault FindDataFolderFault(const QString& folder, const QStringList& filesBeside) {
  QSet<QString> keys;
  for (const QString& file : filesBeside) keys.insert(CardNameKey(AnsiToText(TextToAnsi(file))));
  std::vector<FolderId> walk;
  return FindIn(TextToAnsi(folder), walk, keys);
}
