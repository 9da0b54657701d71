#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv/win.h"
#include "scratch_folder_for_tests.h"
#include "testing/child_process.h"

namespace {

// Every name a search finds, in order; the error that ended it.
std::vector<std::string> Search(const std::string& pattern, DWORD* endError) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    *endError = GetLastError();
    return names;
  }
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  *endError = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return names;
}

class FindFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.log", "B.LOG", "c.txt", "noext", "ab.log.bak"}) {
      std::ofstream(folder_.Linux() + "/" + name) << name;
    }
    mkdir((folder_.Linux() + "/sub").c_str(), 0777);
  }
  ScratchFolder folder_;
};

struct SearchCase {
  const char* pattern;
  std::vector<std::string> names;
  DWORD endError;
};

TEST_F(FindFiles, WildcardsNoMatchAndEnd) {
  const SearchCase cases[] = {
      {"*", {".", "..", "a.log", "ab.log.bak", "B.LOG", "c.txt", "noext", "sub"}, ERROR_NO_MORE_FILES},
      {"*.*", {".", "..", "a.log", "ab.log.bak", "B.LOG", "c.txt", "noext", "sub"}, ERROR_NO_MORE_FILES},
      {"*.log", {"a.log", "B.LOG"}, ERROR_NO_MORE_FILES},  // case-insensitive, as on Windows
      {"?.LOG", {"a.log", "B.LOG"}, ERROR_NO_MORE_FILES},
      {"a*", {"a.log", "ab.log.bak"}, ERROR_NO_MORE_FILES},
      {"C.TXT", {"c.txt"}, ERROR_NO_MORE_FILES},
      {"s?b", {"sub"}, ERROR_NO_MORE_FILES},
      {"*.exe", {}, ERROR_FILE_NOT_FOUND},
      {"missing", {}, ERROR_FILE_NOT_FOUND},
      {"nofolder\\*", {}, ERROR_PATH_NOT_FOUND},
      {"c.txt\\*", {}, ERROR_PATH_NOT_FOUND},
  };
  for (const SearchCase& c : cases) {
    DWORD endError = 0;
    EXPECT_EQ(Search(folder_.Host(c.pattern), &endError), c.names) << c.pattern;
    EXPECT_EQ(endError, c.endError) << c.pattern;
  }
}

