#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "qv/win.h"

namespace {

// The test library lies in the program folder of the test (see extra.cmake).
constexpr const char* kLibrary = "QvTestStrings.dll";

TEST(ModuleLoader, StringTableTextsWithWindowsBufferRules) {
  HMODULE module = LoadLibraryA(kLibrary);
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  struct Case {
    UINT id;
    int bufferMax;
    int returned;
    const char* text;
  };
  const Case cases[] = {
      {101, 256, 11, "Velmar Test"},
      {102, 256, 8, "Caf\xE9 \x80 5"},  // Windows-1252 bytes pass unchanged
      {200, 256, 40, "0123456789012345678901234567890123456789"},
      {200, 11, 10, "0123456789"},   // at most bufferMax - 1 characters, then NUL
      {200, 1, 0, ""},
      {201, 256, 0, ""},
      {999, 256, 0, ""},             // missing id
  };
  for (const Case& c : cases) {
    char buffer[300];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(module, c.id, buffer, c.bufferMax), c.returned) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  // A buffer size of 0 hands out the text itself.
  const char* direct = nullptr;
  EXPECT_EQ(LoadStringA(module, 101, reinterpret_cast<LPSTR>(&direct), 0), 11);
  EXPECT_EQ(std::string(direct, 11), "Velmar Test");

  EXPECT_NE(GetProcAddress(module, QV_STRING_TABLE_SYMBOL), nullptr);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(std::string(path).substr(0, 3), "C:\\");
  EXPECT_EQ(std::string(path).substr(length - 17), "\\QvTestStrings.so");
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(ModuleLoader, NamesPathsAndFailures) {
  char exe[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  ASSERT_GT(length, 0u);
  std::string folder = std::string(exe).substr(0, std::string(exe).find_last_of('\\'));
  // A full Windows-form path, and the name without its extension.
  for (std::string name : {folder + "\\QvTestStrings.dll", std::string("QvTestStrings"), folder + "/QvTestStrings.so"}) {
    HMODULE module = LoadLibraryA(name.c_str());
    ASSERT_NE(module, nullptr) << name;
    char buffer[32];
    EXPECT_EQ(LoadStringA(module, 101, buffer, sizeof buffer), 11) << name;
    EXPECT_TRUE(FreeLibrary(module));
  }
  EXPECT_EQ(LoadLibraryA("NoSuchLibrary.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // A file that is no shared object.
  EXPECT_EQ(LoadLibraryA(exe), nullptr);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR));

  // Handles that were never loaded, or are freed, are refused rather than followed.
  int notAModule = 0;
  char buffer[8];
  EXPECT_FALSE(FreeLibrary(&notAModule));
  EXPECT_EQ(GetProcAddress(&notAModule, "x"), nullptr);
  EXPECT_EQ(LoadStringA(&notAModule, 101, buffer, sizeof buffer), 0);
  EXPECT_EQ(LoadStringA(nullptr, 101, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");

  // Short buffers for the module path: truncated, NUL-terminated, 122.
  char small[6];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(exe).substr(0, 5));
}

}  // namespace
