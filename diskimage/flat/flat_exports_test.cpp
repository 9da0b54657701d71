#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/testing/automation_client.h"
#include "flat/qvdiskimage.h"
#include "qv/winerror.h"
#include "testing/child_process.h"

namespace {

using autotest::AutomationMachine;

std::u16string TakeText(BSTR text) {
  EXPECT_NE(text, nullptr);
  std::u16string copy = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
  SysFreeString(text);
  return copy;
}

class FlatExports : public ::testing::Test {
 protected:
  void TearDown() override { DI_Deinitialize(); }
  int32_t PartitionCount() {
    int32_t count = -1;
    EXPECT_EQ(DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count),
              0);
    return count;
  }
  std::u16string Host(const std::string& name) { return qvp::ToWide(machine_.Host(name)); }
  AutomationMachine machine_;
};

TEST_F(FlatExports, RefuseWithoutTheGlobalObject) {
  EXPECT_EQ(DI_CloseDiskImage(), QV_DISKIMAGE_RESULT(ERROR_INVALID_HANDLE));
  EXPECT_EQ(DI_GetImageFilename(), nullptr);
  EXPECT_EQ(DI_ProgressFunc(1), 0);
  DI_PresetPartitionSize(0, 0);  // ignored, no crash
  DI_Deinitialize();             // nothing to delete
  ASSERT_EQ(DI_Initialize(), 0);
  DI_Deinitialize();
  EXPECT_EQ(DI_FlushDiskImage(), QV_DISKIMAGE_RESULT(ERROR_INVALID_HANDLE));
}

