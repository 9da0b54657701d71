/*
 * Exercises the directory side of FatVolume through its public calls and, where needed, through
 * the raw entries and the FAT. The fixture formats a small volume with a fixed root of 16 entries,
 * and each test first enters a directory, because a format leaves none loaded. The tests cover
 * creating, listing, growing and deleting directories, the error codes, and numbered short names.
 * Several end with a flush and an outside run of fsck.fat where that tool is installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/little_endian.h"
#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/winerror.h"

using namespace fattest;

namespace {

class FatDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disk.Ok());
    ASSERT_TRUE(volume().Mount(0));
    // Set before Format so that the root gets 16 entries, few enough for a test to fill.
    volume().rootDirCnt_ = 16;
    ASSERT_TRUE(volume().Format(u"DIRS", 0, false));
  }
  FatVolume& volume() { return disk.Volume(); }
  uint32_t error() { return disk.Engine().GetError(); }
  // Writes a file of size 0 into the loaded directory. It takes an entry but no cluster.
  bool AddEmpty(const char16_t* name) {
    EmptyHostFile none;
    if (!none.Ok()) return false;
    return volume().WriteFileFromHandle(none.Handle(), FileRecord(0), name, false);
  }
  // Lists the loaded directory in stored order. Only the first call restarts the walk, and the end
  // must be reported as ERROR_NO_MORE_FILES, also for an empty list.
  std::vector<std::u16string> List(uint32_t mask) {
    std::vector<std::u16string> names;
    VolumeEntryInfo info;
    for (bool restart = true; volume().FindNext(restart, mask, info); restart = false) {
      names.push_back(info.Name);
    }
    EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_NO_MORE_FILES));
    return names;
  }
  FatTestDisk disk{4 << 20};
};

TEST_F(FatDirectoryTest, ChangeDirCreatesMissingLevelsWithDotEntries) {
  ASSERT_TRUE(volume().ChangeDir(u"\\A\\B\\", true)) << error();
  EXPECT_EQ(std::u16string(volume().loadedDirPath_.GetWide()), u"\\A\\B\\");
  // Kept for the comparison below, because dirCluster_ changes with the next ChangeDir.
  const int32_t b = volume().dirCluster_;
  EXPECT_EQ(std::memcmp(volume().DirEntry(0), ".          ", 11), 0);
  EXPECT_EQ(std::memcmp(volume().DirEntry(1), "..         ", 11), 0);
  // Offset 26 is the low half of the first cluster. The "." entry names its own directory and ".."
  // the parent.
  EXPECT_EQ(Le16(volume().DirEntry(0) + 26), static_cast<uint32_t>(b));
  const uint32_t aCluster = Le16(volume().DirEntry(1) + 26);
  ASSERT_TRUE(volume().ChangeDir(u"\\A\\", false));
  EXPECT_EQ(static_cast<uint32_t>(volume().dirCluster_), aCluster);
  EXPECT_EQ(Le16(volume().DirEntry(1) + 26), 0u);  // the fixed root
  EXPECT_EQ(List(0), std::vector<std::u16string>{u"B"});
  ASSERT_TRUE(volume().Flush());
  if (HaveTool("fsck.fat")) {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

TEST_F(FatDirectoryTest, ChangeDirErrors) {
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  ASSERT_TRUE(AddEmpty(u"FILE"));
  // A file in the middle of a path is an error even when missing levels may be created.
  EXPECT_FALSE(volume().ChangeDir(u"\\FILE\\X\\", true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_BAD_PATHNAME));
  EXPECT_FALSE(volume().ChangeDir(u"\\MISSING\\", false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  // ChangeDir takes only paths that begin with a backslash.
  EXPECT_FALSE(volume().ChangeDir(u"relative\\", false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_FALSE(volume().ChangeDir(u"\\bad?name\\", true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  // Shares the engine of the fixture, so error() also sees what this volume reports.
  FatVolume unmounted(&disk.Engine());
  EXPECT_FALSE(unmounted.ChangeDir(u"\\", false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_NOT_DOS_DISK));
  VolumeEntryInfo info;
  ASSERT_TRUE(volume().Format(u"AGAIN", 0, false));
  // The format has dropped the loaded directory, so there is nothing to walk.
  EXPECT_FALSE(volume().FindNext(true, 0, info));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_DIRECTORY));
}

TEST_F(FatDirectoryTest, FindNextSkipsLabelAndDotsAndFiltersByMask) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Sub\\Inner\\", true));
  ASSERT_TRUE(volume().ChangeDir(u"\\Sub\\", false));
  ASSERT_TRUE(AddEmpty(u"file.txt"));
  EXPECT_EQ(List(0), (std::vector<std::u16string>{u"Inner", u"file.txt"}));
  EXPECT_EQ(List(kAttrDirectory), std::vector<std::u16string>{u"Inner"});
  EXPECT_EQ(List(kAttrArchive), std::vector<std::u16string>{u"file.txt"});
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  EXPECT_EQ(List(0), std::vector<std::u16string>{u"Sub"});
  EXPECT_EQ(List(kAttrLabel), std::vector<std::u16string>{u"Sub"});  // the label bit is masked off
  VolumeEntryInfo info;
  // Names are found regardless of case: the entry was created as "Sub".
  ASSERT_TRUE(volume().GetEntryInfo(u"SUB", info));
  EXPECT_EQ(info.Attributes, static_cast<uint32_t>(kAttrDirectory));
}

TEST_F(FatDirectoryTest, FullFixedRootRefusesWithDiskFull) {
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  ASSERT_EQ(volume().dirCapacity_, 16u);
  int added = 0;
  char16_t name[] = u"F00";
  // The names run F00, F01 and so on, each short enough for a single entry. The loop ends at the
  // first refusal, whose error is checked next.
  while (AddEmpty(name)) {
    ++added;
    name[1] = static_cast<char16_t>(u'0' + added / 10);
    name[2] = static_cast<char16_t>(u'0' + added % 10);
  }
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_DISK_FULL));
  EXPECT_EQ(added, 15);  // the label takes one entry
}

TEST_F(FatDirectoryTest, SubdirectoryGrowsByOneCluster) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Grow\\", true));
  const uint32_t perCluster = volume().clusterBytes_ / 32;
  // With "." and ".." this makes perCluster + 1 entries, one more than a cluster holds. For
  // 512-byte clusters that is 15 files and 17 entries in room for 16.
  for (uint32_t i = 0; i < perCluster - 1; ++i) {
    // Three capital letters, from GAA to GAZ and then GBA, need no long-name entries, so each file
    // takes one entry.
    const char16_t name[] = {u'G', static_cast<char16_t>(u'A' + i / 26), static_cast<char16_t>(u'A' + i % 26), 0};
    ASSERT_TRUE(AddEmpty(name));
  }
  EXPECT_EQ(volume().dirCapacity_, 2 * perCluster);
  // Until here the directory has grown only in memory; the chain gets its second cluster in the
  // flush.
  ASSERT_TRUE(volume().Flush());
  uint64_t bytes = 0;
  ASSERT_TRUE(volume().ChainBytes(static_cast<uint32_t>(volume().dirCluster_), bytes));
  EXPECT_EQ(bytes, 2u * volume().clusterBytes_);
  if (HaveTool("fsck.fat")) {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

TEST_F(FatDirectoryTest, DirectoryThatCannotGrowOnAFullVolumeKeepsItsClusters) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Full\\", true));
  const int32_t cluster = volume().dirCluster_;
  const uint32_t perCluster = volume().clusterBytes_ / 32;
  // "." and "..", then empty files and one file taking every free cluster: the cluster is full.
  for (uint32_t i = 0; i + 3 < perCluster; ++i) {
    // The loop stops three short of a full cluster: "." and ".." take two of those entries and
    // FILL.BIN the third. With 16 entries to a cluster it adds 13 files.
    const char16_t name[] = {u'E', static_cast<char16_t>(u'A' + i / 26), static_cast<char16_t>(u'A' + i % 26), 0};
    ASSERT_TRUE(AddEmpty(name));
  }
  TempFolder folder;
  const std::string fillPath = folder.Path() + "/fill.bin";
  // Exactly the space of the free clusters, so that none is left afterwards.
  const uint64_t fillSize = static_cast<uint64_t>(volume().freeClusters_) * volume().clusterBytes_;
  WriteWholeFile(fillPath, PatternBytes(fillSize, 3));
  HostFile fill(fillPath, false);
  ASSERT_TRUE(volume().WriteFileFromHandle(fill.Handle(), FileRecord(fillSize), u"FILL.BIN", false)) << error();
  ASSERT_EQ(volume().freeClusters_, 0u);
  ASSERT_TRUE(AddEmpty(u"LAST"));  // an empty file needs no cluster, but its entry does
  // LAST was accepted in memory, but writing it needs a second cluster.
  EXPECT_FALSE(volume().Flush());
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_DISK_FULL));
  // The refused flush must leave the chain as it was: a single cluster that is still marked as the
  // end, not freed.
  EXPECT_EQ(volume().FatGet(static_cast<uint32_t>(cluster)), kFatEnd);
  EXPECT_EQ(volume().freeClusters_, 0u);
  // Once there is room again the directory grows and every entry is kept.
  ASSERT_TRUE(volume().DeleteFile(u"FILL.BIN"));
  // The failed flush kept its changes pending, so this one writes LAST as well.
  ASSERT_TRUE(volume().Flush()) << error();
  // Going by way of the root makes the next ChangeDir read the directory from the disk.
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  ASSERT_TRUE(volume().ChangeDir(u"\\Full\\", false));
  EXPECT_EQ(volume().dirCluster_, cluster);
  // The files of the loop and LAST; FILL.BIN is deleted, and the dot entries are not listed.
  EXPECT_EQ(List(0).size(), perCluster - 3 + 1);
  if (HaveTool("fsck.fat")) {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

TEST_F(FatDirectoryTest, DirectoryEntryWithoutClusterIsNotEntered) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Lost\\", true));
  ASSERT_TRUE(AddEmpty(u"INSIDE"));
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  uint32_t firstIndex = 0, count = 0;
  ASSERT_TRUE(volume().FindEntry(u"Lost", nullptr, &firstIndex, &count, nullptr));
  uint8_t* entry = volume().DirEntry(firstIndex + count - 1);
  // LoadDir takes cluster 0 as the root. If ChangeDir followed this entry, the root would be
  // loaded under the path of Lost.
  Put16(entry + 26, 0);  // damaged: a directory that names no cluster
  // Creation must not cover up the damage either, so both ways give the same error.
  for (const bool create : {false, true}) {
    EXPECT_FALSE(volume().ChangeDir(u"\\Lost\\", create));
    EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_ARENA_TRASHED));
  }
  // The root is still the loaded directory and keeps its own entries.
  EXPECT_EQ(std::u16string(volume().loadedDirPath_.GetWide()), u"\\");
  EXPECT_EQ(List(0), std::vector<std::u16string>{u"Lost"});
}

TEST_F(FatDirectoryTest, DeleteDirRemovesTheWholeTree) {
  const uint32_t freeBefore = volume().freeClusters_;
  // Creates all three levels in one call.
  ASSERT_TRUE(volume().ChangeDir(u"\\Top\\Mid\\Low\\", true));
  ASSERT_TRUE(AddEmpty(u"leaf"));
  ASSERT_TRUE(volume().ChangeDir(u"\\Top\\", false));
  ASSERT_TRUE(AddEmpty(u"side"));
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  EXPECT_FALSE(volume().DeleteDir(u"none"));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // The name is matched regardless of case, and the directory goes although it is not empty.
  ASSERT_TRUE(volume().DeleteDir(u"top")) << error();
  // Each directory had a cluster of its own while the empty files had none, so the count shows
  // that every level was freed.
  EXPECT_EQ(volume().freeClusters_, freeBefore);
  EXPECT_EQ(List(0), std::vector<std::u16string>{});
  ASSERT_TRUE(volume().Flush());
  VolumeCheckRecord check;
  // A new mount reads the result from the disk, not from what this volume holds in memory.
  ASSERT_TRUE(disk.Remount().Check(check));
  EXPECT_EQ(check.CheckResult, 0u);
  EXPECT_EQ(check.TotalDirCnt, 0u);
}

TEST_F(FatDirectoryTest, DotEntriesAreNeverDeletedAsSubdirectories) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Keep\\", true));
  // "." names the directory itself and ".." its parent; deleting through them would free clusters
  // that are still in use.
  EXPECT_FALSE(volume().DeleteDir(u"."));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_FALSE(volume().DeleteDir(u".."));
  VolumeCheckRecord check;
  ASSERT_TRUE(volume().Check(check));
  EXPECT_EQ(check.CheckResult, 0u);
}

TEST_F(FatDirectoryTest, SetCurrentDirChecksNamesOnly) {
  // None of these directories exists. The ".." only takes "There" out of the path.
  EXPECT_TRUE(volume().SetCurrentDir(u"\\Not\\There\\..\\Yet\\"));
  EXPECT_EQ(std::u16string(volume().currentDir_.GetWide()), u"\\Not\\Yet\\");
  // A name without a leading backslash is added to the current directory, and the closing
  // backslash is supplied.
  EXPECT_TRUE(volume().SetCurrentDir(u"Deeper"));
  EXPECT_EQ(std::u16string(volume().currentDir_.GetWide()), u"\\Not\\Yet\\Deeper\\");
  EXPECT_FALSE(volume().SetCurrentDir(u"\\a?b\\"));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  // Refused without a backslash after the "..", although the form with one was accepted above.
  EXPECT_FALSE(volume().SetCurrentDir(u"\\A\\.."));
  // One character more than the 255 a name may have.
  EXPECT_FALSE(volume().SetCurrentDir((u"\\" + std::u16string(256, u'x')).c_str()));
  // The refused calls left the current directory alone.
  EXPECT_EQ(std::u16string(volume().currentDir_.GetWide()), u"\\Not\\Yet\\Deeper\\");
}

// Many long names with the same first characters: every one gets the first free tail number.
TEST(FatManyNamesTest, ThousandsOfSharedPrefixesGetConsecutiveTails) {
  FatTestDisk disk(48 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  ASSERT_TRUE(volume.Format(u"MANY", 0, false));
  ASSERT_TRUE(volume.ChangeDir(u"\\Crowd\\", true));
  EmptyHostFile none;
  ASSERT_TRUE(none.Ok());
  // Each name has 21 characters and takes three entries, so the directory grows to 9000 entries
  // and spans many clusters.
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    // Three letters count up from the left: 0 gives "aaa", 1 gives "baa", and 2792 gives "kde",
    // because 2792 is 10 + 3 * 26 + 4 * 676.
    const std::u16string name = u"Shared prefix " + std::u16string(1, u'a' + i % 26) +
                                std::u16string(1, u'a' + i / 26 % 26) + std::u16string(1, u'a' + i / 676) +
                                u".txt";
    ASSERT_TRUE(volume.WriteFileFromHandle(none.Handle(), FileRecord(0), name.c_str(), false))
        << i << " " << disk.Engine().GetError();
  }
  // Delete one in the middle: its number is the first free one again.
  ASSERT_TRUE(volume.DeleteFile(u"Shared prefix baa.txt"));  // the second name, tail ~2
  ASSERT_TRUE(volume.WriteFileFromHandle(none.Handle(), FileRecord(0), u"Shared prefix new.txt", false));
  VolumeEntryInfo info;
  ASSERT_TRUE(volume.GetEntryInfo(u"Shared prefix new.txt", info));
  // The new name has no number of its own and gets the gap left by the deleted one, not 3001.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.ShortName), 11), "SHARED~2TXT");
  ASSERT_TRUE(volume.GetEntryInfo(u"Shared prefix aaa.txt", info));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.ShortName), 11), "SHARED~1TXT");
  ASSERT_TRUE(volume.GetEntryInfo(u"Shared prefix kde.txt", info));  // name 2792, tail 2793
  // The base gives way to the longer number, so that both still fill eight characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.ShortName), 11), "SHA~2793TXT");
  ASSERT_TRUE(volume.Flush());
  if (HaveTool("fsck.fat")) {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

}  // namespace
