#include "data_folder_names.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

// `folder` in ANSI, ending with "\". `walk` holds the folders entered on the way down: a link back
// to one of them is not followed again (the copy ends there with an error of its own).
QString FindIn(const QByteArray& folder, std::vector<FolderId>& walk) {
  FolderId id;
  if (!IdentifyFolder(folder, id)) return QString();
  for (const FolderId& entered : walk) {
    if (entered == id) return QString();
  }
  walk.push_back(id);
  QString refused;
  WIN32_FIND_DATAA found;
  const qvp::OwnedFindHandle search(FindFirstFileA((folder + '*').constData(), &found));
  if (search) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_OFFLINE) || IsDotName(found.cFileName)) continue;
      const QByteArray name(found.cFileName);
      if (!EntryNameFitsOnTheCard(AnsiToText(name))) {
        refused = AnsiToText(folder + name);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refused = FindIn(folder + name + '\\', walk);
      }
    } while (refused.isEmpty() && FindNextFileA(search.Get(), &found));
  }
  walk.pop_back();
  return refused;
}

}  // namespace

QString FindNameRefusedOnTheCard(const QString& folder) {
  std::vector<FolderId> walk;
  return FindIn(TextToAnsi(folder), walk);
}
