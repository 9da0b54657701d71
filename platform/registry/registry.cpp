// Registry functions over RegistryStore. Open keys are handles naming a full key path.
#include "qv/registry.h"

#include <cstring>
#include <set>

#include "handles/kernel_object.h"
#include "qv/winerror.h"
#include "registry_store.h"

namespace qvp {
namespace {

// An open key is only its path, with no copy of the contents, so each read or write through the
// handle loads the store again and sees what other processes have saved.
class RegistryKeyHandle : public KernelObject {
 public:
  explicit RegistryKeyHandle(std::string path) : path(std::move(path)) {}
  std::string path;
};

// The predefined roots are fixed numbers, not registered handles. Null means that the key is none
// of them and has to be looked up as a handle.
const char* RootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return "HKEY_CLASSES_ROOT";
    case 0x80000001u: return "HKEY_CURRENT_USER";
    case 0x80000002u: return "HKEY_LOCAL_MACHINE";
    case 0x80000003u: return "HKEY_USERS";
    default: return nullptr;
  }
}

// The full path of key + subKey, or false with ERROR_INVALID_HANDLE.
bool FullPath(HKEY key, LPCSTR subKey, std::string& path) {
  if (const char* root = RootName(key)) {
    path = root;
  } else {
    auto object = std::dynamic_pointer_cast<RegistryKeyHandle>(LookupHandle(key));
    if (!object) return false;
    path = object->path;
  }
  std::string part;
  // Empty parts are dropped, so leading, doubled and trailing backslashes do not matter: "\A\\B\"
  // under HKEY_USERS gives "HKEY_USERS\A\B". The terminating zero goes through the loop too, as
  // that is what appends the last part. A null subKey names the key itself.
  for (const char* p = subKey ? subKey : ""; ; ++p) {
    if (*p == '\\' || *p == 0) {
      if (!part.empty()) path += "\\" + part;
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return true;
}

bool KeyExists(const RegistryImage& image, const std::string& path) {
  const std::string upper = UpperAscii(path);
  if (upper.find('\\') == std::string::npos) return true;  // the roots always exist
  if (image.count(upper)) return true;
  // A parent may have no entry of its own and be known just by its children. The map is sorted, so
  // the first entry at or after "PATH\" starts with that prefix if any descendant exists. The
  // backslash keeps "CLSID2" from counting as a child of "CLSID".
  auto it = image.lower_bound(upper + "\\");
  return it != image.end() && it->first.compare(0, upper.size() + 1, upper + "\\") == 0;
}

std::set<std::string> Children(const RegistryImage& image, const std::string& path) {
  const std::string prefix = UpperAscii(path) + "\\";
  std::set<std::string> names;
  for (auto it = image.lower_bound(prefix); it != image.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    // Upper-casing never changes the length, so the prefix size also cuts the path as written.
    // Below HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT\CLSID\{ABC}" leaves "CLSID\{ABC}" and then
    // "CLSID". Deeper keys under the same child give the same name, which the set keeps once.
    const std::string rest = it->second.path.substr(prefix.size());
    names.insert(rest.substr(0, rest.find('\\')));
  }
  return names;
}

HKEY NewKeyHandle(const std::string& path) {
  return RegisterHandle(std::make_shared<RegistryKeyHandle>(path));
}

}  // namespace
}  // namespace qvp

using namespace qvp;

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM,
                     SECURITY_ATTRIBUTES*, HKEY* result, LPDWORD disposition) {
  std::string path;
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!FullPath(key, subKey, path)) return ERROR_INVALID_HANDLE;
  RegistryStore store;
  DWORD error = 0;
  // The store is opened for writing even if the key turns out to exist, so the check and the
  // insert share one exclusive lock and two processes cannot both report the key as new. The lock
  // lasts until store is destroyed on return.
  if (!store.Open(true, error)) return static_cast<LONG>(error);
  const bool existed = KeyExists(store.image, path);
  if (!existed) {
    RegistryKey& created = store.image[UpperAscii(path)];
    created.path = path;
    if (!store.Save(error)) return static_cast<LONG>(error);
  }
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewKeyHandle(path);
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
  std::string path;
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!FullPath(key, subKey, path)) return ERROR_INVALID_HANDLE;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(false, error)) return static_cast<LONG>(error);
  if (!KeyExists(store.image, path)) return ERROR_FILE_NOT_FOUND;
  *result = NewKeyHandle(path);
  return *result ? ERROR_SUCCESS : ERROR_NOT_ENOUGH_MEMORY;
}

