#include "automation/class_factory.h"

#include <new>
#include <string>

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

bool SetDefaultValue(const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  const LONG rc = RegSetValueExA(key, nullptr, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// This library's path in its short form, as InProcServer32 names it (Linux keeps long names).
bool ShortLibraryPath(std::string& path) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&diskImageFactory), &self))
    return false;
  char longPath[MAX_PATH];
  const DWORD length = GetModuleFileNameA(self, longPath, sizeof longPath);
  FreeLibrary(self);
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
  const HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

HRESULT DiskImageClassFactory::LockServer(BOOL lock) {
  if (lock) LockLibrary();
  else UnlockLibrary();
  return S_OK;
}

const CLSID& DiskImageClassFactory::ClassId() const { return CLSID_DiskImage; }

bool DiskImageClassFactory::UpdateRegistry() const {
  OLECHAR wideText[39];
  StringFromGUID2(&ClassId(), wideText, 39);
  const std::string clsid = qvp::FromWide(std::u16string(wideText, 38));
  const std::string progId = QV_DISKIMAGE_PROGID;
  const std::string classKey = "CLSID\\" + clsid;
  std::string library;
  bool written = SetDefaultValue(progId, progId);
  written = SetDefaultValue(progId + "\\CLSID", clsid) && written;
  written = SetDefaultValue(classKey, progId) && written;
  written = SetDefaultValue(classKey + "\\ProgID", progId) && written;
  written = ShortLibraryPath(library) && SetDefaultValue(classKey + "\\InProcServer32", library) &&
            written;
  return written;
}

DiskImageClassFactory* FindClassFactory(const CLSID& clsid) {
  return clsid == diskImageFactory.ClassId() ? &diskImageFactory : nullptr;
}

bool RegisterAllClassFactories() { return diskImageFactory.UpdateRegistry(); }
