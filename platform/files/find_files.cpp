// FindFirstFileA / FindNextFileA / FindClose over a folder listing taken at the first call.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "handles/kernel_object.h"
#include "host_file_facts.h"
#include "paths/host_path_mapping.h"
#include "qv/codepage.h"
#include "wildcard_match.h"

namespace qvp {
namespace {

class FileSearch : public KernelObject {
 public:
  explicit FileSearch(std::vector<WIN32_FIND_DATAA> matches) : matches_(std::move(matches)) {}

  // False with 18 at the end of the search.
  bool Next(WIN32_FIND_DATAA* data) {
    if (next_ >= matches_.size()) {
      SetLastError(ERROR_NO_MORE_FILES);
      return false;
    }
    *data = matches_[next_++];
    return true;
  }

 private:
  std::vector<WIN32_FIND_DATAA> matches_;
  size_t next_ = 0;
};

WIN32_FIND_DATAA FindDataOf(const HostFileFacts& facts, const std::string& ansiName) {
  WIN32_FIND_DATAA data;
  memset(&data, 0, sizeof data);
  data.dwFileAttributes = facts.attributes;
  data.ftCreationTime = facts.creation;
  data.ftLastAccessTime = facts.lastAccess;
  data.ftLastWriteTime = facts.lastWrite;
  data.nFileSizeHigh = static_cast<DWORD>(facts.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(facts.size);
  size_t length = std::min(ansiName.size(), sizeof data.cFileName - 1);
  memcpy(data.cFileName, ansiName.data(), length);
  return data;
}

std::string UpperAnsi(std::string text) {
  CharUpperA(text.data());
  return text;
}

// An entry whose facts could not be read because it vanished meanwhile, or is a link whose target
// does not exist. A link that cannot be followed for another reason (a loop, a folder that may not
// be searched, a path too long) is no such link. Keeps errno.
bool IsGoneOrDanglingLink(const std::string& path) {
  const int error = errno;
  struct stat st;
  const bool targetMissing = error == ENOENT || error == ENOTDIR;
  const bool skipped = lstat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISLNK(st.st_mode) && targetMissing;
  errno = error;
  return skipped;
}

// False with the Windows error: 3 for a missing folder, 2 when nothing matches; the error of an
// entry that cannot be reached.
bool ListMatches(const std::string& folder, const std::string& pattern, std::vector<WIN32_FIND_DATAA>& out) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : WinErrorFromErrno(errno));
    return false;
  }
  std::vector<std::pair<std::string, WIN32_FIND_DATAA>> found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // A name with no ANSI form shows with default characters, as an ANSI program sees it. So do
    // "\" and ":", which no Windows name holds: handed on, they would be read as a path.
    std::string ansiName = Utf8ToAnsi(name);
    for (char& c : ansiName) {
      if (c == '\\' || c == ':') c = '?';
    }
    if (!WildcardMatch(pattern, ansiName)) continue;
    HostFileFacts facts;
    std::string path = (folder == "/" ? "" : folder) + "/" + name;
    if (!ReadHostFileFacts(path, name, facts)) {
      if (IsGoneOrDanglingLink(path)) continue;
      // An entry that cannot be reached (its path too long for the host, say) is not left out
      // silently: the caller would take the folder for complete.
      const DWORD error = WinErrorFromErrno(errno);
      closedir(dir);
      SetLastError(error);
      return false;
    }
    found.emplace_back(UpperAnsi(ansiName), FindDataOf(facts, ansiName));
  }
  closedir(dir);
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    int byName = a.first.compare(b.first);
    return byName != 0 ? byName < 0 : strcmp(a.second.cFileName, b.second.cFileName) < 0;
  });
  for (auto& item : found) out.push_back(item.second);
  return true;
}

}  // namespace
}  // namespace qvp

extern "C" {

QVAPI HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
  std::string path;
  if (fileName == nullptr || findData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (!qvp::MapHostPath(fileName, true, path)) return INVALID_HANDLE_VALUE;
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string pattern = qvp::Utf8ToAnsi(slash == std::string::npos ? path : path.substr(slash + 1));
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<WIN32_FIND_DATAA> matches;
  if (!qvp::ListMatches(folder, pattern, matches)) return INVALID_HANDLE_VALUE;
  auto search = std::make_shared<qvp::FileSearch>(std::move(matches));
  search->Next(findData);
  return qvp::RegisterHandle(search);
}

QVAPI BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* findData) {
  auto object = qvp::LookupHandle(find);
  auto* search = dynamic_cast<qvp::FileSearch*>(object.get());
  if (search == nullptr || findData == nullptr) {
    SetLastError(object && findData == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return search->Next(findData) ? TRUE : FALSE;
}

QVAPI BOOL FindClose(HANDLE find) {
  auto object = qvp::LookupHandle(find);
  if (dynamic_cast<qvp::FileSearch*>(object.get()) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(find);
}

}  // extern "C"
