// Finding the host files of a file list: single files and wildcard patterns, with subfolders.
#include <cstring>
#include <new>
#include <string>

#include "engine/disk_image_engine.h"
#include "filelist/copy_job_list.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/owned.h"
#include "qv/winerror.h"

namespace {

bool IsDotName(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

uint64_t SizeOf(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

// A name a host search may hand on: one component that no later step reads as a path, a drive, a
// wildcard or a name the host could not show. (Linux names may hold "\" or ":"; joined to the
// folder they would lead outside it.)
bool IsPlainName(const char* name) {
  if (*name == 0) return false;
  for (const char* c = name; *c != 0; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || std::strchr("\\/:*?\"<>|", *c) != nullptr) return false;
  }
  return true;
}

}  // namespace

bool CopyJobList::EnterFolder(const char16_t* folder) {
  const std::string name = qvp::FromWide(*folder != 0 ? folder : u".", CP_ACP);
  HANDLE handle = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FailWithLastError();
  BY_HANDLE_FILE_INFORMATION about;
  const bool known = GetFileInformationByHandle(handle, &about);
  if (!known) FailWithLastError();
  CloseHandle(handle);
  if (!known) return false;
  const FolderId id{about.dwVolumeSerialNumber, SizeOf(about.nFileIndexHigh, about.nFileIndexLow)};
  for (const FolderId& entered : walk_) {
    if (entered == id) return Fail(ERROR_CANT_RESOLVE_FILENAME);
  }
  walk_.push_back(id);
  return true;
}

bool CopyJobList::AddFileJob(uint8_t volumeNum, const char16_t* destination,
                             const char16_t* sourceFile, const char16_t* modifiers) {
  std::string source;
  try {
    source = qvp::FromWide(sourceFile, CP_ACP);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  HANDLE host = CreateFileA(source.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (host == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A file that is gone is no error: the list may name optional files.
    return IsMissing(error) ? true : Fail(error);
  }
  BY_HANDLE_FILE_INFORMATION about;
  const bool known = GetFileInformationByHandle(host, &about);
  if (!known) FailWithLastError();
  CloseHandle(host);
  if (!known) return false;
  if (about.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_OFFLINE)) return true;
  byteCount_ += SizeOf(about.nFileSizeHigh, about.nFileSizeLow);
  return AddCopyJob(volumeNum, destination, sourceFile, modifiers);
}

bool CopyJobList::AddPatternJobs(uint8_t volumeNum, const char16_t* targetDir,
                                 const char16_t* pattern, const char16_t* modifiers) {
  try {
    const std::u16string patternText(pattern);
    WIN32_FIND_DATAA found;
    qvp::OwnedFindHandle find(FindFirstFileA(qvp::FromWide(patternText, CP_ACP).c_str(), &found));
    if (!find) {
      const DWORD error = GetLastError();
      return IsMissing(error) ? true : Fail(error);
    }
    const size_t slash = patternText.rfind(u'\\');
    const size_t folderLength = slash == std::u16string::npos ? 0 : slash + 1;
    const std::u16string folder = patternText.substr(0, folderLength);
    // Subfolders are walked only for a bare "*", and then with "*" whatever the file part was.
    const bool enterSubfolders = patternText.compare(folderLength, std::u16string::npos, u"*") == 0;
    const std::u16string target(targetDir);
    // A walk meets each folder once: a link back to one of its parents ends it with an error.
    if (enterSubfolders && !EnterFolder(folder.c_str())) return false;
    const auto addMatches = [&] {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_OFFLINE) || IsDotName(found.cFileName)) continue;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && !enterSubfolders) continue;
        // Every job stays inside its source folder and its target directory.
        if (!IsPlainName(found.cFileName)) return Fail(ERROR_INVALID_NAME);
        const std::u16string name = qvp::ToWide(found.cFileName, CP_ACP);
        if (isFolder) {
          const std::u16string subTarget = target + name + u"\\";
          const uint32_t jobsBefore = JobCount();
          if (!AddPatternJobs(volumeNum, subTarget.c_str(), (folder + name + u"\\*").c_str(),
                              modifiers)) {
            return false;
          }
          // An empty folder still appears on the volume.
          if (JobCount() == jobsBefore && !AddCopyJob(volumeNum, subTarget.c_str(), u"", modifiers)) {
            return false;
          }
        } else {
          byteCount_ += SizeOf(found.nFileSizeHigh, found.nFileSizeLow);
          if (!AddCopyJob(volumeNum, (target + name).c_str(), (folder + name).c_str(), modifiers)) {
            return false;
          }
        }
      } while (FindNextFileA(find.Get(), &found));
      const DWORD error = GetLastError();
      return error == ERROR_NO_MORE_FILES ? true : Fail(error);
    };
    const bool added = addMatches();
    if (enterSubfolders) walk_.pop_back();
    return added;
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}
