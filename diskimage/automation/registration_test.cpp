#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "automation/testing/automation_client.h"
#include "qv/registry.h"
#include "qv/winerror.h"

namespace {

using autotest::AutomationMachine;

const char kClassKey[] = "CLSID\\{6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12}";

// The default value of a key under HKEY_CLASSES_ROOT, or "(missing)".
std::string DefaultValue(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return "(missing)";
  char buffer[1024] = {};
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "(missing)";
  return type == REG_SZ ? std::string(buffer) : "(not text)";
}

void CollectKeys(const std::string& path, std::set<std::string>& keys) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    const std::string child = path.empty() ? name : path + "\\" + name;
    keys.insert(child);
    CollectKeys(child, keys);
  }
  RegCloseKey(key);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
         sa.st_dev == sb.st_dev;
}

TEST(Registration, WritesExactlyTheClassKeys) {
  AutomationMachine machine;
  EXPECT_EQ(DllRegisterServer(), S_OK);

  std::set<std::string> keys;
  CollectKeys("", keys);
  const std::set<std::string> expected = {
      "QvDiskImage.DiskImage", "QvDiskImage.DiskImage\\CLSID", "CLSID", kClassKey,
      std::string(kClassKey) + "\\ProgID", std::string(kClassKey) + "\\InProcServer32"};
  EXPECT_EQ(keys, expected);

  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage"), "QvDiskImage.DiskImage");
  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage\\CLSID"),
            "{6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12}");
  EXPECT_EQ(DefaultValue(kClassKey), "QvDiskImage.DiskImage");
  EXPECT_EQ(DefaultValue(std::string(kClassKey) + "\\ProgID"), "QvDiskImage.DiskImage");
  // No threading model: objects live in the creator's apartment.
  EXPECT_EQ(DefaultValue(std::string(kClassKey) + "\\InProcServer32", "ThreadingModel"),
            "(missing)");

  // The server path names this very library, in the Windows form.
  const std::string server = DefaultValue(std::string(kClassKey) + "\\InProcServer32");
  ASSERT_EQ(server.rfind("C:\\", 0), 0u) << server;
  std::string linuxPath;
  ASSERT_TRUE(qvp::HostPathToLinux(server, linuxPath));
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info), 0);
  EXPECT_TRUE(SameFile(linuxPath, info.dli_fname)) << linuxPath << " vs " << info.dli_fname;
}

TEST(Registration, RepeatsAndUnregisterRemovesNothing) {
  AutomationMachine machine;
  ASSERT_EQ(DllRegisterServer(), S_OK);
  std::set<std::string> first;
  CollectKeys("", first);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DllUnregisterServer(), S_OK);
  std::set<std::string> after;
  CollectKeys("", after);
  EXPECT_EQ(after, first);
  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage\\CLSID"),
            "{6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12}");
}

TEST(Registration, ReportsSuccessWhenTheRegistryCannotBeWritten) {
  AutomationMachine machine;
  // A folder where the registry file should be makes every write fail.
  ASSERT_EQ(std::system(("mkdir -p '" + machine.Machine().Folder() + "/registry.txt'").c_str()), 0);
  EXPECT_EQ(DllRegisterServer(), S_OK);
  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage"), "(missing)");
}

TEST(Registration, CreatesTheObjectByProgIdAfterRegistering) {
  AutomationMachine machine;
  EXPECT_EQ(autotest::CreateByProgId(), nullptr);
  ASSERT_EQ(DllRegisterServer(), S_OK);
  IDispatch* object = autotest::CreateByProgId();
  ASSERT_NE(object, nullptr);
  void* asDiskImage = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDiskImage, &asDiskImage), S_OK);
  EXPECT_EQ(asDiskImage, object);
  static_cast<IDispatch*>(asDiskImage)->Release();
  void* other = nullptr;
  EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  UINT count = 7;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(object->Release(), 0u);
}

TEST(ClassObject, AnswersOnlyItsClassAndInterfaces) {
  AutomationMachine machine;
  const CLSID other = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(&other, &IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IDispatch, &factory), E_NOINTERFACE);
  EXPECT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IClassFactory, &factory), S_OK);
  auto* classFactory = static_cast<IClassFactory*>(factory);

  void* object = nullptr;
  IUnknown* outer = reinterpret_cast<IUnknown*>(classFactory);
  EXPECT_EQ(classFactory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(classFactory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // A refused interface leaves no object behind.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  classFactory->Release();
}

TEST(ClassObject, CanUnloadOnlyWithoutObjectsAndLocks) {
  AutomationMachine machine;
  void* factory = nullptr;
  ASSERT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IClassFactory, &factory), S_OK);
  auto* classFactory = static_cast<IClassFactory*>(factory);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_IDispatch, &first), S_OK);
  ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_IDiskImage, &second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  static_cast<IDispatch*>(first)->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  static_cast<IDispatch*>(second)->AddRef();
  EXPECT_EQ(static_cast<IDispatch*>(second)->Release(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(static_cast<IDispatch*>(second)->Release(), 0u);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  EXPECT_EQ(classFactory->LockServer(TRUE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(classFactory->LockServer(FALSE), S_OK);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  classFactory->Release();
}

}  // namespace