TEST_F(FlatExports, InitializeTwiceStartsAFreshObject) {
  ASSERT_EQ(DI_Initialize(), 0);
  EXPECT_EQ(TakeText(DI_GetImageFilename()), u"");
  DI_SetImageFilename(Host("one.img").c_str());
  DI_PresetPartitionSize(0, 0);  // no partition at all
  ASSERT_EQ(DI_CreateDiskImage(-1, 1, 8 << 20, 0), 0);
  EXPECT_EQ(PartitionCount(), 0);
  DI_ProgressFunc(1);

  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ASSERT_EQ(DI_Initialize(), 0);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(TakeText(DI_GetImageFilename()), u"");
  EXPECT_EQ(DI_ProgressFunc(0), 0);
  EXPECT_EQ(DI_GetDiskInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            QV_DISKIMAGE_RESULT(ERROR_NOT_READY));
  // Back at the default presets: one partition over the whole disk.
  DI_SetImageFilename(Host("two.img").c_str());
  ASSERT_EQ(DI_CreateDiskImage(-1, 1, 8 << 20, 0), 0);
  EXPECT_EQ(PartitionCount(), 1);
  DI_Deinitialize();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(FlatExports, StringsPassThroughTheAnsiCodePage) {
  ASSERT_EQ(DI_Initialize(), 0);
  const struct {
    const char16_t* given;
    std::u16string kept;
  } cases[] = {{u"C:\\Straße\\Ä.img", u"C:\\Straße\\Ä.img"},
               {u"C:\\日本.img", u"C:\\??.img"},
               {nullptr, u""}};
  for (const auto& c : cases) {
    DI_SetImageFilename(c.given);
    EXPECT_EQ(TakeText(DI_GetImageFilename()), c.kept);
  }
}

TEST_F(FlatExports, DiskSizeZeroTakesTheWholePhysicalDisk) {
  ASSERT_EQ(DI_Initialize(), 0);
  DI_SetImageService(0);
  ASSERT_EQ(DI_CreateDiskImage(1, 1, 0, 0), 0);
  int64_t size = 0;
  int32_t diskNum = -1;
  ASSERT_EQ(DI_GetDiskInfo(&diskNum, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(diskNum, 1);
  EXPECT_EQ(size, int64_t{16} << 20);
  // A 64-bit size beyond 32 bits reaches the engine whole: far more than the disk holds.
  ASSERT_EQ(DI_CloseDiskImage(), 0);
  DI_SetImageFilename(Host("big.img").c_str());
  EXPECT_EQ(DI_CreateDiskImage(-1, 1, int64_t{1} << 45, 0), QV_DISKIMAGE_RESULT(87));
}

TEST_F(FlatExports, DeinitializeDropsUnflushedChanges) {
  autotest::WriteFile(machine_.Linux("note.txt"), "note");
  ASSERT_EQ(DI_Initialize(), 0);
  DI_SetImageFilename(Host("card.img").c_str());
  ASSERT_EQ(DI_CreateDiskImage(-1, 1, 8 << 20, 0), 0);
  ASSERT_EQ(DI_FlushDiskImage(), 0);
  ASSERT_EQ(DI_CopyFileToVolume(0, Host("note.txt").c_str(), u"\\NOTE.TXT", 1), 0);
  int64_t size = 0;
  ASSERT_EQ(DI_GetVolumeDirEntryInfo(0, u"\\NOTE.TXT", nullptr, &size, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(size, 4);

  ASSERT_EQ(DI_Initialize(), 0);  // the old object goes without a flush
  DI_SetImageFilename(Host("card.img").c_str());
  ASSERT_EQ(DI_OpenDiskImage(-1, 1, 0), 0);
  EXPECT_EQ(DI_GetVolumeDirEntryInfo(0, u"\\NOTE.TXT", nullptr, nullptr, nullptr, nullptr, nullptr),
            QV_DISKIMAGE_RESULT(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DI_CloseDiskImage(), 0);
}

// A restore whose image file is its own source, by the same name or another, would empty the file
// before reading it: refused first, the file as it was.
TEST_F(FlatExports, RestoreOntoItsOwnSourceIsRefusedBeforeAnythingIsEmptied) {
  ASSERT_EQ(DI_Initialize(), 0);
  DI_SetImageFilename(Host("card.img").c_str());
  ASSERT_EQ(DI_CreateDiskImage(-1, 1, 8 << 20, 0), 0);
  ASSERT_EQ(DI_SaveDiskImage(Host("saved.qmi").c_str(), 0, 1), 0);
  ASSERT_EQ(DI_CloseDiskImage(), 0);
  ASSERT_EQ(link(machine_.Linux("saved.qmi").c_str(), machine_.Linux("hard link.qmi").c_str()), 0);
  ASSERT_EQ(symlink(machine_.Linux("saved.qmi").c_str(), machine_.Linux("symbolic link.qmi").c_str()), 0);
  const std::string saved = autotest::ReadFile(machine_.Linux("saved.qmi"));
  ASSERT_GT(saved.size(), 32u);
  const struct {
    const char* target;
    const char* source;
  } cases[] = {{"saved.qmi", "saved.qmi"},
               {"hard link.qmi", "saved.qmi"},
               {"symbolic link.qmi", "saved.qmi"},
               {"saved.qmi", "symbolic link.qmi"},
               {"symbolic link.qmi", "hard link.qmi"}};
  for (const auto& c : cases) {
    DI_SetImageFilename(Host(c.target).c_str());
    EXPECT_EQ(DI_RestoreDiskImage(-1, 1, Host(c.source).c_str()), QV_DISKIMAGE_RESULT(ERROR_SHARING_VIOLATION))
        << c.target << " from " << c.source;
    EXPECT_EQ(autotest::ReadFile(machine_.Linux("saved.qmi")), saved) << c.target << " from " << c.source;
  }
  // Onto another file the same image restores.
  DI_SetImageFilename(Host("restored.img").c_str());
  EXPECT_EQ(DI_RestoreDiskImage(-1, 1, Host("saved.qmi").c_str()), 0);
  EXPECT_EQ(DI_CloseDiskImage(), 0);
  EXPECT_EQ(autotest::ReadFile(machine_.Linux("restored.img")), autotest::ReadFile(machine_.Linux("card.img")));
}

// A folder tree made level by level inside each other (openat, mkdirat), so that it may grow beyond
// the host's path limit; each level holds one file. Removed the same way.
class DeepTree {
 public:
  DeepTree(const std::string& root, int levels, const std::string& name) : name_(name) {
    if (mkdir(root.c_str(), 0777) != 0) return;
    folders_.push_back(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int level = 0; level < levels && folders_.back() >= 0; ++level) {
      const int folder = folders_.back();
      if (mkdirat(folder, name.c_str(), 0777) != 0) break;
      folders_.push_back(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      const int file = openat(folders_.back(), "file.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (file < 0 || write(file, "deep", 4) != 4) folders_.push_back(-1);
      if (file >= 0) close(file);
    }
  }
  ~DeepTree() {
    for (size_t i = folders_.size(); i-- > 0;) {
      if (folders_[i] < 0) continue;
      unlinkat(folders_[i], "file.txt", 0);
      if (i + 1 < folders_.size()) unlinkat(folders_[i], name_.c_str(), AT_REMOVEDIR);
      close(folders_[i]);
    }
  }
  bool Made(int levels) const {
    return static_cast<int>(folders_.size()) == levels + 1 &&
           std::find(folders_.begin(), folders_.end(), -1) == folders_.end();
  }

 private:
  std::string name_;
  std::vector<int> folders_;
};

// Files beyond the host's path limit cannot be reached: the copy of such a tree fails with 206
// before anything is copied, instead of leaving the deepest folders empty.
TEST_F(FlatExports, ATreeDeeperThanTheHostPathLimitFailsTheCopy) {
  ASSERT_EQ(DI_Initialize(), 0);
  DI_SetImageFilename(Host("card.img").c_str());
  ASSERT_EQ(DI_CreateDiskImage(-1, 1, 16 << 20, 0), 0);
  const std::string name(100, 'L');
  const DeepTree tree(machine_.Linux("tree"), 45, name);
  ASSERT_TRUE(tree.Made(45));
  ASSERT_GT(machine_.Linux("tree").size() + 45 * (name.size() + 1), size_t{PATH_MAX});
  const std::u16string list = u"0:\\*/" + Host("tree") + u"\\*";
  EXPECT_EQ(DI_CopyFilesToDiskImage(list.c_str(), 1, 0), QV_DISKIMAGE_RESULT(ERROR_FILENAME_EXCED_RANGE));
  const std::u16string first = u"\\" + qvp::ToWide(name);
  EXPECT_EQ(DI_GetVolumeDirEntryInfo(0, first.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
            QV_DISKIMAGE_RESULT(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(DI_CloseDiskImage(), 0);
}

// A card written through a temporary image (no image file named) by a program that is killed
// before it closes the image: the card-sized temporary file goes with the program.
TEST_F(FlatExports, ATemporaryImageGoesWithAKilledProgram) {
  const std::string temporary = machine_.Linux("tmp");
  ASSERT_EQ(mkdir(temporary.c_str(), 0700), 0);
  const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
    setenv("TMPDIR", temporary.c_str(), 1);
    if (DI_Initialize() != 0) return 2;
    DI_SetImageFilename(u"");
    if (DI_CreateDiskImage(-1, 1, 64 << 20, 0) != 0) return 3;
    raise(SIGKILL);
    return 4;
  });
  EXPECT_FALSE(outcome.exited) << "exit code " << outcome.exitCode;
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// A data folder holding a name the copy must meet: a name that begins with "*", which the card
// cannot hold, or a link that cannot be followed. The copy fails; it does not pass over the entry
// and report success.
TEST_F(FlatExports, EntriesTheCopyCannotTakeFailTheCopy) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    DWORD error;
  } rows[] = {
      {"a name beginning with a star", [](const std::string& data) { autotest::WriteFile(data + "/*x.txt", "x"); },
       ERROR_INVALID_NAME},
      {"a loop of links", [](const std::string& data) { ASSERT_EQ(symlink("loop", (data + "/loop").c_str()), 0); },
       ERROR_CANT_RESOLVE_FILENAME},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(DI_Initialize(), 0);
    DI_SetImageFilename(Host("card.img").c_str());
    ASSERT_EQ(DI_CreateDiskImage(-1, 1, 8 << 20, 0), 0);
    const std::string data = machine_.Linux("data");
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    autotest::WriteFile(data + "/a.txt", "a");
    row.make(data);
    const std::u16string list = u"0:\\*/" + Host("data") + u"\\*";
    EXPECT_EQ(DI_CopyFilesToDiskImage(list.c_str(), 1, 0), QV_DISKIMAGE_RESULT(row.error)) << row.name;
    EXPECT_EQ(DI_CloseDiskImage(), 0);
    DI_Deinitialize();
    ASSERT_EQ(system(("rm -rf '" + data + "'").c_str()), 0);
  }
}

// A FIFO where the library wants a host file (read, written, or met in a copied folder) is refused
// with 1920 at once: nothing waits for a writer or a reader that never comes. Each row runs on a
// fresh card image in a child process that a timer ends, so a call that waits fails the row.
TEST_F(FlatExports, FifosAreRefusedWhereverAFileIsWanted) {
  const std::string fifo = machine_.Linux("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(system(("mkdir -p '" + machine_.Linux("data") + "'").c_str()), 0);
  autotest::WriteFile(machine_.Linux("data/a.txt"), "a");
  ASSERT_EQ(mkfifo(machine_.Linux("data/pipe").c_str(), 0644), 0);
  autotest::WriteFile(machine_.Linux("data/z.txt"), "z");
  const std::u16string list = u"0:\\DATA\\*/" + Host("data") + u"\\*";
  const struct {
    const char* name;
    std::function<DiskImageResult()> call;
  } rows[] = {
      {"CopyFileToVolume source", [&] { return DI_CopyFileToVolume(0, Host("fifo").c_str(), u"\\F.TXT", 1); }},
      {"CopyFilesToDiskImage folder", [&] { return DI_CopyFilesToDiskImage(list.c_str(), 1, 0); }},
      {"CopyFileFromVolume destination",
       [&] { return DI_CopyFileFromVolume(0, Host("fifo").c_str(), u"\\NOTE.TXT", 1); }},
      {"RestoreDiskImage source", [&] { return DI_RestoreDiskImage(-1, 1, Host("fifo").c_str()); }},
      {"SaveDiskImage target", [&] { return DI_SaveDiskImage(Host("fifo").c_str(), 0, 1); }},
      {"AdjustLoaderCode file", [&] { return DI_AdjustLoaderCode(1, Host("fifo").c_str(), u"QVN", u"LOADER.BIN"); }},
  };
  autotest::WriteFile(machine_.Linux("note.txt"), "note");
  for (const auto& row : rows) {
    const qvtest::ChildOutcome outcome = qvtest::RunInChild([&] {
      alarm(10);
      if (DI_Initialize() != 0) return 2;
      DI_SetImageFilename(Host("card.img").c_str());
      if (DI_CreateDiskImage(-1, 1, 8 << 20, 0) != 0 ||
          DI_CopyFileToVolume(0, Host("note.txt").c_str(), u"\\NOTE.TXT", 1) != 0)
        return 3;
      std::printf("%08x", static_cast<unsigned>(row.call()));
      return 0;
    });
    EXPECT_TRUE(outcome.exited) << row.name << ": still waiting after 10 s";
    EXPECT_EQ(outcome.exitCode, 0) << row.name;
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", static_cast<unsigned>(QV_DISKIMAGE_RESULT(ERROR_CANT_ACCESS_FILE)));
    EXPECT_EQ(outcome.printed, expected) << row.name;
  }
  struct stat st;
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
