// The registry's storage: a whole-file snapshot loaded and saved under a file lock.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "qv/wintypes.h"

namespace qvp {

struct RegistryValue {
  std::string name;  // as written; "" is the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegistryKey {
  std::string path;                             // as written, e.g. "HKEY_CLASSES_ROOT\CLSID"
  std::map<std::string, RegistryValue> values;  // by upper-cased name
};

// Keys by upper-cased full path. Parents exist implicitly while a child exists.
using RegistryImage = std::map<std::string, RegistryKey>;

class RegistryStore {
 public:
  // Locks the store (shared for reading, exclusive for writing) and loads it.
  // False with a Windows error when the store cannot be reached.
  bool Open(bool forWriting, DWORD& error);
  // Writes the image back atomically (writers only).
  bool Save(DWORD& error);
  ~RegistryStore();

  RegistryImage image;

 private:
  int lockFd_ = -1;
  std::string file_;
};

// Where the registry lives: the emulated machine's folder or the system location.
std::string RegistryFolder();
std::string UpperAscii(std::string text);

}  // namespace qvp