TEST_F(FindFiles, FindDataDescribesTheEntry) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(folder_.Host("c.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
  FindClose(h);
  h = FindFirstFileA(folder_.Host("sub").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  // A search handle is not a file handle and the other way round.
  DWORD done;
  char buffer[1];
  EXPECT_FALSE(ReadFile(h, buffer, 1, &done, nullptr));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(FindFiles, NamesWithoutAnAnsiFormShowDefaultCharacters) {
  std::ofstream(folder_.Linux() + "/\xCE\xA3igma.txt") << "x";  // Greek capital sigma
  std::ofstream(folder_.Linux() + "/caf\xC3\xA9.txt") << "x";
  DWORD endError;
  EXPECT_EQ(Search(folder_.Host("*igma.txt"), &endError), std::vector<std::string>{"?igma.txt"});
  EXPECT_EQ(Search(folder_.Host("caf?.txt"), &endError), std::vector<std::string>{"caf\xE9.txt"});
  // The default character is no name: the file cannot be opened by what the search showed.
  EXPECT_EQ(GetFileAttributesA(folder_.Host("?igma.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_NE(GetFileAttributesA(folder_.Host("caf\xE9.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// "\" and ":" are plain bytes in a Linux name, but a path's separators and drive to everyone who
// reads a Windows name: a search never hands them on.
TEST_F(FindFiles, NamesHoldingPathCharactersShowDefaultCharacters) {
  mkdir((folder_.Linux() + "/deep").c_str(), 0777);
  std::ofstream(folder_.Linux() + "/deep/..\\secret.txt") << "x";
  std::ofstream(folder_.Linux() + "/deep/c:d.txt") << "x";
  mkdir((folder_.Linux() + "/deep/..\\..\\x").c_str(), 0777);
  DWORD endError;
  EXPECT_EQ(Search(folder_.Host("deep\\*"), &endError),
            (std::vector<std::string>{".", "..", "..?..?x", "..?secret.txt", "c?d.txt"}));
  EXPECT_EQ(endError, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  // What the search showed opens nothing.
  for (const char* shown : {"deep\\..?secret.txt", "deep\\c?d.txt", "deep\\..?..?x"}) {
    EXPECT_EQ(GetFileAttributesA(folder_.Host(shown).c_str()), INVALID_FILE_ATTRIBUTES) << shown;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME)) << shown;
  }
}

// "*" and "?" are legal in a Linux name; the pattern's wildcards still match them.
TEST_F(FindFiles, NamesHoldingWildcardCharactersAreListed) {
  mkdir((folder_.Linux() + "/stars").c_str(), 0777);
  for (const char* name : {"*x.txt", "a*b", "?q", "a.txt", "**"}) std::ofstream(folder_.Linux() + "/stars/" + name) << "x";
  const SearchCase cases[] = {
      {"stars\\*", {"**", "*x.txt", ".", "..", "?q", "a*b", "a.txt"}, ERROR_NO_MORE_FILES},
      {"stars\\*.txt", {"*x.txt", "a.txt"}, ERROR_NO_MORE_FILES},
      {"stars\\*x.*", {"*x.txt"}, ERROR_NO_MORE_FILES},
      {"stars\\a*", {"a*b", "a.txt"}, ERROR_NO_MORE_FILES},
      {"stars\\?*", {"**", "*x.txt", ".", "..", "?q", "a*b", "a.txt"}, ERROR_NO_MORE_FILES},
  };
  for (const SearchCase& c : cases) {
    DWORD endError = 0;
    EXPECT_EQ(Search(folder_.Host(c.pattern), &endError), c.names) << c.pattern;
    EXPECT_EQ(endError, c.endError) << c.pattern;
  }
}

// The error that ends a search, as a user who is not root sees it (file modes bind such a user).
DWORD EndErrorOfSearchAsAnotherUser(const std::string& pattern) {
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      return 2;
    DWORD endError = 0;
    Search(pattern, &endError);
    std::printf("%u", static_cast<unsigned>(endError));
    return 0;
  });
  return outcome.exited && outcome.exitCode == 0 ? static_cast<DWORD>(std::stoul(outcome.printed)) : 0;
}

// Only a link whose target does not exist is left out; one that cannot be followed for another
// reason fails the search with that reason, as the same file reached directly would.
TEST(FindFilesLinks, LinksThatCannotBeFollowedFailTheSearch) {
  const struct {
    const char* name;
    std::string target;
    DWORD endError;
  } cases[] = {
      {"dangling", "nowhere", ERROR_NO_MORE_FILES},
      {"beneath a file", "a.txt/x", ERROR_NO_MORE_FILES},
      {"loop", "loop", ERROR_CANT_RESOLVE_FILENAME},
      {"too long", std::string(300, 'n'), ERROR_FILENAME_EXCED_RANGE},
      {"locked away", "closed/a.txt", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    ASSERT_EQ(chmod(folder.Linux().c_str(), 0755), 0);
    std::ofstream(folder.Linux() + "/a.txt") << "a";
    ASSERT_EQ(mkdir((folder.Linux() + "/closed").c_str(), 0700), 0);
    std::ofstream(folder.Linux() + "/closed/a.txt") << "a";
    ASSERT_EQ(symlink(c.target.c_str(), (folder.Linux() + "/" + c.name).c_str()), 0);
    EXPECT_EQ(EndErrorOfSearchAsAnotherUser(folder.Host("*.txt")), ERROR_NO_MORE_FILES) << c.name;
    EXPECT_EQ(EndErrorOfSearchAsAnotherUser(folder.Host("*")), c.endError) << c.name;
  }
}

// A folder whose entries lie beyond the host's path limit: the search cannot tell what they are and
// fails with 206 rather than leave them out. Links that lead nowhere are still left out.
TEST_F(FindFiles, EntriesBeyondThePathLimitFailTheSearchDanglingLinksAreLeftOut) {
  ASSERT_EQ(symlink("nowhere", (folder_.Linux() + "/dangling").c_str()), 0);
  DWORD endError = 0;
  EXPECT_EQ(Search(folder_.Host("*"), &endError),
            (std::vector<std::string>{".", "..", "a.log", "ab.log.bak", "B.LOG", "c.txt", "noext", "sub"}));
  EXPECT_EQ(endError, static_cast<DWORD>(ERROR_NO_MORE_FILES));

  // Folders of 200-character names, each made inside the last: the last one's path is too long
  // for the host, its parent's still fits.
  const std::string name(200, 'd');
  std::string linuxPath = folder_.Linux();
  std::string hostPath = folder_.Host();
  int parent = open(linuxPath.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(parent, 0);
  for (;;) {
    ASSERT_EQ(mkdirat(parent, name.c_str(), 0777), 0);
    if (linuxPath.size() + 1 + name.size() >= PATH_MAX) break;
    const int inner = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(parent);
    ASSERT_GE(inner, 0);
    parent = inner;
    linuxPath += "/" + name;
    hostPath += "\\" + name;
  }
  EXPECT_EQ(Search(hostPath + "\\*", &endError), std::vector<std::string>{});
  EXPECT_EQ(endError, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // What is left can be removed by path.
  EXPECT_EQ(unlinkat(parent, name.c_str(), AT_REMOVEDIR), 0);
  close(parent);
}

}  // namespace
