// Share modes between handles on one host file, held in one process and tried from another.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "scratch_folder_for_tests.h"
#include "testing/child_process.h"

namespace {

constexpr DWORD R = GENERIC_READ;
constexpr DWORD W = GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ;
constexpr DWORD SW = FILE_SHARE_WRITE;
constexpr DWORD SD = FILE_SHARE_DELETE;

// Reads with the standard library instead of CreateFileA, so the advisory share locks of a held
// handle don't stop it. A file that is missing or cannot be opened yields an empty string, which
// also fails a comparison with "kept".
std::string Content(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs body in a separate process; its result is what the process answers.
int InAnotherProcess(const std::function<int()>& body) {
  const qvtest::ChildOutcome outcome = qvtest::RunInChild(body);
  // A child that did not exit normally answers -1, which matches neither 0 nor the error codes the
  // tests expect.
  return outcome.exited ? outcome.exitCode : -1;
}

// Answers 0 when the open succeeds and the Windows error otherwise. The child closes its handle
// before answering, so the attempt leaves no lock to disturb the next step.
int OpenElsewhere(const std::string& path, DWORD access, DWORD share, DWORD creation) {
  return InAnotherProcess([&] {
    HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, creation, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return int(GetLastError());
    CloseHandle(file);
    return 0;
  });
}

class ShareModes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the test body opens it.
    std::ofstream(path_, std::ios::binary) << "kept";
  }
  // Must stay declared before path_, whose initializer calls folder_.Linux(); members are
  // initialized in declaration order.
  ScratchFolder folder_;
  std::string path_ = folder_.Linux() + "/file.bin";
};

