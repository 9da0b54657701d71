// Services as registry entries.
#include <vector>

#include "qv/registry.h"
#include "qv/winerror.h"
#include "service/service_records.h"

namespace qvp {

namespace {

// Asks for the size first, then the data. The extra zero byte ends the text even if the stored
// value has no NUL. On failure the value is left unchanged.
bool ReadString(HKEY key, const char* name, std::string& value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
    return false;
  }
  std::vector<char> text(size + 1, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  value = text.data();
  return true;
}

}  // namespace

bool ReadServiceEntry(const std::string& name, ServiceEntry& entry) {
  // A separator would make the path reach some other key below the services key.
  if (name.empty() || name.size() > 256 || name.find_first_of("\\/") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  HKEY key = nullptr;
  const std::string path = std::string(SERVICES_KEY_PATH) + "\\" + name;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return false;
  }
  entry = ServiceEntry{};
  if (!ReadString(key, "DisplayName", entry.displayName)) entry.displayName = name;
  // A missing path is not an error here; it stays empty, and LaunchDetached then reports
  // ERROR_FILE_NOT_FOUND.
  ReadString(key, "ImagePath", entry.imagePath);
  DWORD start = 0, type = 0, size = sizeof start;
  // If Start is missing or of another type, the default from ServiceEntry stays.
  if (RegQueryValueExA(key, "Start", nullptr, &type, reinterpret_cast<BYTE*>(&start), &size) == ERROR_SUCCESS &&
      type == REG_DWORD) {
    entry.startType = start;
  }
  RegCloseKey(key);
  return true;
}

}  // namespace qvp
