/*
 * Tests how the library registers itself, hands out its class factory and tells whether it can be
 * unloaded. Each test builds its own AutomationMachine, whose registry starts without the class,
 * and calls the library's entry points directly or through autotest. The registration tests read
 * keys and values back and compare them with a fixed list or an earlier snapshot. The unload test
 * depends on exact pairs of references and locks, since one left over would keep the library
 * loaded.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "automation/testing/automation_client.h"
#include "qv/oleauto.h"
#include "qv/registry.h"
#include "testing/child_process.h"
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
  // One byte is held back, so the zero-filled buffer always ends the text, even for a value stored
  // without its terminator.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "(missing)";
  return type == REG_SZ ? std::string(buffer) : "(not text)";
}

// Adds the full path of each key below path, going down into each one; the empty path is
// HKEY_CLASSES_ROOT itself. Values are not collected, so equal sets say nothing about them.
void CollectKeys(const std::string& path, std::set<std::string>& keys) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.empty() ? nullptr : path.c_str(), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  for (DWORD i = 0;; ++i) {
    char name[256];
    // Set again in each round, because RegEnumKeyExA replaces it with the length of the name it
    // returned.
    DWORD size = sizeof name;
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    const std::string child = path.empty() ? name : path + "\\" + name;
    keys.insert(child);
    CollectKeys(child, keys);
  }
  RegCloseKey(key);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Compares inode and device, so two spellings of one path or a symbolic link count as the same
// file. A path that stat cannot read makes it false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
         sa.st_dev == sb.st_dev;
}

TEST(Registration, WritesExactlyTheClassKeys) {
  AutomationMachine machine;
  EXPECT_EQ(autotest::RegisterModule(), S_OK);

  std::set<std::string> keys;
  CollectKeys("", keys);
  // The sets must be equal, so a key too many fails the test as well as one missing. CLSID is
  // listed as the parent of the class key.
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

  // The server path names the registered library itself, in the Windows form.
  const std::string server = DefaultValue(std::string(kClassKey) + "\\InProcServer32");
  ASSERT_EQ(server.rfind("C:\\", 0), 0u) << server;
  std::string linuxPath;
  // Maps the Windows path back to Linux, as the text alone cannot be compared with the module's
  // path.
  ASSERT_TRUE(qvp::HostPathToLinux(server, linuxPath));
  EXPECT_TRUE(SameFile(linuxPath, QV_DISKIMAGE_MODULE))
      << linuxPath << " vs " << QV_DISKIMAGE_MODULE;
}

// Unregistering reports success but leaves the keys, so the registry afterwards equals the one
// after the first registration.
TEST(Registration, RepeatsAndUnregisterRemovesNothing) {
  AutomationMachine machine;
  ASSERT_EQ(autotest::RegisterModule(), S_OK);
  std::set<std::string> first;
  CollectKeys("", first);
  EXPECT_EQ(autotest::RegisterModule(), S_OK);
  EXPECT_EQ(autotest::UnregisterModule(), S_OK);
  std::set<std::string> after;
  CollectKeys("", after);
  EXPECT_EQ(after, first);
  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage\\CLSID"),
            "{6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12}");
}

TEST(Registration, FailsWhenTheRegistryCannotBeWritten) {
  AutomationMachine machine;
  // A folder where the registry file should be makes every write fail.
  ASSERT_EQ(std::system(("mkdir -p '" + machine.Machine().Folder() + "/registry.txt'").c_str()), 0);
  EXPECT_EQ(autotest::RegisterModule(), SELFREG_E_CLASS);
  EXPECT_EQ(DefaultValue("QvDiskImage.DiskImage"), "(missing)");
}

// Registry writes that stop part of the way (a file size limit, in a child process) leave the
// registry as it was: no ProgID naming a class without a server.
TEST(Registration, AWriteFailingHalfWayTakesEverythingBack) {
  AutomationMachine machine;
  HKEY other = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", 0,
                            nullptr, 0, KEY_WRITE, nullptr, &other, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(other, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Other"), 6),
            ERROR_SUCCESS);
  RegCloseKey(other);
  std::set<std::string> before;
  CollectKeys("", before);
  const std::string registryFile = machine.Machine().Folder() + "/registry.txt";
  // Registers in a child process, so that the limit does not outlast the call. Going over
  // RLIMIT_FSIZE raises SIGXFSZ, which would kill the process by default; ignoring it makes the
  // write fail with an error instead. The exit code tells the outcome: 0 registered, 1
  // SELFREG_E_CLASS, 2 something else.
  const auto Register = [](rlim_t bytes) {
    return qvtest::RunInChild([bytes] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      const HRESULT result = autotest::RegisterModule();
      return result == S_OK ? 0 : result == SELFREG_E_CLASS ? 1 : 2;
    });
  };
  const std::string saved = ReadText(registryFile);
  // An unlimited run first shows how large the file gets; the old text is then put back for the
  // limited runs to start from.
  const qvtest::ChildOutcome whole = Register(RLIM_INFINITY);
  ASSERT_TRUE(whole.exited);
  ASSERT_EQ(whole.exitCode, 0);
  const size_t registeredSize = ReadText(registryFile).size();
  ASSERT_GT(registeredSize, saved.size());
  WriteText(registryFile, saved);

  // Stops just past the old size, half way and one byte short: for a file growing from 100 to 500
  // bytes the limits would be 101, 300 and 499. The old content fits under each of them, so it can
  // be restored.
  for (const size_t limit : {saved.size() + 1, (saved.size() + registeredSize) / 2, registeredSize - 1}) {
    const qvtest::ChildOutcome outcome = Register(limit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 1) << limit;
    std::set<std::string> after;
    CollectKeys("", after);
    EXPECT_EQ(after, before) << limit;
    EXPECT_EQ(DefaultValue("CLSID\\{00000000-1111-2222-3333-444444444444}"), "Other") << limit;
  }
}

TEST(Registration, CreatesTheObjectByProgIdAfterRegistering) {
  AutomationMachine machine;
  EXPECT_EQ(autotest::CreateByProgId(), nullptr);
  ASSERT_EQ(autotest::RegisterModule(), S_OK);
  IDispatch* object = autotest::CreateByProgId();
  ASSERT_NE(object, nullptr);
  void* asDiskImage = nullptr;
  ASSERT_EQ(object->QueryInterface(IID_IDiskImage, &asDiskImage), S_OK);
  // The object gives out the same pointer for both interfaces. The reference gained is released at
  // once, so that the last Release gets to 0.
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
  // Starts non-null, so the test sees that a refused request clears it.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(&other, &IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IDispatch, &factory), E_NOINTERFACE);
  EXPECT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IClassFactory, nullptr), E_POINTER);
  ASSERT_EQ(DllGetClassObject(&CLSID_DiskImage, &IID_IClassFactory, &factory), S_OK);
  auto* classFactory = static_cast<IClassFactory*>(factory);

  void* object = nullptr;
  // A non-null outer object asks for aggregation; the factory is just at hand.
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
  // A factory alone does not hold the library.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_IDispatch, &first), S_OK);
  ASSERT_EQ(classFactory->CreateInstance(nullptr, IID_IDiskImage, &second), S_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  static_cast<IDispatch*>(first)->Release();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  // Takes a second reference to the same object: the first Release returns 1 and the library must
  // stay loaded, the next returns 0 and lets it go.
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