// The check runs both ways: the second handle's access against the first's share mode, and the
// first's access against the second's. A writer that shares reading admits a reader that shares
// writing. When that reader shares only reading, its own share mode refuses the writer already
// there, and the row expects 32.
TEST_F(ShareModes, LaterOpensFollowWindowsRules) {
  struct Case {
    const char* what;
    DWORD firstAccess, firstShare, firstFlags;
    DWORD secondAccess, secondShare;
    // Either 0 for an admitted open or the error code, and it must be the same from another
    // process and from this one.
    DWORD expected;
  } cases[] = {
      {"no sharing refuses writing", R | W, 0, 0, R | W, SR | SW | SD, ERROR_SHARING_VIOLATION},
      {"no sharing refuses reading", R | W, 0, 0, R, SR | SW | SD, ERROR_SHARING_VIOLATION},
      {"no sharing refuses deleting", R | W, 0, 0, DELETE, SR | SW | SD, ERROR_SHARING_VIOLATION},
      {"a writer's share read admits readers", W, SR, 0, R, SR | SW, 0},
      {"a reader that does not share writing meets a writer", W, SR, 0, R, SR, ERROR_SHARING_VIOLATION},
      {"readers sharing reading", R, SR, 0, R, SR, 0},
      {"a reader refuses writers", R, SR, 0, W, SR | SW, ERROR_SHARING_VIOLATION},
      {"reading shared, writing too", R, SR | SW, 0, R | W, SR, 0},
      {"the later share mode refuses the earlier access", R, SR | SW, 0, R | W, SW,
       ERROR_SHARING_VIOLATION},
      {"attributes only: nothing refused", 0, 0, 0, R | W, 0, 0},
      {"attributes only are never refused", R | W, 0, 0, 0, 0, 0},
      {"delete on close needs delete shared", R, SR | SW, FILE_FLAG_DELETE_ON_CLOSE, R, SR | SW,
       ERROR_SHARING_VIOLATION},
      {"delete on close with delete shared", R, SR | SW | SD, FILE_FLAG_DELETE_ON_CLOSE, R,
       SR | SW | SD, 0},
  };
  for (const Case& c : cases) {
    HANDLE first = CreateFileA(path_.c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING,
                               c.firstFlags, nullptr);
    // The remaining steps of the row mean nothing without the first handle, so a failure here ends
    // the test.
    ASSERT_NE(first, INVALID_HANDLE_VALUE) << c.what << ": " << GetLastError();
    // The child's handle is closed again by the time this returns, so the open below competes with
    // the first handle alone.
    EXPECT_EQ(OpenElsewhere(path_, c.secondAccess, c.secondShare, OPEN_EXISTING), int(c.expected))
        << c.what;
    // Within one process the same rules hold.
    HANDLE second = CreateFileA(path_.c_str(), c.secondAccess, c.secondShare, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The last error is read only after a failure, since a successful open need not clear an older
    // one.
    EXPECT_EQ(second == INVALID_HANDLE_VALUE ? GetLastError() : 0u, c.expected) << c.what;
    // Left open, this handle would make the exclusive open at the end of the row fail.
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    ASSERT_TRUE(CloseHandle(first));
    // Closing the first handle deleted the file in these rows; the OPEN_EXISTING below and the
    // next row need it back.
    if (c.firstFlags & FILE_FLAG_DELETE_ON_CLOSE) std::ofstream(path_, std::ios::binary) << "kept";
    // Closed, the file opens anywhere again.
    EXPECT_EQ(OpenElsewhere(path_, R | W, 0, OPEN_EXISTING), 0) << c.what;
  }
}

// A refused open empties nothing and creates nothing over the held file, whatever it asked for.
TEST_F(ShareModes, RefusedWritersLeaveTheHeldFileAlone) {
  // Share mode 0 refuses reading, writing and deleting alike, so one held handle is enough to
  // block all the operations below, including the copy that merely reads the file.
  HANDLE held = CreateFileA(path_.c_str(), R | W, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string copy = folder_.Linux() + "/copy.bin";
  std::ofstream(copy, std::ios::binary) << "other";
  const std::string moved = folder_.Linux() + "/moved.bin";
  struct Case {
    const char* what;
    // The bodies capture the paths by reference and run in the loop below, while those locals are
    // still alive.
    std::function<int()> body;
  } cases[] = {
      {"CREATE_ALWAYS", [&] { return OpenElsewhere(path_, W, SR | SW, CREATE_ALWAYS); }},
      {"TRUNCATE_EXISTING", [&] { return OpenElsewhere(path_, W, SR | SW, TRUNCATE_EXISTING); }},
      {"OPEN_ALWAYS", [&] { return OpenElsewhere(path_, W, SR | SW, OPEN_ALWAYS); }},
      {"CopyFileA onto it", [&] {
         return InAnotherProcess([&] {
           return CopyFileA(copy.c_str(), path_.c_str(), FALSE) ? 0 : int(GetLastError());
         });
       }},
      {"CopyFileA from it", [&] {
         return InAnotherProcess([&] {
           return CopyFileA(path_.c_str(), moved.c_str(), FALSE) ? 0 : int(GetLastError());
         });
       }},
      {"DeleteFileA", [&] {
         return InAnotherProcess([&] { return DeleteFileA(path_.c_str()) ? 0 : int(GetLastError()); });
       }},
      {"MoveFileExA of it", [&] {
         return InAnotherProcess([&] {
           return MoveFileExA(path_.c_str(), moved.c_str(), 0) ? 0 : int(GetLastError());
         });
       }},
      {"MoveFileExA over it", [&] {
         return InAnotherProcess([&] {
           return MoveFileExA(copy.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)
                      ? 0
                      : int(GetLastError());
         });
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.body(), int(ERROR_SHARING_VIOLATION)) << c.what;
    // Truncating before the share check would leave this empty even though the call itself
    // reported 32.
    EXPECT_EQ(Content(path_), "kept") << c.what;
    // The source of the refused copy and of the refused replacing move must still be in place with
    // its own bytes.
    EXPECT_EQ(Content(copy), "other") << c.what;
  }
  ASSERT_TRUE(CloseHandle(held));
  // The copy that was refused above now succeeds, which shows that the held handle caused the
  // refusal and not the paths or permissions.
  EXPECT_TRUE(CopyFileA(copy.c_str(), path_.c_str(), FALSE));
  EXPECT_EQ(Content(path_), "other");
}

// A handle that shares deleting lets the file go; the source of a copy cannot be its target.
TEST_F(ShareModes, SharedDeleteAndCopyOntoItself) {
  HANDLE held = CreateFileA(path_.c_str(), R, SR | SD, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Deleting needs only that the open handle shares it; the handle's missing FILE_SHARE_WRITE
  // plays no part.
  EXPECT_EQ(InAnotherProcess([&] { return DeleteFileA(path_.c_str()) ? 0 : int(GetLastError()); }),
            0);
  ASSERT_TRUE(CloseHandle(held));
  // The delete above removed the file, so the copy check needs a new one.
  std::ofstream(path_, std::ios::binary) << "kept";
  EXPECT_FALSE(CopyFileA(path_.c_str(), path_.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  // Opening the target for truncation before noticing that it is also the source would have lost
  // these bytes.
  EXPECT_EQ(Content(path_), "kept");
}

}  // namespace
