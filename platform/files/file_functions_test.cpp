/*
 * Runs the Windows file functions on real files and checks what they return, which error they
 * leave and what is then on disk. A test usually prepares and inspects files through
 * folder.Linux() paths and calls the functions with folder.Host() paths for the same files.
 * GetLastError is read straight after the call it belongs to, because a later call may replace the
 * value. Steps that get killed, may block or must give up root run in a child process, which
 * reports back by exit state, printed text or a pipe.
 */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qv/win.h"
#include "scratch_folder_for_tests.h"
#include "testing/child_process.h"
#include "testing/full_folder.h"
#include "testing/lease_holder.h"

namespace {

// The temporary stream closes at the end of the statement, so the text is in the file before the
// next line runs. An existing file is emptied first.
void WriteText(const std::string& linuxPath, const std::string& text) { std::ofstream(linuxPath) << text; }

// A missing file also reads as "", so a test that must tell it from an empty file asks Exists as
// well.
std::string ReadText(const std::string& linuxPath) {
  std::ifstream in(linuxPath);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// access follows links, so a link whose target is gone counts as missing.
bool Exists(const std::string& linuxPath) { return access(linuxPath.c_str(), F_OK) == 0; }

// One disposition tried on a file that is there or not, with the outcome expected for the handle,
// the error and the content.
struct DispositionCase {
  DWORD creation;
  bool fileExists;
  bool opens;
  DWORD error;          // the thread's error afterwards
  const char* content;  // what the file holds afterwards ("" = empty, nullptr = no file)
};

// The error matters on success too: CREATE_ALWAYS and OPEN_ALWAYS open an existing file and still
// leave ERROR_ALREADY_EXISTS. The last two rows, 0 and 6, lie just outside the valid dispositions
// 1 to 5 and must leave the file untouched.
TEST(FileFunctions, CreationDispositions) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, NO_ERROR, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, NO_ERROR, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, NO_ERROR, "old"},
      {OPEN_ALWAYS, false, true, NO_ERROR, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
      {0, true, false, ERROR_INVALID_PARAMETER, "old"},
      {6, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const DispositionCase& c : cases) {
    // A fresh folder for each case, so no file from an earlier row can change what a disposition
    // finds.
    ScratchFolder folder;
    std::string file = folder.Linux() + "/f.bin";
    if (c.fileExists) WriteText(file, "old");
    // A value no row expects: the rows with NO_ERROR pass only if CreateFileA itself resets the
    // error.
    SetLastError(12345);
    HANDLE h = CreateFileA(folder.Host("f.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.creation,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << "disposition " << c.creation << " exists " << c.fileExists;
    EXPECT_EQ(GetLastError(), c.error) << "disposition " << c.creation << " exists " << c.fileExists;
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // With no file expected, reading would give "" and hide a file created by mistake, so
    // existence is checked instead.
    if (c.content == nullptr) {
      EXPECT_FALSE(Exists(file));
    } else {
      EXPECT_EQ(ReadText(file), c.content);
    }
  }
}

// A missing last name gives "file not found", a missing folder before it "path not found". Opening
// and asking for attributes must agree on the error for each name.
TEST(FileFunctions, OpenFailuresTellMissingFileFromMissingFolder) {
  ScratchFolder folder;
  struct Case {
    std::string host;
    DWORD error;
  };
  const Case cases[] = {
      {folder.Host("missing.txt"), ERROR_FILE_NOT_FOUND},
      {folder.Host("no\\such\\folder.txt"), ERROR_PATH_NOT_FOUND},
      {folder.Host("bad|name"), ERROR_INVALID_NAME},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFileA(c.host.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error) << c.host;
    EXPECT_EQ(GetFileAttributesA(c.host.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error) << c.host;
  }
  // Deletion reports a missing file with the same code as opening does.
  EXPECT_FALSE(DeleteFileA(folder.Host("missing.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileFunctions, ReadWriteSeekAndEndOfFile) {
  ScratchFolder folder;
  HANDLE h = CreateFileA(folder.Host("data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  // From position 4 of 10 bytes, 6 remain, so the request for 16 below returns "456789" and done
  // is 6.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "456789");
  // At the end a read succeeds with nothing.
  ASSERT_TRUE(ReadFile(h, buffer, 16, &done, nullptr));
  EXPECT_EQ(done, 0u);
  // 10 - 3 = 7, and SetEndOfFile then cuts the file at that position.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 7u);
  // The pointer stands at 7, so moving back 8 would give -1; the call fails with its own error for
  // a negative position.
  EXPECT_EQ(SetFilePointer(h, -8, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // A file beyond 4 GiB (sparse): the 64-bit pointer and size.
  LARGE_INTEGER far;
  // 5 << 30 is 5368709120, which is 1 * 2^32 + 1073741824. GetFileSize must therefore return
  // 1073741824 and put 1 in the high half.
  far.QuadPart = 5LL << 30;
  LARGE_INTEGER position;
  ASSERT_TRUE(SetFilePointerEx(h, far, &position, FILE_BEGIN));
  EXPECT_EQ(position.QuadPart, far.QuadPart);
  EXPECT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, far.QuadPart);
  DWORD high = 0;
  // The cast keeps the low 32 bits, the half that GetFileSize returns directly.
  EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>(far.QuadPart));
  EXPECT_EQ(high, 1u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  // The first close must have ended the handle, so the same value is now refused.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Rights are fixed when the handle is opened: the file's own mode would allow both directions, yet
// each handle does only what it asked for.
TEST(FileFunctions, AccessRightsLimitTheHandle) {
  ScratchFolder folder;
  WriteText(folder.Linux() + "/f.txt", "abc");
  char buffer[4];
  DWORD done;
  HANDLE readOnly = CreateFileA(folder.Host("f.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Changing the length counts as writing, so a handle for reading cannot do it.
  EXPECT_FALSE(SetEndOfFile(readOnly));
  CloseHandle(readOnly);
  HANDLE writeOnly = CreateFileA(folder.Host("f.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadFile(writeOnly, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(writeOnly);
  // No rights at all: enough for the file's information.
  HANDLE none = CreateFileA(folder.Host("f.txt").c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(none, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  EXPECT_TRUE(GetFileInformationByHandle(none, &info));
  // "abc" is 3 bytes: the refused write and cut above changed nothing.
  EXPECT_EQ(info.nFileSizeLow, 3u);
  CloseHandle(none);
}

// MAXIMUM_ALLOWED asks for whatever the file permits, so the same request gives a writing handle
// first and, after the file becomes read-only, one that only reads.
TEST(FileFunctions, MaximumAllowedWritesWhenPermittedElseReads) {
  ScratchFolder folder;
  WriteText(folder.Linux() + "/f.txt", "abc");
  DWORD done;
  HANDLE h = CreateFileA(folder.Host("f.txt").c_str(), MAXIMUM_ALLOWED, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(WriteFile(h, "x", 1, &done, nullptr));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesA(folder.Host("f.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // The open itself must succeed on the read-only file; only the later write is refused.
  h = CreateFileA(folder.Host("f.txt").c_str(), MAXIMUM_ALLOWED, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4];
  EXPECT_TRUE(ReadFile(h, buffer, 3, &done, nullptr));
  // The first handle wrote "x" over the first byte of "abc", which makes "xbc".
  EXPECT_EQ(std::string(buffer, done), "xbc");
  EXPECT_FALSE(WriteFile(h, "y", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
}

// A delete-on-close file that shares nothing is gone from its folder at once, so that it cannot
// outlive its process however that ends; one that shares keeps its name for others until the close.
TEST(FileFunctions, DeleteOnCloseRemovesTheFileAtClose) {
  // Each row is a share mode and whether the name is still in the folder while the handle is open.
  // FILE_SHARE_DELETE alone is enough to keep it.
  const struct {
    DWORD share;
    bool namedWhileOpen;
  } cases[] = {{0, false}, {FILE_SHARE_READ | FILE_SHARE_WRITE, true}, {FILE_SHARE_DELETE, true}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    std::string file = folder.Linux() + "/scratch.tmp";
    HANDLE h = CreateFileA(folder.Host("scratch.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr,
                           CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done;
    EXPECT_TRUE(WriteFile(h, "data", 4, &done, nullptr));
    // Checked while the handle is open; this is the point where the rows differ. After the close
    // the name is gone in all of them.
    EXPECT_EQ(Exists(file), c.namedWhileOpen) << c.share;
    char buffer[4];
    // The write left the pointer at 4, so it goes back to the start. The read then shows that the
    // data is usable even when the file has no name any more.
    EXPECT_NE(SetFilePointer(h, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_TRUE(ReadFile(h, buffer, 4, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "data");
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(Exists(file));
  }
}

// A process killed while it holds a delete-on-close file (a card-sized temporary image, say) leaves
// nothing in the folder.
TEST(FileFunctions, DeleteOnCloseFileGoesWithAKilledProcess) {
  ScratchFolder folder;
  // The return values 2, 3 and 4 tell which step the child reached if it was not killed as
  // planned.
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    char name[MAX_PATH];
    // With 0 as the number, the function finds a free name and creates the file, so CREATE_ALWAYS
    // opens a file that already exists.
    if (GetTempFileNameA(folder.Host().c_str(), "IMG", 0, name) == 0) return 2;
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE,
                           nullptr);
    LARGE_INTEGER size;
    // 64 << 20 is 67108864 bytes, or 64 MiB. Only the length is set, so the file needs hardly any
    // disk space.
    size.QuadPart = 64 << 20;
    if (h == INVALID_HANDLE_VALUE || !SetFilePointerEx(h, size, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) return 3;
    // SIGKILL cannot be caught: no destructor or exit handler runs, so only what was done before
    // this line and what the kernel does can remove the file.
    raise(SIGKILL);
    return 4;
  });
  // A child ended by a signal has not exited. A normal exit means that a step failed or the kill
  // did not work.
  EXPECT_FALSE(outcome.exited) << "exit code " << outcome.exitCode;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Linux())) left.push_back(entry.path().filename());
  // The folder must be empty, which also covers the file that GetTempFileNameA created.
  EXPECT_EQ(left, std::vector<std::string>{});
}

// A folder opens even with GENERIC_READ, but the handle only gives information: reading fails, and
// asking to write is refused at the open.
TEST(FileFunctions, FoldersOpenForInformationOnly) {
  ScratchFolder folder;
  mkdir((folder.Linux() + "/sub").c_str(), 0777);
  HANDLE h = CreateFileA(folder.Host("sub").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  EXPECT_EQ(info.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  char buffer[4];
  DWORD done;
  EXPECT_FALSE(ReadFile(h, buffer, 1, &done, nullptr));
  CloseHandle(h);
  EXPECT_EQ(CreateFileA(folder.Host("sub").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// A file under another process's lease (a file server sharing it, say) is opened once the holder
// lets go, as a Windows open waits for an oplock to break: not refused at once as busy.
TEST(FileFunctions, AFileUnderALeaseIsOpenedWhenTheHolderLetsGo) {
  ScratchFolder folder;
  const struct {
    const char* name;
    DWORD access;
    // Two kinds of open, since one for reading and one for writing can meet a lease in different
    // ways.
    DWORD creation;
  } opens[] = {{"read", GENERIC_READ, OPEN_EXISTING}, {"write", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS}};
  for (const auto& open : opens) {
    WriteText(folder.Linux() + "/shared.txt", "held");
    qvtest::LeaseHolder holder(folder.Linux() + "/shared.txt", "let go");
    // Not every file system supports leases; without one there is nothing to wait for, so the test
    // is skipped instead of failed.
    if (!holder.Holds()) GTEST_SKIP() << "this file system gives no leases";
    HANDLE h = CreateFileA(folder.Host("shared.txt").c_str(), open.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, open.creation, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << open.name << ": error " << GetLastError();
    if (h != INVALID_HANDLE_VALUE) {
      char buffer[16] = {};
      DWORD done = 0;
      // One byte less than the buffer, which was zeroed, so the text always ends in a zero for the
      // string comparison.
      EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer - 1, &done, nullptr));
      // The file held "held" before the open. Reading "let go" shows that the open finished only
      // after the content had been replaced.
      EXPECT_STREQ(buffer, "let go") << open.name;
      CloseHandle(h);
    }
    EXPECT_TRUE(holder.LetGo()) << open.name;
  }
}

// Only files and folders are host files. A FIFO without a writer, a socket or a device (also
// through a link) is refused with 1920 for every access and disposition, without waiting and with
// the name left as it was; CREATE_NEW still says that the name exists. The opens run in a child
// process that a timer ends, so an open that waits fails the test instead of holding it.
TEST(FileFunctions, NamesThatAreNoFilesAreRefusedWithoutWaiting) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder.Linux() + "/fifo").c_str(), 0666), 0);
  // The target is relative, so it is looked up in the link's own folder and leads to the FIFO
  // beside it.
  ASSERT_EQ(symlink("fifo", (folder.Linux() + "/fifo link").c_str()), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder.Linux() + "/zero link").c_str()), 0);
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder.Linux() + "/socket";
  // sun_path is a short fixed array. The size must be smaller than it, so that the copy fits and a
  // zero from the initialisation still ends the path.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // bind creates the name in the folder, and the name stays until it is removed, even after the
  // socket is closed.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  WriteText(folder.Linux() + "/file.txt", "kept");
  const struct {
    DWORD access;
    DWORD creation;
  } opens[] = {{GENERIC_READ, OPEN_EXISTING},    {GENERIC_WRITE, OPEN_EXISTING},
               {GENERIC_WRITE, CREATE_ALWAYS},   {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
               {GENERIC_WRITE, TRUNCATE_EXISTING}, {MAXIMUM_ALLOWED, OPEN_EXISTING},
               {0, OPEN_EXISTING}};
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    // If an open waits, the alarm signal ends the child after 10 seconds, and the parent sees that
    // it did not exit by itself.
    alarm(10);
    for (const char* name : {"fifo", "fifo link", "zero link", "socket"}) {
      const std::string host = folder.Host(name);
      for (const auto& open : opens) {
        SetLastError(0);
        HANDLE h = CreateFileA(host.c_str(), open.access, 0, nullptr, open.creation, 0, nullptr);
        // Mismatches are printed, not asserted: a test failure recorded in the child would not
        // reach the parent, but the printed text does. It stays empty when all is well.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_CANT_ACCESS_FILE)
          std::printf("%s, access %x, disposition %u: error %u\n", name, unsigned(open.access),
                      unsigned(open.creation), unsigned(GetLastError()));
      }
      // CREATE_NEW only needs to know whether the name is taken, so it answers before the kind of
      // file matters.
      HANDLE h = CreateFileA(host.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
      if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
        std::printf("%s, CREATE_NEW: error %u\n", name, unsigned(GetLastError()));
      // Copying is refused in both directions: a FIFO or /dev/zero as the source could wait or
      // never end, and as the target would swallow the data.
      if (CopyFileA(host.c_str(), folder.Host("copy.txt").c_str(), FALSE) ||
          GetLastError() != ERROR_CANT_ACCESS_FILE)
        std::printf("%s, copied from: error %u\n", name, unsigned(GetLastError()));
      if (CopyFileA(folder.Host("file.txt").c_str(), host.c_str(), FALSE) ||
          GetLastError() != ERROR_CANT_ACCESS_FILE)
        std::printf("%s, copied onto: error %u\n", name, unsigned(GetLastError()));
    }
    return 0;
  });
  close(listener);
  // Checked before the printed text, because a child stopped by the alarm may not have reached
  // every case.
  ASSERT_TRUE(outcome.exited) << "an open still waited after 10 s:\n" << outcome.printed;
  EXPECT_EQ(outcome.printed, "");
  struct stat st;
  // stat does not open the FIFO, so it cannot wait. The name must still be a FIFO, not a regular
  // file put there by CREATE_ALWAYS.
  ASSERT_EQ(stat((folder.Linux() + "/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // No refused copy may leave its target behind, and the source used for copying onto the names
  // must be unchanged.
  EXPECT_FALSE(Exists(folder.Linux() + "/copy.txt"));
  EXPECT_EQ(ReadText(folder.Linux() + "/file.txt"), "kept");
}

// The clean-up of a scratch folder changes only what is inside it: a link to a file or a folder
// outside (a device, say) keeps its target's mode, even where the clean-up adds rights it needs.
TEST(ScratchFolder, CleanUpLeavesTheTargetsOfItsLinksAlone) {
  ScratchFolder outside;
  const std::string file = outside.Linux() + "/file.txt";
  const std::string folder = outside.Linux() + "/folder";
  WriteText(file, "kept");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const struct {
    const char* link;
    std::string target;
    mode_t mode;
  } rows[] = {{"file link", file, 0400}, {"folder link", folder, 0500}};
  for (const auto& row : rows) {
    ASSERT_EQ(chmod(row.target.c_str(), row.mode), 0) << row.link;
    {
      // The inner block ends the folder's life before the checks below, so its clean-up has
      // already run when the target is examined.
      ScratchFolder folderWithLink;
      ASSERT_EQ(symlink(row.target.c_str(), (folderWithLink.Linux() + "/" + row.link).c_str()), 0) << row.link;
    }
    struct stat st;
    ASSERT_EQ(stat(row.target.c_str(), &st), 0) << row.link;
    // The mask drops the file type and keeps the permission and special bits, which are what chmod
    // set.
    EXPECT_EQ(st.st_mode & 07777, row.mode) << row.link;
  }
  EXPECT_EQ(ReadText(file), "kept");
}

TEST(FileFunctions, InformationByHandleMatchesTheFile) {
  ScratchFolder folder;
  WriteText(folder.Linux() + "/a.txt", "hello");
  // A hard link gives one file two names, so both handles must report 2 links, the same file index
  // and the same volume.
  link((folder.Linux() + "/a.txt").c_str(), (folder.Linux() + "/b.txt").c_str());
  HANDLE a = CreateFileA(folder.Host("a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  HANDLE b = CreateFileA(folder.Host("b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  BY_HANDLE_FILE_INFORMATION ia;
  BY_HANDLE_FILE_INFORMATION ib;
  ASSERT_TRUE(GetFileInformationByHandle(a, &ia));
  ASSERT_TRUE(GetFileInformationByHandle(b, &ib));
  EXPECT_EQ(ia.nFileSizeLow, 5u);
  EXPECT_EQ(ia.nFileSizeHigh, 0u);
  EXPECT_EQ(ia.nNumberOfLinks, 2u);
  EXPECT_EQ(ia.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(ia.nFileIndexLow, ib.nFileIndexLow);
  EXPECT_EQ(ia.dwVolumeSerialNumber, ib.dwVolumeSerialNumber);
  struct stat st;
  ASSERT_EQ(stat((folder.Linux() + "/a.txt").c_str(), &st), 0);
  ULONGLONG write = (static_cast<ULONGLONG>(ia.ftLastWriteTime.dwHighDateTime) << 32) | ia.ftLastWriteTime.dwLowDateTime;
  // A FILETIME counts steps of 100 ns from 1601, and 1970 comes 11644473600 seconds later. The
  // start of 1970 is therefore 116444736000000000, and nanoseconds are divided by 100.
  EXPECT_EQ(write, (static_cast<ULONGLONG>(st.st_mtim.tv_sec) + 11644473600ULL) * 10000000ULL +
                       static_cast<ULONGLONG>(st.st_mtim.tv_nsec) / 100);
  CloseHandle(a);
  CloseHandle(b);
}

// One file name, the attributes to set on it, and the attributes to be read back.
struct AttributeCase {
  const char* name;
  DWORD set;       // 0: leave as created
  DWORD expected;  // what GetFileAttributesA reports afterwards
};

// A new file reports the archive attribute until attributes are set. A name with a leading dot is
// hidden by the name alone, so ".ro" reports hidden although only read-only was set.
TEST(FileFunctions, AttributesRoundTrip) {
  const AttributeCase cases[] = {
      {"plain.txt", 0, FILE_ATTRIBUTE_ARCHIVE},
      {".dotted", 0, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN},
      {"normal.txt", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {"ro.txt", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {"hs.txt", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
      {"all.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE},
      {".ro", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
  };
  for (const AttributeCase& c : cases) {
    ScratchFolder folder;
    WriteText(folder.Linux() + "/" + c.name, "x");
    // Skipped for 0, so those rows show what a file reports when nothing has been stored for it.
    if (c.set != 0) {
      ASSERT_TRUE(SetFileAttributesA(folder.Host(c.name).c_str(), c.set)) << c.name;
    }
    EXPECT_EQ(GetFileAttributesA(folder.Host(c.name).c_str()), c.expected) << c.name;
  }
  ScratchFolder folder;
  // A folder reports the directory attribute alone, without the archive attribute of a new file.
  EXPECT_EQ(GetFileAttributesA(folder.Host().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// The owner of a file who is not root changes its attributes in any order: the extended
// attributes of a file may be changed only by who may write it, and read-only takes that away.
// Where the attributes cannot be stored, the file stays read-only.
TEST(FileFunctions, TheOwnerWhoIsNotRootChangesTheAttributesOfAReadOnlyFile) {
  // Giving the file to another user and then becoming that user both need root.
  if (geteuid() != 0) GTEST_SKIP() << "only root can act as the file's owner here";
  const uid_t owner = 65534;
  const gid_t group = 65534;
  ScratchFolder folder;
  // The child must be able to pass through the folder, which still belongs to root, to reach the
  // file it owns.
  ASSERT_EQ(chmod(folder.Linux().c_str(), 0755), 0);
  const std::string file = folder.Linux() + "/NK.BIN";
  WriteText(file, "kernel");
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(chown(file.c_str(), owner, group), 0);
  // A read-only file of the owner's on a file system with no room left for extended attributes.
  qvtest::FullFolder full(folder.Linux() + "/full");
  const std::string fullFile = full.Path() + "/NK.BIN";
  if (full.Ok()) {
    // Created before the space is used up, while the file system still has room for it.
    const int fd = open(fullFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, owner, group), 0);
    close(fd);
    const std::string space = full.Path() + "/space";
    WriteText(space, "");
    // Large values first, then one-byte values for the rest, each smaller than the attributes.
    int stored = 0;
    // The 200-byte values use most of the room quickly and the one-byte values take what is left.
    // The counter runs on through both rounds, so each name is new and no earlier value is
    // replaced.
    for (const size_t size : {200, 1}) {
      const std::string value(size, 'x');
      while (stored < 100000 && setxattr(space.c_str(), ("user.s" + std::to_string(stored)).c_str(), value.data(),
                                         value.size(), 0) == 0)
        ++stored;
      // Makes sure that the loop stopped for lack of room and not for another reason, such as a
      // file system without extended attributes.
      ASSERT_EQ(errno, ENOSPC) << "after " << stored << " extended attributes";
    }
  }
  // The steps run in order and build on each other: most start from the read-only state the step
  // before left. Read-only goes with mode 0444, its absence with 0644.
  const struct {
    DWORD set;
    DWORD expected;
    mode_t mode;
    DWORD error = NO_ERROR;     // the change fails with this
    bool storeRefused = false;  // the file on the file system without room
  } steps[] = {
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, 0444},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0444},
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, 0444},
      {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, 0444},
      {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, 0644},
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, 0444},
      {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL, 0644},
      // The write bit given back for the store is taken away again when the store fails.
      {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0444,
       ERROR_DISK_FULL, true},
  };
  // The steps run in a child process that has become the owner, without any capability.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    std::string failures;
    // The order matters: once the user is no longer root, the groups could not be changed. Setting
    // the real, effective and saved IDs leaves no way back to root.
    if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 || setresuid(owner, owner, owner) != 0) {
      failures = "cannot become the owner";
    }
    // Stops at the first failure, since the later steps depend on the state this one should have
    // left.
    for (size_t i = 0; i < std::size(steps) && failures.empty(); ++i) {
      if (steps[i].storeRefused && !full.Ok()) continue;
      const std::string host = folder.Host(steps[i].storeRefused ? "full\\NK.BIN" : "NK.BIN");
      const std::string& path = steps[i].storeRefused ? fullFile : file;
      struct stat st;
      const bool changed = SetFileAttributesA(host.c_str(), steps[i].set);
      // A change that succeeds must be a step without an expected error, and one that fails must
      // leave exactly the error of its step.
      if (changed ? steps[i].error != NO_ERROR : GetLastError() != steps[i].error) {
        failures += "step " + std::to_string(i) + ": error " + std::to_string(GetLastError()) + "\n";
      } else if (GetFileAttributesA(host.c_str()) != steps[i].expected || stat(path.c_str(), &st) != 0 ||
                 (st.st_mode & 07777) != steps[i].mode) {
        failures += "step " + std::to_string(i) + ": attributes " + std::to_string(GetFileAttributesA(host.c_str())) +
                    ", mode " + std::to_string(st.st_mode & 07777) + "\n";
      }
    }
    if (write(report[1], failures.data(), failures.size()) < 0) _exit(2);
    // _exit runs no destructors, so the child does not clean up the folders that the parent still
    // uses.
    _exit(0);
  }
  // The parent's copy of the writing end must be closed, or the read loop below would never see
  // the end of the pipe.
  close(report[1]);
  std::string failures;
  char buffer[256];
  // Read to the end before waiting for the child: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures, "");
  // The other steps have been checked by now; the skip only tells that the step with the full file
  // system did not run.
  if (!full.Ok()) GTEST_SKIP() << "the failing store was left out: " << full.Error();
}

TEST(FileFunctions, ReadOnlyFilesRefuseWritingAndDeletion) {
  ScratchFolder folder;
  std::string host = folder.Host("ro.txt");
  WriteText(folder.Linux() + "/ro.txt", "keep");
  ASSERT_TRUE(SetFileAttributesA(host.c_str(), FILE_ATTRIBUTE_READONLY));
  // CREATE_ALWAYS is tried as well because it would empty the file; the content check below shows
  // that it did not.
  for (DWORD creation : {static_cast<DWORD>(OPEN_EXISTING), static_cast<DWORD>(CREATE_ALWAYS)}) {
    EXPECT_EQ(CreateFileA(host.c_str(), GENERIC_WRITE, 0, nullptr, creation, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // On Linux the right to delete comes from the folder, so the refusal has to come from the
  // read-only attribute.
  EXPECT_FALSE(DeleteFileA(host.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadText(folder.Linux() + "/ro.txt"), "keep");
  // Once the attribute is cleared, the same deletion works, which shows that nothing else stood in
  // the way.
  ASSERT_TRUE(SetFileAttributesA(host.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(host.c_str()));
  EXPECT_FALSE(Exists(folder.Linux() + "/ro.txt"));
}

TEST(FileFunctions, TimesRoundTripAndZeroLeavesATimeAlone) {
  ScratchFolder folder;
  HANDLE h = CreateFileA(folder.Host("t.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The fields are year, month, day of the week, day, hour, minute, second and millisecond: 28
  // February 2004, 13:45:30.120. The day of the week is ignored in the conversion, so 0 will do.
  SYSTEMTIME st = {2004, 2, 0, 28, 13, 45, 30, 120};
  FILETIME creation;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &creation));
  // A different year for each time, so two times stored in each other's place would be noticed. 28
  // February exists in every year, so the date stays valid.
  st.wYear = 2010;
  FILETIME access;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &access));
  st.wYear = 2020;
  FILETIME write;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &write));
  ASSERT_TRUE(SetFileTime(h, &creation, &access, &write));
  FILETIME c2, a2, w2;
  ASSERT_TRUE(GetFileTime(h, &c2, &a2, &w2));
  EXPECT_EQ(c2.dwLowDateTime, creation.dwLowDateTime);
  EXPECT_EQ(c2.dwHighDateTime, creation.dwHighDateTime);
  EXPECT_EQ(a2.dwLowDateTime, access.dwLowDateTime);
  EXPECT_EQ(w2.dwLowDateTime, write.dwLowDateTime);
  EXPECT_EQ(w2.dwHighDateTime, write.dwHighDateTime);
  // Zero and null times are not changed.
  FILETIME zero = {0, 0};
  // Covers both ways to leave a time alone: a zero value for creation and last write, a null
  // pointer for last access.
  ASSERT_TRUE(SetFileTime(h, &zero, nullptr, &zero));
  ASSERT_TRUE(GetFileTime(h, &c2, &a2, &w2));
  EXPECT_EQ(c2.dwLowDateTime, creation.dwLowDateTime);
  EXPECT_EQ(a2.dwLowDateTime, access.dwLowDateTime);
  EXPECT_EQ(w2.dwLowDateTime, write.dwLowDateTime);
  CloseHandle(h);
  // The kernel holds the same last write time.
  struct stat info;
  ASSERT_EQ(stat((folder.Linux() + "/t.txt").c_str(), &info), 0);
  struct tm utc;
  // The conversion is in UTC, so the result does not depend on the time zone of the machine.
  gmtime_r(&info.st_mtim.tv_sec, &utc);
  EXPECT_EQ(utc.tm_year + 1900, 2020);
  EXPECT_EQ(utc.tm_mon + 1, 2);
  EXPECT_EQ(utc.tm_mday, 28);
  // The 120 milliseconds are 120000000 nanoseconds: the fraction of the second must be kept as
  // well.
  EXPECT_EQ(info.st_mtim.tv_nsec, 120000000L);
}

TEST(FileFunctions, FoldersMovesAndCopies) {
  ScratchFolder folder;
  EXPECT_TRUE(CreateDirectoryA(folder.Host("d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryA(folder.Host("d").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // Only the last folder of a path is created, so the missing "x" is an error.
  EXPECT_FALSE(CreateDirectoryA(folder.Host("x\\y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  WriteText(folder.Linux() + "/d/f.txt", "one");
  // The folder still holds f.txt, and it must stay for the moves and copies below.
  EXPECT_FALSE(RemoveDirectoryA(folder.Host("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  // DeleteFileA works on files only; a folder is refused as access denied, whether it is empty or
  // not.
  EXPECT_FALSE(DeleteFileA(folder.Host("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

  WriteText(folder.Linux() + "/g.txt", "two");
  // Without the replace flag an existing target stops the move, and g.txt stays in place for the
  // second attempt.
  EXPECT_FALSE(MoveFileExA(folder.Host("g.txt").c_str(), folder.Host("d\\f.txt").c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExA(folder.Host("g.txt").c_str(), folder.Host("d\\f.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadText(folder.Linux() + "/d/f.txt"), "two");

  // TRUE means that the copy fails if the target exists. The second call meets its own first copy
  // and gives ERROR_FILE_EXISTS, where the move gave ERROR_ALREADY_EXISTS.
  EXPECT_TRUE(CopyFileA(folder.Host("d\\f.txt").c_str(), folder.Host("c.txt").c_str(), TRUE));
  EXPECT_EQ(ReadText(folder.Linux() + "/c.txt"), "two");
  EXPECT_FALSE(CopyFileA(folder.Host("d\\f.txt").c_str(), folder.Host("c.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  // A read-only file is neither copied over nor replaced, by root neither.
  WriteText(folder.Linux() + "/r.txt", "kept");
  ASSERT_TRUE(SetFileAttributesA(folder.Host("r.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // FALSE allows an existing target to be overwritten, so only the read-only attribute can stop
  // this copy.
  EXPECT_FALSE(CopyFileA(folder.Host("d\\f.txt").c_str(), folder.Host("r.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExA(folder.Host("c.txt").c_str(), folder.Host("r.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadText(folder.Linux() + "/r.txt"), "kept");
  // A failed move must leave its source where it was.
  EXPECT_EQ(ReadText(folder.Linux() + "/c.txt"), "two");
  EXPECT_TRUE(DeleteFileA(folder.Host("d\\f.txt").c_str()));
  // Works now because the only file in the folder has just been deleted.
  EXPECT_TRUE(RemoveDirectoryA(folder.Host("d").c_str()));
  EXPECT_FALSE(RemoveDirectoryA(folder.Host("c.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

// No short names are made up: the function returns the path it was given, provided that the file
// exists.
TEST(FileFunctions, ShortPathIsTheLongPath) {
  ScratchFolder folder;
  WriteText(folder.Linux() + "/A Long Name.text", "x");
  std::string host = folder.Host("A Long Name.text");
  char buffer[MAX_PATH];
  // On success the result is the length without the ending zero.
  EXPECT_EQ(GetShortPathNameA(host.c_str(), buffer, MAX_PATH), host.size());
  EXPECT_EQ(std::string(buffer), host);
  // With too small a buffer the result is the size needed, ending zero included, so it is one more
  // than the length.
  EXPECT_EQ(GetShortPathNameA(host.c_str(), buffer, 3), host.size() + 1);
  EXPECT_EQ(GetShortPathNameA(folder.Host("none").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
