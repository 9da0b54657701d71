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

// `folder` in ANSI, ending with "\". `walk` holds the folders entered on the way down: the copy
// ends with an error of its own at a link back to one of them. `filesBeside`: the card keys of the
// files already in the folder's place on the card.
DataFolderFault FindIn(const QByteArray& folder, std::vector<FolderId>& walk, const QSet<QString>& filesBeside) {
  FolderId id;
  if (!IdentifyFolder(folder, id)) return {};
  for (const FolderId& entered : walk) {
    if (entered == id) return {DataFolderFault::LinkBack, AnsiToText(folder.chopped(1)), QString()};
  }
  walk.push_back(id);
  DataFolderFault fault;
  QHash<QString, QByteArray> names;  // card key -> the host name that holds it
  WIN32_FIND_DATAA found;
  const qvp::OwnedFindHandle search(FindFirstFileA((folder + '*').constData(), &found));
  if (search) {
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
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      if (filesBeside.contains(key)) {
        fault = {DataFolderFault::FolderOverCardFile, AnsiToText(folder + name), QString()};
      } else {
        fault = FindIn(folder + name + '\\', walk, {});
      }
    } while (fault.kind == DataFolderFault::None && FindNextFileA(search.Get(), &found));
  }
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
