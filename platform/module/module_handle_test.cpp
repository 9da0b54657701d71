#include <string>

#include <gtest/gtest.h>

#include "qv/win.h"

namespace {

std::string ModuleFile(HMODULE module) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

TEST(ModuleHandle, FindsTheModuleThatHoldsAnAddress) {
  HMODULE platform = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                 reinterpret_cast<LPCSTR>(&GetModuleHandleExA), &platform));
  const std::string path = ModuleFile(platform);
  EXPECT_EQ(path.rfind("C:\\", 0), 0u) << path;
  EXPECT_NE(path.find("\\libqvplatform.so"), std::string::npos) << path;
  // Counted as a load of its own, so it is freed once more.
  EXPECT_TRUE(FreeLibrary(platform));

  // A library loaded by name answers the same handle from one of its addresses.
  HMODULE strings = LoadLibraryA("QvTestStrings.dll");
  ASSERT_NE(strings, nullptr);
  auto* table = reinterpret_cast<LPCSTR>(GetProcAddress(strings, QV_STRING_TABLE_SYMBOL));
  HMODULE found = nullptr;
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, table,
      &found));
  EXPECT_EQ(found, strings);
  EXPECT_TRUE(FreeLibrary(strings));
  // The unchanged count means the one FreeLibrary above was the last.
  EXPECT_FALSE(FreeLibrary(found));
}

TEST(ModuleHandle, RefusesWhatItCannotAnswer) {
  HMODULE module = reinterpret_cast<HMODULE>(1);
  static const char kByName[] = "libqvplatform.so";
  EXPECT_FALSE(GetModuleHandleExA(0, kByName, &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(module, nullptr);
  int onTheStack = 0;
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCSTR>(&onTheStack), &module));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, kByName, nullptr));
}

}  // namespace