LONG RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  return UnregisterHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  std::string path;
  if (!FullPath(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  if (size && !data) return ERROR_INVALID_PARAMETER;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(true, error)) return static_cast<LONG>(error);
  RegistryKey& target = store.image[UpperAscii(path)];
  target.path = path;
  RegistryValue value;
  value.name = name ? name : "";
  value.type = type;
  value.data.assign(data, data + size);
  // A string is stored with its terminator even if the caller left it out: "hello" passed with
  // size 5 is kept as 6 bytes, and an empty string as a single zero.
  if (type == REG_SZ && (value.data.empty() || value.data.back() != 0)) value.data.push_back(0);
  target.values[UpperAscii(value.name)] = value;
  return store.Save(error) ? ERROR_SUCCESS : static_cast<LONG>(error);
}

LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD size) {
  std::string path;
  if (!FullPath(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(false, error)) return static_cast<LONG>(error);
  auto keyIt = store.image.find(UpperAscii(path));
  if (keyIt == store.image.end()) return ERROR_FILE_NOT_FOUND;
  auto valueIt = keyIt->second.values.find(UpperAscii(name ? name : ""));
  if (valueIt == keyIt->second.values.end()) return ERROR_FILE_NOT_FOUND;
  const RegistryValue& value = valueIt->second;
  if (type) *type = value.type;
  const DWORD needed = static_cast<DWORD>(value.data.size());
  if (!size) return ERROR_SUCCESS;
  // size brings the buffer's room in and takes the value's size out, so the room is saved before
  // it is overwritten. Null data just asks for the size. A buffer of 3 for a 6 byte value gets
  // ERROR_MORE_DATA, a size of 6 and no data.
  const DWORD room = *size;
  *size = needed;
  if (!data) return ERROR_SUCCESS;
  if (room < needed) return ERROR_MORE_DATA;
  if (needed) std::memcpy(data, value.data.data(), needed);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  std::string path;
  if (!FullPath(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(true, error)) return static_cast<LONG>(error);
  auto keyIt = store.image.find(UpperAscii(path));
  if (keyIt == store.image.end() || !keyIt->second.values.erase(UpperAscii(name ? name : "")))
    return ERROR_FILE_NOT_FOUND;
  return store.Save(error) ? ERROR_SUCCESS : static_cast<LONG>(error);
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  std::string path;
  if (!FullPath(key, subKey, path)) return ERROR_INVALID_HANDLE;
  if (path.find('\\') == std::string::npos) return ERROR_ACCESS_DENIED;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(true, error)) return static_cast<LONG>(error);
  if (!KeyExists(store.image, path)) return ERROR_FILE_NOT_FOUND;
  // A key that exists and has no children must have an entry of its own, so the erase below
  // removes exactly that key and leaves no descendants behind.
  if (!Children(store.image, path).empty()) return ERROR_ACCESS_DENIED;
  store.image.erase(UpperAscii(path));
  return store.Save(error) ? ERROR_SUCCESS : static_cast<LONG>(error);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD,
                   FILETIME* lastWrite) {
  std::string path;
  if (!FullPath(key, nullptr, path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  RegistryStore store;
  DWORD error = 0;
  if (!store.Open(false, error)) return static_cast<LONG>(error);
  // The list is built anew on each call and index is just a position in it, so keys created or
  // deleted between calls can shift the numbering.
  const auto names = Children(store.image, path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  auto it = names.begin();
  std::advance(it, index);
  // nameSize counts the terminator on the way in but not on the way out: "{ABC}" needs room for 6
  // and reports 5.
  if (it->size() + 1 > *nameSize) return ERROR_MORE_DATA;
  std::memcpy(name, it->c_str(), it->size() + 1);
  *nameSize = static_cast<DWORD>(it->size());
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}
