// The library's COM entry points, its identifiers and its application object.
#include "automation/class_factory.h"
#include "automation/library_lock.h"
#include "flat/qvdiskimage.h"
#include "service/service_disk_device.h"

extern "C" {
const CLSID CLSID_DiskImage = QV_CLSID_DISKIMAGE_INIT;
const IID IID_IDiskImage = QV_IID_IDISKIMAGE_INIT;
const GUID LIBID_QvDiskImage = QV_LIBID_QVDISKIMAGE_INIT;
}

namespace {

// Made when the library loads: prepares what the service client's mutex is created with.
class DiskImageApplication {
 public:
  DiskImageApplication() { ClientMutexSecurity(); }
};

DiskImageApplication application;

}  // namespace

HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid == nullptr || iid == nullptr) return E_INVALIDARG;
  DiskImageClassFactory* factory = FindClassFactory(*clsid);
  if (factory == nullptr) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(*iid, object);
}

HRESULT DllCanUnloadNow(void) { return LibraryCanUnload() ? S_OK : S_FALSE; }

// A registration that could not be written in full is reported and taken back, so that no
// half-registered class is left for a later start to find.
HRESULT DllRegisterServer(void) { return RegisterAllClassFactories() ? S_OK : SELFREG_E_CLASS; }

// Leaves the entries in place, as the library always has.
HRESULT DllUnregisterServer(void) { return S_OK; }
