/*
 * Picks the folder that holds named objects and turns an object name into a file name there.
 * Callers need both results and join them; either function signals failure with the last error
 * set. The folder is looked up on each call, so it follows the current emulated machine.
 */
#include "sync/object_namespace.h"

#include <errno.h>
#include <sys/stat.h>

#include "qv/winerror.h"
#include "disk/disk_table.h"

namespace qvp {

namespace {
constexpr const char* kRealMachineFolder = "/dev/shm/qvplatform";

bool MakeFolder(const std::string& folder, mode_t mode) {
  if (mkdir(folder.c_str(), mode) == 0) {
    // The umask must not narrow a folder that every user shares.
    chmod(folder.c_str(), mode);
    return true;
  }
  // Another process may have made the folder first, which is as good as making it here.
  if (errno == EEXIST) return true;
  SetLastErrorFromErrno();
  return false;
}

bool StripPrefix(std::string& name, const char* prefix) {
  const std::string p(prefix);
  if (name.compare(0, p.size(), p) != 0) return false;
  name.erase(0, p.size());
  return true;
}
}  // namespace

std::string ObjectNamespaceFolder() {
  const std::string machine = EmulatedMachineFolder();
  if (machine.empty()) {
    return MakeFolder(kRealMachineFolder, 01777) ? kRealMachineFolder : "";
  }
  const std::string folder = machine + "/objects";
  return MakeFolder(folder, 0700) ? folder : "";
}

bool ObjectFileName(const std::string& objectName, std::string& fileName) {
  // The prefix counts towards this limit, because it is stripped only afterwards.
  if (objectName.size() > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::string name = objectName;
  // At most one prefix is removed, so "Global\Local\x" keeps a backslash and fails below.
  if (!StripPrefix(name, "Global\\")) StripPrefix(name, "Local\\");
  static const char kHex[] = "0123456789ABCDEF";
  fileName.clear();
  // Unsigned, so that bytes above 127 give valid indexes into kHex: 0xE9 becomes %E9.
  for (unsigned char c : name) {
    if (c == '\\') {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-';
    if (plain) {
      fileName += static_cast<char>(c);
    } else {
      fileName += '%';
      fileName += kHex[c >> 4];
      fileName += kHex[c & 15];
    }
  }
  // The escaped form must still fit one file name component.
  if (fileName.size() > 250) {
    // Escaping triples a byte, so 84 blanks make 252 characters and end here although the name was
    // short enough.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  fileName += ".obj";
  return true;
}

}  // namespace qvp
