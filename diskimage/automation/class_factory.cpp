/*
 * Hands out the class object through which COM clients create the disk image object, and writes
 * the registry keys that lead clients to it. One static factory serves the library:
 * FindClassFactory compares the requested class id with the factory's own, and CreateInstance
 * builds a fresh CDiskImage per call. Registration works like a small transaction: a key's earlier
 * state is recorded, its default value is written, and the first failure rolls the recorded keys
 * back in reverse. The library path is worked out before the first write, so a failure there
 * leaves the registry untouched.
 */
#include "automation/class_factory.h"

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "automation/disk_image_object.h"
#include "automation/library_lock.h"
#include "flat/qvdiskimage.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"
#include "qv/module.h"
#include "qv/registry.h"
#include "qv/winerror.h"

namespace {

DiskImageClassFactory diskImageFactory;

// A key's default value as it was before registration touched it.
struct KeyBefore {
  std::string path;
  bool existed = false;
  bool hadValue = false;
  std::string value;
};

KeyBefore ReadKeyBefore(const std::string& path) {
  KeyBefore before;
  before.path = path;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return before;
  before.existed = true;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::string value(size, '\0');
    if (RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) == ERROR_SUCCESS) {
      // The reported size normally counts the terminator, so the text is cut at its first NUL:
      // "abc" is read as 4 bytes and kept as 3. Data stored without a terminator keeps its full
      // size.
      value.resize(value.find('\0') == std::string::npos ? size : value.find('\0'));
      before.hadValue = true;
      before.value = value;
    }
  }
  RegCloseKey(key);
  return before;
}

bool SetDefaultValue(const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // REG_SZ data must include its terminator, hence size() + 1: a 38-character class id is written
  // as 39 bytes.
  const LONG rc = RegSetValueExA(key, nullptr, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Puts a key back as it was: removed when registration made it, else its old default value.
void RestoreKey(const KeyBefore& before) {
  if (!before.existed) {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, before.path.c_str());
    return;
  }
  if (before.hadValue) {
    SetDefaultValue(before.path, before.value);
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, before.path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, nullptr);
  RegCloseKey(key);
}

// This library's path in its short form, as InProcServer32 names it (Linux keeps long names).
bool ShortLibraryPath(std::string& path) {
  HMODULE self = nullptr;
  // Looking the module up by an address inside it finds this library whatever its file is called.
  // The call adds a reference to the module, which FreeLibrary gives back once the path is read.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&diskImageFactory), &self))
    return false;
  char longPath[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, longPath, sizeof longPath);
  FreeLibrary(self);
  // A truncated name is reported as the full buffer size, so a length that reaches the buffer size
  // counts as failure, not as a usable path.
  if (length == 0 || length >= sizeof longPath) return false;
  char shortPath[MAX_PATH];
  const DWORD shortLength = GetShortPathNameA(longPath, shortPath, sizeof shortPath);
  if (shortLength == 0 || shortLength >= sizeof shortPath) return false;
  path.assign(shortPath, shortLength);
  return true;
}

}  // namespace

HRESULT DiskImageClassFactory::QueryInterface(const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT DiskImageClassFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  auto* created = new (std::nothrow) CDiskImage;
  if (created == nullptr) return E_OUTOFMEMORY;
  // The new object starts with one reference. A successful QueryInterface makes it two and the
  // Release below leaves the caller's one; after a failed one, the same Release drops the count to
  // zero and deletes the object.
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

HRESULT DiskImageClassFactory::LockServer(BOOL lock) {
  // Uses the same library lock that a CDiskImage takes in its constructor and gives back in its
  // destructor.
  if (lock) LockLibrary();
  else UnlockLibrary();
  return S_OK;
}

const CLSID& DiskImageClassFactory::ClassId() const { return CLSID_DiskImage; }

bool DiskImageClassFactory::UpdateRegistry() const {
  // A GUID in text form has 32 hex digits, 4 hyphens and 2 braces, 38 characters in all; the 39th
  // element holds the terminator, which the string below leaves out.
  OLECHAR wideText[39];
  StringFromGUID2(&ClassId(), wideText, 39);
  const std::string clsid = qvp::FromWide(std::u16string(wideText, 38));
  const std::string progId = QV_DISKIMAGE_PROGID;
  const std::string classKey = "CLSID\\" + clsid;
  std::string library;
  if (!ShortLibraryPath(library)) return false;
  // Parents before children, so that undoing in reverse order empties each key before its parent.
  const std::pair<std::string, std::string> entries[] = {
      {progId, progId},
      {progId + "\\CLSID", clsid},
      {classKey, progId},
      {classKey + "\\ProgID", progId},
      {classKey + "\\InProcServer32", library},
  };
  std::vector<KeyBefore> touched;
  for (const auto& [path, value] : entries) {
    // Recorded before the write, so that a key which was created but whose value could not be set
    // is also undone.
    touched.push_back(ReadKeyBefore(path));
    if (SetDefaultValue(path, value)) continue;
    // Half a registration would name a class that cannot be created: take it all back.
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) RestoreKey(*it);
    return false;
  }
  return true;
}

DiskImageClassFactory* FindClassFactory(const CLSID& clsid) {
  return clsid == diskImageFactory.ClassId() ? &diskImageFactory : nullptr;
}

bool RegisterAllClassFactories() { return diskImageFactory.UpdateRegistry(); }
