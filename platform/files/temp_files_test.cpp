/*
 * Checks the temporary folder path and the temporary file names, including what is left on disk.
 * The folder test switches TMPDIR and compares lengths as well as text. The name tests work in a
 * scratch folder and tell apart a number of 0, which searches for a free name and creates the
 * file, from a given number, which only formats one. The last test lets threads compete for names
 * in one folder.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qv/win.h"
#include "scratch_folder_for_tests.h"

namespace {

TEST(TempFiles, TempPathIsTmpdirOrVarTmpInTheWindowsForm) {
  char buffer[MAX_PATH];
  setenv("TMPDIR", "/srv/scratch", 1);
  // A successful call counts the characters without the NUL: "C:\srv\scratch\" has 15. The call
  // below with room for 5 answers 16, because the size needed includes it.
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 15u);
  EXPECT_STREQ(buffer, "C:\\srv\\scratch\\");
  EXPECT_EQ(GetTempPathA(5, buffer), 16u);  // too small: the size needed
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), 11u);
  EXPECT_STREQ(buffer, "C:\\var\\tmp\\");
}

TEST(TempFiles, UniqueNamesAreCreatedAtOnce) {
  ScratchFolder folder;
  std::string host = folder.Host();
  char name[MAX_PATH];
  UINT number = GetTempFileNameA(host.c_str(), "QvIniReader", 0, name);
  ASSERT_NE(number, 0u);
  std::string text = name;
  // Folder, "\", the first three characters of the prefix, the number in hexadecimal, ".TMP".
  char expected[32];
  snprintf(expected, sizeof expected, "\\QvI%X.TMP", number);
  EXPECT_EQ(text, host + expected);
  std::string linuxPath;
  ASSERT_TRUE(qvp::HostPathToLinux(text, linuxPath));
  struct stat st;
  ASSERT_EQ(stat(linuxPath.c_str(), &st), 0);
  // The file exists but is empty: creating it is what reserves the name.
  EXPECT_EQ(st.st_size, 0);
  // A given number only forms the name.
  EXPECT_EQ(GetTempFileNameA(host.c_str(), "IMG", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::string(name), host + "\\IMG1A2B.TMP");
  EXPECT_NE(stat((folder.Linux() + "/IMG1A2B.TMP").c_str(), &st), 0);
  // A folder that does not exist.
  EXPECT_EQ(GetTempFileNameA(folder.Host("none").c_str(), "IMG", 0, name), 0u);
  EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR));
}

TEST(TempFiles, ConcurrentCallersNeverShareAName) {
  ScratchFolder folder;
  std::string host = folder.Host();
  std::mutex lock;
  std::set<std::string> names;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(host.c_str(), "IMG", 0, name), 0u);
        // Taken only after the name is returned, so the calls themselves still race and the lock
        // guards just the set.
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_TRUE(names.insert(name).second) << name;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(names.size(), 800u);
}

}  // namespace
