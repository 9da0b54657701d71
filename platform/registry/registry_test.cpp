/*
 * Exercises the registry functions through their public calls against a private store on disk. The
 * fixture makes a new temporary folder and names it in QVPLAT_MACHINE before each test, then
 * clears the variable and deletes the folder. The functions load the store from its file whenever
 * they read a key, so a value read back has been through both saving and parsing.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "qv/registry.h"
#include "qv/winerror.h"

namespace {

// Each test gets a registry of its own in a fresh machine folder.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/qvregXXXXXX";
    folder_ = mkdtemp(pattern);
    setenv("QVPLAT_MACHINE", folder_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QVPLAT_MACHINE");
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
};

// Opens the key, reads one value and closes the key again. The result is "" both for an empty
// string and for a failure, so pass rc to tell them apart; it receives the code of the open if
// that failed, otherwise that of the query.
std::string ReadString(HKEY root, const char* path, const char* name, LONG* rc = nullptr) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
  if (result == ERROR_SUCCESS) {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc) *rc = result;
    return result == ERROR_SUCCESS ? buffer : "";
  }
  if (rc) *rc = result;
  return "";
}

TEST_F(RegistryTest, CreatedKeysAndValuesPersistAndMatchCaseInsensitively) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{ABC}\\InProcServer32", 0, nullptr, 0,
                            KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  const char path[] = "C:\\opt\\QVDISK~1.SO";
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           sizeof path),
            ERROR_SUCCESS);
  DWORD number = 42;
  ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // The key was created in mixed case and is read in lower case; both spellings are upper-cased to
  // the same map key. The name "" finds the value that was set with a null name.
  EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, "clsid\\{abc}\\inprocserver32", ""), path);
  // The parent exists although only its child was created.
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &parent), ERROR_SUCCESS);
  char name[64];
  DWORD nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "{ABC}");
  // The first call left the length 5 here, without the terminator, so the capacity has to be set
  // again.
  nameSize = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(parent, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  // A parent with children cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(parent, "{ABC}"), ERROR_ACCESS_DENIED);
  RegCloseKey(parent);
}

TEST_F(RegistryTest, QueriesReportSizesMissingValuesAndShortBuffers) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("hello"), 6),
            ERROR_SUCCESS);
  DWORD size = 0, type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  char small[3];
  // There is room for 3 bytes and the value has 6: the call fails, but size must still report the
  // 6 needed.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, "Other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "Text"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Text"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test"), ERROR_SUCCESS);
  LONG rc = 0;
  ReadString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test", "", &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EmptyMachineHasNoKeysAndBadHandlesAreRefused) {
  LONG rc = 0;
  // The new folder has no lock file yet, which a read-only open takes as an empty registry. The
  // result is therefore a missing key and not a failure to reach the store.
  ReadString(HKEY_CLASSES_ROOT, "QvDiskImage.DiskImage", "", &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x1234), "X", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
}

}  // namespace
