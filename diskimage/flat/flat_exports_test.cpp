#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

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
