#include <elf.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "files/scratch_folder_for_tests.h"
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

// The test library's bytes (it lies beside the test program).
std::string TestLibraryBytes() {
  char exe[4096];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return {};
  const std::string program(exe, static_cast<size_t>(length));
  std::ifstream in(program.substr(0, program.find_last_of('/')) + "/QvTestStrings.so", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where the library's last load segment ends in the file.
size_t EndOfLoadSegments(const std::string& library) {
  ElfW(Ehdr) header;
  memcpy(&header, library.data(), sizeof header);
  size_t end = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    memcpy(&segment, library.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
  }
  return end;
}

// Libraries that would stop the process inside the system loader (a cut copy maps pages beyond
// the file's end) are refused with 193 before it sees them.
TEST(ModuleLoader, ACutOrForeignLibraryIsRefusedInsteadOfLoaded) {
  const std::string whole = TestLibraryBytes();
  ASSERT_GT(whole.size(), 8192u);
  const size_t end = EndOfLoadSegments(whole);
  ASSERT_GT(end, 4096u);
  ElfW(Ehdr) header;
  memcpy(&header, whole.data(), sizeof header);
  const size_t programHeadersEnd = header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr));

  std::string otherMachine = whole;
  otherMachine[offsetof(ElfW(Ehdr), e_machine)] ^= 0x40;
  std::string otherClass = whole;
  otherClass[EI_CLASS] = whole[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
  std::string randomBytes(whole.size(), 0);
  std::mt19937 generator(24);
  for (char& c : randomBytes) c = static_cast<char>(generator());

  const struct {
    const char* what;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"an empty file", "", false},
      {"half a header", whole.substr(0, sizeof header / 2), false},
      {"the header alone", whole.substr(0, sizeof header), false},
      {"program headers cut", whole.substr(0, programHeadersEnd - 1), false},
      {"cut at 1 KiB", whole.substr(0, 1024), false},
      {"cut at 4 KiB", whole.substr(0, 4096), false},
      {"cut at half its load segments", whole.substr(0, end / 2), false},
      {"its last load segment one byte short", whole.substr(0, end - 1), false},
      {"another machine's", otherMachine, false},
      {"another class's", otherClass, false},
      {"random bytes", randomBytes, false},
      {"without what follows its load segments", whole.substr(0, end), true},
      {"whole", whole, true},
  };
  ScratchFolder folder;
  int number = 0;
  for (const auto& c : cases) {
    // Each case under a name of its own: the system loader keeps what it has loaded.
    const std::string name = "case" + std::to_string(number++) + ".so";
    std::ofstream(folder.Linux() + "/" + name, std::ios::binary) << c.bytes;
    SetLastError(0);
    HMODULE module = LoadLibraryA(folder.Host(name).c_str());
    EXPECT_EQ(module != nullptr, c.loads) << c.what;
    if (module != nullptr) {
      char text[32];
      EXPECT_EQ(LoadStringA(module, 101, text, sizeof text), 11) << c.what;
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.what;
    }
  }
}

}  // namespace
