// The class factory of the automation object and the registry entries that make it creatable.
#pragma once
#include "qv/oleauto.h"

class DiskImageClassFactory final : public IClassFactory {
 public:
  // The factory lives as long as the library: references do not delete it.
  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  const CLSID& ClassId() const;
  // Writes the ProgID and CLSID keys under HKEY_CLASSES_ROOT; false when a write failed.
  bool UpdateRegistry() const;
};

// The library's factories, looked up by DllGetClassObject and registered by DllRegisterServer.
DiskImageClassFactory* FindClassFactory(const CLSID& clsid);
bool RegisterAllClassFactories();
