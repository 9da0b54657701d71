/*
 * Builds FAT volumes on a throwaway test disk, runs FatVolume::Check on them and compares the
 * counters it returns with totals worked out by hand. The fixture formats with 1024-byte clusters
 * and adds three files, so the healthy volume has known figures. The damage cases then edit the
 * FAT or the loaded directory directly, below the file operations, and expect exact counts back.
 * The remaining tests cover what the check leaves on the disk, cancelling, a bootable format and
 * very deep nesting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/winerror.h"

using namespace fattest;

namespace {

class FatCheckTest : public ::testing::Test {
 public:
  void SetUp() override { Fresh(); }
  // A new disk with a formatted volume, two files in the root and one in a subdirectory.
  void Fresh() {
    owned = std::make_unique<FatTestDisk>(8 << 20);
    ASSERT_TRUE(disk().Ok());
    ASSERT_TRUE(volume().Mount(0));
    // Set before Format, which lays the volume out by it. With 1024-byte clusters the files of
    // 2048, 1024 and 3000 bytes take 2, 1 and 3 clusters.
    volume().clusterSize_ = 1024;
    ASSERT_TRUE(volume().Format(u"CHECK", 0, false));
    ASSERT_TRUE(volume().ChangeDir(u"\\", false));
    ASSERT_TRUE(Add(u"\\", u"A.BIN", 2048));
    ASSERT_TRUE(Add(u"\\", u"B.BIN", 1024));
    ASSERT_TRUE(Add(u"\\SUB\\", u"INNER.BIN", 3000));
    // Add left SUB loaded; the damage cases look up A.BIN and B.BIN by name in the root.
    ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  }
  FatTestDisk& disk() { return *owned; }
  FatVolume& volume() { return disk().Volume(); }
  bool Add(const char16_t* directory, const char16_t* name, size_t size) {
    const std::string path = folder.Path() + "/f.bin";
    WriteWholeFile(path, PatternBytes(size, 1));
    HostFile host(path, false);
    return volume().ChangeDir(directory, true) &&
           volume().WriteFileFromHandle(host.Handle(), FileRecord(size), name, false);
  }
  // Searches only the loaded directory. An unknown name fails the test and gives 0.
  uint32_t ClusterOf(const char16_t* name) {
    uint32_t cluster = 0;
    EXPECT_TRUE(volume().FindEntry(name, &cluster, nullptr, nullptr, nullptr));
    return cluster;
  }
  VolumeCheckRecord RunCheck() {
    VolumeCheckRecord record;
    // Check returns true on a damaged volume too; the damage shows in CheckResult and the
    // counters. False means that the check itself did not finish.
    EXPECT_TRUE(volume().Check(record)) << disk().Engine().GetError();
    return record;
  }
  std::unique_ptr<FatTestDisk> owned;
  TempFolder folder;
};

TEST_F(FatCheckTest, HealthyVolumeCountsEverything) {
  const VolumeCheckRecord r = RunCheck();
  EXPECT_EQ(r.Format, 1u);
  EXPECT_EQ(r.CheckResult, 0u);
  EXPECT_EQ(r.ClusterSize, 1024u);
  EXPECT_EQ(r.TotalClusters, volume().clusterCount_);
  EXPECT_EQ(r.TotalDirCnt, 1u);
  EXPECT_EQ(r.TotalFileCnt, 3u);
  EXPECT_EQ(r.FileBytes, 2048u + 1024u + 3000u);
  EXPECT_EQ(r.FileClusters, 2u + 1u + 3u);
  EXPECT_EQ(r.DirClusters, 1u);
  EXPECT_EQ(r.DirBytes, 3u * 32);  // ".", ".." and INNER.BIN
  // Six file clusters and the one of SUB; the root takes no cluster from the count here.
  EXPECT_EQ(r.FreeClusters, volume().clusterCount_ - 7);
  EXPECT_EQ(r.DirSlackClusters + r.FileSlackClusters + r.BadClusters + r.InvalidDirEntries +
                r.MultipleClusters + r.UnassignedClusters + r.DamagedFileCnt + r.DamagedDirCnt,
            0u);
  EXPECT_EQ(volume().loadedDirPath_.GetWide()[0], 0);  // no directory stays loaded
}

TEST_F(FatCheckTest, PlantedDamageIsCountedExactly) {
  struct Damage {
    const char* what;
    std::function<void(FatCheckTest&)> plant;
    // Expected values in the order of the initialisers below. In these cases result 1 goes with
    // slack or bad clusters, 2 with unassigned clusters alone, and 3 with damaged or invalid
    // entries.
    uint32_t result, slack, multiple, unassigned, damagedFiles, damagedDirs, invalid, bad, files;
  };
  const Damage cases[] = {
      {"slack clusters",
       [](FatCheckTest& t) {
         uint32_t first = t.ClusterOf(u"B.BIN");
         // The chain grows from one cluster to three while the entry still says 1024 bytes, which
         // leaves two clusters of slack.
         ASSERT_TRUE(t.volume().ResizeChain(first, 3 * 1024));
       },
       1, 2, 0, 0, 0, 0, 0, 0, 3},
      {"bad cluster",
       [](FatCheckTest& t) {
         // Cluster numbers start at 2, so clusterCount_ + 1 is the last one. The free count is
         // adjusted by hand to match.
         ASSERT_TRUE(t.volume().FatSet(t.volume().clusterCount_ + 1, kFatBad));
         --t.volume().freeClusters_;
       },
       1, 0, 0, 0, 0, 0, 0, 1, 3},
      {"shared cluster",
       [](FatCheckTest& t) {
         const uint32_t a = t.ClusterOf(u"A.BIN");
         // Read before the link is overwritten, or the old second cluster could not be freed
         // below.
         const int32_t aSecond = t.volume().FatGet(a);
         // A.BIN keeps a chain of two clusters, as its size needs, but the second is now B.BIN's
         // only cluster. One file is counted as damaged and drops out of the file total, leaving
         // 2.
         ASSERT_TRUE(t.volume().FatSet(a, static_cast<int32_t>(t.ClusterOf(u"B.BIN"))));
         ASSERT_TRUE(t.volume().FatSet(static_cast<uint32_t>(aSecond), kFatFree));
         ++t.volume().freeClusters_;
       },
       3, 0, 1, 0, 1, 0, 0, 0, 2},
      {"unreachable cluster",
       [](FatCheckTest& t) {
         // A chain of one cluster that no directory entry names.
         ASSERT_TRUE(t.volume().FatSet(t.volume().clusterCount_, kFatEnd));
         --t.volume().freeClusters_;
       },
       2, 0, 0, 1, 0, 0, 0, 0, 3},
      {"subdirectory without dot",
       [](FatCheckTest& t) {
         ASSERT_TRUE(t.volume().ChangeDir(u"\\SUB\\", false));
         // Overwrites the name of the "." entry. The directory is then not entered, so INNER.BIN
         // is not counted and its three clusters become unassigned.
         std::memcpy(t.volume().DirEntry(0), "X          ", 11);
         // Set without a range, which makes FlushDir write the whole directory.
         t.volume().dirDirty_ = true;
       },
       3, 0, 0, 3, 0, 1, 0, 0, 2},
      {"second label and dot name",
       [](FatCheckTest& t) {
         VolumeEntryInfo info = FileRecord(0, kAttrLabel);
         // AddEntry stores the short name as given, so names that are not allowed can be planted
         // this way.
         std::memcpy(info.ShortName, "LABEL2     ", 11);
         ASSERT_TRUE(t.volume().AddEntry(0, nullptr, nullptr, info));
         info.Attributes = 0x20;
         std::memcpy(info.ShortName, ".HIDDEN    ", 11);
         ASSERT_TRUE(t.volume().AddEntry(0, nullptr, nullptr, info));
       },
       3, 0, 0, 0, 0, 0, 2, 0, 3},
      {"file longer than its chain",
       [](FatCheckTest& t) {
         uint32_t first = 0, index = 0, count = 0;
         VolumeEntryInfo info;
         ASSERT_TRUE(t.volume().FindEntry(u"B.BIN", &first, &index, &count, &info));
         // 5000 bytes need five clusters of 1024, and the chain has one.
         info.Size = 5000;
         t.volume().SetEntry(index, count, first, &info);
       },
       3, 0, 0, 0, 1, 0, 0, 0, 2},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // A new disk for each case, so that no damage carries over. A failed ASSERT in Fresh or in a
    // plant function leaves only that function, and the checks below still run.
    Fresh();
    d.plant(*this);
    const VolumeCheckRecord r = RunCheck();
    EXPECT_EQ(r.CheckResult, d.result);
    EXPECT_EQ(r.FileSlackClusters, d.slack);
    EXPECT_EQ(r.MultipleClusters, d.multiple);
    EXPECT_EQ(r.UnassignedClusters, d.unassigned);
    EXPECT_EQ(r.DamagedFileCnt, d.damagedFiles);
    EXPECT_EQ(r.DamagedDirCnt, d.damagedDirs);
    EXPECT_EQ(r.InvalidDirEntries, d.invalid);
    EXPECT_EQ(r.BadClusters, d.bad);
    EXPECT_EQ(r.TotalFileCnt, d.files);
  }
}

TEST_F(FatCheckTest, CheckChangesNothingOnTheDisk) {
  // Pending writes must be in the image taken before, or they could pass for changes made by the
  // check.
  ASSERT_TRUE(volume().Flush());
  const std::vector<uint8_t> before = ReadWholeFile(disk().Path());
  RunCheck();
  EXPECT_EQ(ReadWholeFile(disk().Path()), before);
}

TEST_F(FatCheckTest, CancelFailsTheCheck) {
  // Returning false cancels. The callback agrees only while the position is 0, so the check is
  // stopped once it has made progress.
  disk().Engine().SetProgressCallback([](void*, uint64_t position, uint64_t) { return position == 0; },
                                    nullptr);
  VolumeCheckRecord record;
  EXPECT_FALSE(volume().Check(record));
  EXPECT_EQ(disk().Engine().GetError(), static_cast<uint32_t>(ERROR_CANCELLED));
}

TEST(FatCheckFreshTest, BootableFormatCountsTheLoaderEntry) {
  FatTestDisk disk(8 << 20);
  ASSERT_TRUE(disk.Ok());
  ASSERT_EQ(disk.Engine().LoaderCode().ApplyBootType(BootTypeWince41), 0u);
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  ASSERT_TRUE(volume.Format(u"BOOT", 0, true));
  VolumeEntryInfo info;
  ASSERT_TRUE(volume.ChangeDir(u"\\", false));
  ASSERT_TRUE(volume.GetEntryInfo(u"BLDR", info));
  EXPECT_EQ(info.Attributes, static_cast<uint32_t>(kAttrSystem));
  VolumeCheckRecord record;
  ASSERT_TRUE(volume.Check(record));
  EXPECT_EQ(record.CheckResult, 0u);
  // The loader entry has only the system attribute and is counted as an ordinary file.
  EXPECT_EQ(record.TotalFileCnt, 1u);
  EXPECT_EQ(record.TotalDirCnt, 0u);
  if (!HaveTool("fsck.fat")) GTEST_SKIP() << "fsck.fat missing";
  const ToolResult fsck = disk.Fsck();
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

// Directories nested as deep as the clusters allow are checked and deleted without running out of
// stack.
TEST(FatCheckDeepTest, DeeplyNestedDirectoriesAreCheckedAndDeleted) {
  // One 512-byte cluster a level makes 20,480,000 bytes, which fits the 33,554,432 of the disk.
  constexpr uint32_t kDepth = 40000;
  FatTestDisk disk(32 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  volume.clusterSize_ = 512;
  ASSERT_TRUE(volume.Format(u"DEEP", 0, false));
  ASSERT_TRUE(volume.ChangeDir(u"\\", false));
  const uint32_t freeBefore = volume.freeClusters_;
  // Each level is added to the loaded directory and then loaded by its cluster, so no path has to
  // grow with the depth.
  for (uint32_t level = 0; level < kDepth; ++level) {
    VolumeEntryInfo info = FileRecord(0, kAttrDirectory);
    uint32_t cluster = 0;
    ASSERT_TRUE(volume.NameToEntry(u"D", info, true));
    ASSERT_TRUE(volume.NewSubdir(info, cluster));
    // LoadDir throws away unwritten changes, so the parent must be written first.
    ASSERT_TRUE(volume.FlushDir());
    ASSERT_TRUE(volume.LoadDir(static_cast<int32_t>(cluster)));
  }
  ASSERT_TRUE(volume.Flush());
  VolumeCheckRecord record;
  ASSERT_TRUE(volume.Check(record)) << disk.Engine().GetError();
  EXPECT_EQ(record.CheckResult, 0u);
  EXPECT_EQ(record.TotalDirCnt, kDepth);
  EXPECT_EQ(record.DamagedDirCnt + record.UnassignedClusters + record.MultipleClusters, 0u);
  // The check leaves no directory loaded, and DeleteDir looks for the name in the loaded one.
  ASSERT_TRUE(volume.ChangeDir(u"\\", false));
  ASSERT_TRUE(volume.DeleteDir(u"D")) << disk.Engine().GetError();
  EXPECT_EQ(volume.freeClusters_, freeBefore);
  ASSERT_TRUE(volume.Flush());
  if (!HaveTool("fsck.fat")) GTEST_SKIP() << "fsck.fat missing";
  const ToolResult fsck = disk.Fsck();
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

}  // namespace
