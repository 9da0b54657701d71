// Windows-form host paths on Linux: "C:" is the Linux root, other letters are mounted volumes.
#include <ctype.h>
#include <sys/stat.h>

#include <string>

#include "drive/drive_letters.h"
#include "host_path_mapping.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace qvp {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters Windows refuses in names; wildcards only where a search allows them.
bool HasBadCharacters(const std::string& rest, bool allowWildcards) {
  // Wildcards are accepted from this position on, so a search for "\a\*.txt" passes and "\*\a.txt"
  // does not.
  size_t lastSeparator = rest.find_last_of("\\/");
  size_t lastStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // The drive's own colon has been cut off before this check, so a colon found here lies inside
    // a name.
    if (c < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == ':') return true;
    if ((c == '*' || c == '?') && !(allowWildcards && i >= lastStart)) return true;
  }
  return false;
}

std::string WithSlashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

}  // namespace

// Strips the long-path prefix, splits off the drive, checks the remainder and then joins it to the
// drive's Linux folder. The file need not exist, and linuxPath is written only on success.
bool MapHostPath(const std::string& hostPath, bool allowWildcards, std::string& linuxPath) {
  std::string path = hostPath;
  // Must come before the test for two leading separators, which would otherwise refuse "\\?\C:\a"
  // as a UNC name.
  if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // UNC names and device names have no host file behind them.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }

  std::string base;  // Linux folder of the drive; empty for C: (the root)
  bool hasDrive = path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0]));
  std::string rest = hasDrive ? path.substr(2) : path;
  if (hasDrive) {
    char letter = static_cast<char>(toupper(static_cast<unsigned char>(path[0])));
    if (letter != 'C') {
      if (!VolumeMountPoint(letter, base)) return false;
      while (base.size() > 1 && base.back() == '/') base.pop_back();
      // A volume mounted at the root is handled like C:, with an empty base.
      if (base == "/") base.clear();
    }
  }
  if (HasBadCharacters(rest, allowWildcards)) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }

  // For a volume mounted at "/mnt/d", both "D:\x" and "D:x" become "/mnt/d/x", and "D:" alone
  // becomes "/mnt/d". On C:, "C:\x" becomes "/x", while "C:x" stays the relative "x".
  std::string mapped = WithSlashes(rest);
  bool absolute = !mapped.empty() && mapped[0] == '/';
  if (hasDrive && !base.empty()) {
    // A path on a volume is always taken from the volume's root.
    mapped = base + (mapped.empty() || absolute ? "" : "/") + mapped;
  } else if (hasDrive && mapped.empty()) {
    // "C:" alone would otherwise give an empty path.
    mapped = "/";
  }
  linuxPath = AnsiToUtf8(mapped);
  return true;
}

// Trailing slashes are dropped first, so "/a/b/" asks whether "/a" is a folder. A name without a
// slash is taken to lie in the current folder.
DWORD MissingPathError(const std::string& linuxPath) {
  std::string folder = linuxPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos) {
    folder = ".";
  } else {
    // For "/x" the part before the slash is empty, so the root is named explicitly.
    folder = slash == 0 ? "/" : folder.substr(0, slash);
  }
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

std::string LastComponent(const std::string& linuxPath) {
  std::string path = linuxPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") return "";
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

QVAPI bool HostPathToLinux(const std::string& hostPath, std::string& linuxPath) {
  return MapHostPath(hostPath, false, linuxPath);
}

// Does not map back to drive letters: "/mnt/d/x" becomes "C:\mnt\d\x", which leads to the same
// file.
QVAPI std::string LinuxPathToHost(const std::string& linuxPath) {
  std::string host = Utf8ToAnsi(linuxPath);
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  // Only absolute paths get the drive; a relative one keeps its form.
  if (!host.empty() && host[0] == '\\') host = "C:" + host;
  return host;
}

}  // namespace qvp
