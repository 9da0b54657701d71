/*
 * Tests copying files onto and off a FAT volume, deleting files and directory trees, and reading
 * the label and sizes. The parameterized fixture formats a FAT12, FAT16 or FAT32 disk and compares
 * the results with what fsck and mtools see in the image, skipping those tests when the tools are
 * missing. The second fixture uses one small disk with 4096-byte clusters, so that expected
 * cluster counts can be worked out by hand. Both pass data through temporary host files, and file
 * names are looked up in whichever directory was loaded last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/codepage.h"
#include "qv/winerror.h"

using namespace fattest;
namespace fs = std::filesystem;

namespace {

struct TreeFile {
  const char16_t* directory;  // absolute, with trailing "\"
  const char16_t* name;
  size_t size;
};

// Files of every interesting size, short and long names, nested folders.
const TreeFile kTree[] = {
    {u"\\", u"EMPTY.TXT", 0},
    {u"\\", u"one byte.bin", 1},
    {u"\\", u"README.TXT", 511},
    {u"\\", u"Cluster Sized File.dat", 2048},
    {u"\\Sub Folder\\", u"notes.txt", 4097},
    {u"\\Sub Folder\\", u"Large Payload File.bin", 300 * 1024},
    {u"\\Sub Folder\\Deeper\\", u"x.tar.gz", 70000},
    {u"\\Sub Folder\\Deeper\\", u"Long File Name.text", 1234},
    {u"\\Sub Folder\\Deeper\\", u"Long File Names.text", 4321},
    {u"\\DATA\\", u"MEGA.BIN", 1 << 20},
};

// Encodes each UTF-16 unit on its own, which is enough for names without surrogate pairs. For
// example 0x00E9 becomes the bytes C3 A9.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// "\A\B\" -> "A/B/"
std::string HostRelative(const char16_t* directory) {
  // Skips the leading backslash so the result can be appended to a host folder; the root becomes
  // an empty string.
  std::string out = Utf8(directory + 1);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Runs each test once per FAT type. The type is not requested directly: disk size and cluster
// preset steer the layout search towards it, and SetUp asserts that the search got there.
class FatFilesTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disk.Ok());
    ASSERT_TRUE(folder.Path().size() > 0);
    FatVolume& v = disk.Volume();
    ASSERT_TRUE(v.Mount(0));
    // FAT12 on 4 MiB by default; FAT16 and FAT32 by their cluster presets.
    if (GetParam() == Fat16) v.clusterSize_ = 1024;
    if (GetParam() == Fat32) v.clusterSize_ = 512;
    ASSERT_TRUE(v.Format(u"FILES", 0, false)) << error();
    ASSERT_EQ(v.fatType_, GetParam());
  }
  uint32_t error() { return disk.Engine().GetError(); }
  FatVolume& volume() { return disk.Volume(); }
  // Static because it feeds the initializer of the disk member, which runs before SetUp. With
  // 512-byte sectors, 6 MiB settles at 2048-byte clusters and about 3065 of them, which is below
  // the FAT12 limit of 4085.
  static uint64_t DiskSize() { return GetParam() == Fat12 ? 6 << 20 : 48 << 20; }

  // Stages the bytes in a host file and copies that onto the volume. Missing directories are
  // created on the way, and the given directory stays loaded afterwards, which later calls in the
  // tests build on.
  bool CopyOn(const char16_t* directory, const char16_t* name, const std::vector<uint8_t>& bytes,
              bool overwrite = false) {
    const std::string hostPath = folder.Path() + "/source.bin";
    WriteWholeFile(hostPath, bytes);
    HostFile host(hostPath, false);
    EXPECT_TRUE(host.Ok());
    if (!volume().ChangeDir(directory, true)) return false;
    return volume().WriteFileFromHandle(host.Handle(), FileRecord(bytes.size()), name, overwrite);
  }
  // Failures here are only recorded, so a failed copy also shows up as a mismatch in the caller's
  // comparison.
  std::vector<uint8_t> CopyOff(const char16_t* directory, const char16_t* name) {
    const std::string hostPath = folder.Path() + "/target.bin";
    HostFile host(hostPath, true);
    EXPECT_TRUE(host.Ok());
    VolumeEntryInfo info;
    EXPECT_TRUE(volume().ChangeDir(directory, false)) << error();
    EXPECT_TRUE(volume().ReadFileToHandle(host.Handle(), name, info)) << error();
    CloseHandle(host.Handle());
    return ReadWholeFile(hostPath);
  }
  // Flushes first because fsck examines the image and cannot see changes still held in memory. The
  // ASSERT leaves only this helper; the calling test goes on.
  void ExpectFsckClean() {
    ASSERT_TRUE(volume().Flush()) << error();
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }

  FatTestDisk disk{DiskSize()};
  TempFolder folder;
};

TEST_P(FatFilesTest, TreeCopiedOnReadsBackThroughMtoolsAndOurselves) {
  if (!HaveTool("fsck.fat") || !HaveTool("mcopy")) GTEST_SKIP() << "dosfstools or mtools missing";
  // A different seed for each file gives each its own contents, so mixed-up chains are noticed
  // even where sizes are close.
  uint32_t seed = 1;
  for (const TreeFile& f : kTree) {
    ASSERT_TRUE(CopyOn(f.directory, f.name, PatternBytes(f.size, seed++))) << error();
  }
  ExpectFsckClean();

  const std::string out = folder.Path() + "/out";
  fs::create_directories(out);
  const ToolResult copy = disk.Mtools("mcopy -s -n -i " + disk.MtoolsImage() + " ::/ '" + out + "'");
  ASSERT_EQ(copy.exitCode, 0) << copy.output;
  // Restarts the sequence so that each file is compared with the same pattern it was written with.
  seed = 1;
  for (const TreeFile& f : kTree) {
    const std::string path = out + "/" + HostRelative(f.directory) + Utf8(f.name);
    EXPECT_EQ(ReadWholeFile(path), PatternBytes(f.size, seed)) << path;
    EXPECT_EQ(CopyOff(f.directory, f.name), PatternBytes(f.size, seed)) << path;
    ++seed;
  }
  const ToolResult listing = disk.Mtools("mdir -i " + disk.MtoolsImage() + " '::/Sub Folder/Deeper'");
  // Short names are built from the long ones: the extension is cut to three characters, and the
  // second name with the same stem gets ~2. In x.tar.gz only the last dot separates the extension,
  // and the inner one is dropped, giving XTAR~1 with GZ.
  EXPECT_NE(listing.output.find("LONGFI~1 TEX"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("Long File Name.text"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("LONGFI~2 TEX"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("XTAR~1   GZ"), std::string::npos) << listing.output;

  VolumeCheckRecord check;
  ASSERT_TRUE(disk.Remount().Check(check)) << error();
  EXPECT_EQ(check.CheckResult, 0u);
  EXPECT_EQ(check.TotalFileCnt, sizeof(kTree) / sizeof(kTree[0]));
  // The three directories are Sub Folder, Deeper and DATA. FAT32 counts one more, as its root is a
  // cluster chain like any other directory.
  EXPECT_EQ(check.TotalDirCnt, 3u + (GetParam() == Fat32 ? 1u : 0u));
}

// Punches holes into a directory, lets the next addition compact it, then deletes the whole tree,
// checking the image with fsck after each stage.
TEST_P(FatFilesTest, DeletionsCompactionAndTreeDeletionStayConsistent) {
  if (!HaveTool("fsck.fat") || !HaveTool("mdir")) GTEST_SKIP() << "dosfstools or mtools missing";
  for (int i = 0; i < 40; ++i) {
    // The letter repeats after 26 files, so the digit keeps names unique: i = 1 gives "B-0" and i
    // = 27 gives "B-1". At 20 characters, each name takes two long-name entries plus the short
    // one.
    const std::u16string name = u"File number " + std::u16string(1, u'A' + i % 26) + u"-" +
                                std::u16string(1, u'0' + i / 26) + u".data";
    ASSERT_TRUE(CopyOn(u"\\Many\\Nested\\", name.c_str(), PatternBytes(100 + i * 37, i)));
  }
  ASSERT_TRUE(volume().ChangeDir(u"\\Many\\Nested\\", false));
  const uint32_t usedBefore = volume().dirUsed_;
  // Deleting every second file leaves separate gaps between the survivors instead of one free run
  // at the end, so compaction really has to move entries.
  for (int i = 0; i < 40; i += 2) {
    const std::u16string name = u"File number " + std::u16string(1, u'A' + i % 26) + u"-" +
                                std::u16string(1, u'0' + i / 26) + u".data";
    ASSERT_TRUE(volume().DeleteFile(name.c_str())) << error();
  }
  ExpectFsckClean();
  // The next addition closes the gaps.
  ASSERT_TRUE(CopyOn(u"\\Many\\Nested\\", u"after compaction.txt", PatternBytes(10, 99)));
  EXPECT_LT(volume().dirUsed_, usedBefore);
  uint32_t position = 0, count = 0;
  while (volume().NextEntry(position, nullptr, nullptr, nullptr, nullptr, 0)) ++count;
  // The dot and dot-dot entries, the 20 surviving files and the new one.
  EXPECT_EQ(count, 2u + 20u + 1u);
  // A zero first byte marks the end of a FAT directory. Entries left behind the compacted part
  // would otherwise show up again as files.
  for (uint32_t i = volume().dirUsed_; i < volume().dirCapacity_; ++i) {
    EXPECT_EQ(volume().DirEntry(i)[0], 0) << i;
  }
  ExpectFsckClean();
  EXPECT_EQ(CopyOff(u"\\Many\\Nested\\", u"after compaction.txt"), PatternBytes(10, 99));

  // Taken before the Keep directory is added, so the final comparison shows that deleting the tree
  // returned more clusters than Keep used.
  const uint32_t freeBefore = volume().freeClusters_;
  ASSERT_TRUE(CopyOn(u"\\Keep\\", u"kept.txt", PatternBytes(10, 5)));
  // DeleteDir looks the name up in the loaded directory, so the parent has to be loaded first.
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  ASSERT_TRUE(volume().DeleteDir(u"Many")) << error();
  ExpectFsckClean();
  const ToolResult listing = disk.Mtools("mdir -/ -i " + disk.MtoolsImage() + " ::");
  EXPECT_EQ(listing.output.find("Many"), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("kept.txt"), std::string::npos) << listing.output;
  EXPECT_GT(volume().freeClusters_, freeBefore);
}

// The generator turns the numeric type into a readable suffix such as fat12; gtest requires
// suffixes to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Types, FatFilesTest, ::testing::Values(Fat12, Fat16, Fat32),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string("fat") + (info.param == Fat12 ? "12" : info.param == Fat16 ? "16" : "32");
                         });

// Uses one fixed layout: 8 MiB in 4096-byte clusters, fewer than 2048 of them. The root is loaded
// at the end of SetUp because CopyOn here does not change directory.
class FatFileEdgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disk.Ok());
    ASSERT_TRUE(disk.Volume().Mount(0));
    disk.Volume().clusterSize_ = 4096;
    ASSERT_TRUE(disk.Volume().Format(u"EDGE", 0, false));
    ASSERT_TRUE(disk.Volume().ChangeDir(u"\\", false));
  }
  FatVolume& volume() { return disk.Volume(); }
  uint32_t error() { return disk.Engine().GetError(); }
  // Takes a size instead of bytes and writes a matching pattern, so the size record and the host
  // file agree. Tests that need them to differ call the volume directly.
  bool CopyOn(const char16_t* name, size_t size, bool overwrite = false, uint32_t seed = 7) {
    const std::string hostPath = folder.Path() + "/edge.bin";
    WriteWholeFile(hostPath, PatternBytes(size, seed));
    HostFile host(hostPath, false);
    return volume().WriteFileFromHandle(host.Handle(), FileRecord(size), name, overwrite);
  }
  uint32_t FirstCluster(const char16_t* name) {
    uint32_t cluster = 0;
    EXPECT_TRUE(volume().FindEntry(name, &cluster, nullptr, nullptr, nullptr));
    return cluster;
  }
  FatTestDisk disk{8 << 20};
  TempFolder folder;
};

// An empty file stores first cluster 0 and takes no space. The 10000 bytes occupy three clusters,
// and overwriting them with nothing must give all three back.
TEST_F(FatFileEdgeTest, EmptyFilesHaveNoCluster) {
  ASSERT_TRUE(CopyOn(u"EMPTY", 0));
  EXPECT_EQ(FirstCluster(u"EMPTY"), 0u);
  const uint32_t freeBefore = volume().freeClusters_;
  ASSERT_TRUE(CopyOn(u"FULL", 10000));
  EXPECT_EQ(volume().freeClusters_, freeBefore - 3);
  ASSERT_TRUE(CopyOn(u"FULL", 0, true));
  EXPECT_EQ(FirstCluster(u"FULL"), 0u);
  EXPECT_EQ(volume().freeClusters_, freeBefore);
}

TEST_F(FatFileEdgeTest, RefusalsChangeNothing) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Folder\\", true));
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  ASSERT_TRUE(CopyOn(u"FILE.BIN", 5000));
  // The lower-case name must find "Folder", since lookups ignore case. Allowing overwrite does not
  // let a file replace a directory.
  EXPECT_FALSE(CopyOn(u"folder", 10, true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_OPEN_FAILED));
  EXPECT_FALSE(CopyOn(u"file.bin", 10, false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(volume().DeleteFile(u"Folder"));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_OPEN_FAILED));
  EXPECT_FALSE(volume().DeleteDir(u"FILE.BIN"));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_OPEN_FAILED));
  EXPECT_FALSE(volume().DeleteFile(u"missing"));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  const uint32_t freeClusters = volume().freeClusters_;
  // One cluster more than is free. The refusal has to come before anything is allocated, so the
  // free count must stay the same.
  const uint64_t oneTooMany = (static_cast<uint64_t>(freeClusters) + 1) * 4096;
  EXPECT_FALSE(CopyOn(u"HUGE.BIN", oneTooMany));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_DISK_FULL));
  EXPECT_EQ(volume().freeClusters_, freeClusters);
  VolumeEntryInfo info;
  EXPECT_FALSE(volume().GetEntryInfo(u"HUGE.BIN", info));
  // Rewriting an existing file that does not grow needs no free cluster.
  ASSERT_TRUE(CopyOn(u"FILL.BIN", static_cast<uint64_t>(freeClusters) * 4096));
  EXPECT_EQ(volume().freeClusters_, 0u);
  // The 5000-byte file already owns two clusters, which hold exactly 8192 bytes. One byte more
  // needs a third, and the disk is full.
  EXPECT_TRUE(CopyOn(u"FILE.BIN", 8192, true, 9));
  EXPECT_FALSE(CopyOn(u"FILE.BIN", 8193, true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_DISK_FULL));
}

// The copy reports 0 at the start, 262144 after the first piece and 307200 after the remaining
// 45056 bytes. The chain then holds 64 + 11 = 75 clusters.
TEST_F(FatFileEdgeTest, LargeFileMovesInQuarterMegabytePieces) {
  std::vector<uint64_t> positions;
  // A lambda without captures can serve as a plain callback function, so the vector travels
  // through the context pointer.
  disk.Engine().SetProgressCallback(
      [](void* context, uint64_t position, uint64_t) {
        static_cast<std::vector<uint64_t>*>(context)->push_back(position);
        return true;
      },
      &positions);
  ASSERT_TRUE(CopyOn(u"PIECES.BIN", 300 * 1024));
  EXPECT_EQ(positions, (std::vector<uint64_t>{0, 262144, 307200}));
  uint64_t bytes = 0;
  ASSERT_TRUE(volume().ChainBytes(FirstCluster(u"PIECES.BIN"), bytes));
  EXPECT_EQ(bytes, 75u * 4096);
}

TEST_F(FatFileEdgeTest, CancelledCopyLeavesNoFileAndNoClusters) {
  // Counted before OLD.BIN exists. Equality at the end therefore means that both the abandoned new
  // chain and the five clusters of the old file were released.
  const uint32_t freeBefore = volume().freeClusters_;
  ASSERT_TRUE(CopyOn(u"OLD.BIN", 20000));
  // Accepts only position 0, so the copy gets under way and is cancelled after its first piece,
  // when the chain is already allocated.
  disk.Engine().SetProgressCallback([](void*, uint64_t position, uint64_t) { return position == 0; },
                                    nullptr);
  EXPECT_FALSE(CopyOn(u"NEW.BIN", 300 * 1024));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_CANCELLED));
  EXPECT_FALSE(CopyOn(u"OLD.BIN", 300 * 1024, true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_CANCELLED));
  disk.Engine().SetProgressCallback(nullptr, nullptr);
  VolumeEntryInfo info;
  EXPECT_FALSE(volume().GetEntryInfo(u"NEW.BIN", info));
  ASSERT_TRUE(volume().GetEntryInfo(u"OLD.BIN", info));
  // A cancelled overwrite does not bring the old contents back: the entry survives with size 0 and
  // no cluster.
  EXPECT_EQ(info.Size, 0u);
  EXPECT_EQ(FirstCluster(u"OLD.BIN"), 0u);
  EXPECT_EQ(volume().freeClusters_, freeBefore);
  VolumeCheckRecord check;
  ASSERT_TRUE(volume().Check(check));
  EXPECT_EQ(check.CheckResult, 0u);
}

TEST_F(FatFileEdgeTest, ReadingNeedsAFile) {
  ASSERT_TRUE(volume().ChangeDir(u"\\Dir\\", true));
  ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  HostFile host(folder.Path() + "/out.bin", true);
  VolumeEntryInfo info;
  EXPECT_FALSE(volume().ReadFileToHandle(host.Handle(), u"Dir", info));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_OPEN_FAILED));
  EXPECT_FALSE(volume().ReadFileToHandle(host.Handle(), u"none", info));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
  // A second volume object on the same engine that has not been mounted. The mount check comes
  // first, so neither the host handle nor the name is used.
  FatVolume unmounted(&disk.Engine());
  EXPECT_FALSE(unmounted.ReadFileToHandle(host.Handle(), u"x", info));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_NOT_DOS_DISK));
}

TEST_F(FatFileEdgeTest, VolumeInfoReportsLabelAndSizes) {
  VolumeInfoRecord info;
  ASSERT_TRUE(volume().GetVolumeInfo(info));
  EXPECT_EQ(info.Format, 1u);
  EXPECT_EQ(std::u16string(info.Label), u"EDGE");
  EXPECT_EQ(info.DataSize, static_cast<uint64_t>(volume().clusterCount_) * 4096);
  EXPECT_EQ(info.FreeSize, static_cast<uint64_t>(volume().freeClusters_) * 4096);
  EXPECT_EQ(info.VolumeSize, volume().volumeSize_);
  // A label written by another system with an inner space reads like a file name.
  uint32_t position = 0, firstIndex = 0;
  ASSERT_TRUE(volume().NextEntry(position, nullptr, &firstIndex, nullptr, nullptr, kAttrLabel));
  // Overwrites the raw 8.3 field in memory. The first eight bytes are "MY VOLUM" and the extension
  // is "E"; the name part ends at the inner space, so the label reads "MY.E".
  std::memcpy(volume().DirEntry(firstIndex), "MY VOLUME  ", 11);
  ASSERT_TRUE(volume().GetVolumeInfo(info));
  EXPECT_EQ(std::u16string(info.Label), u"MY.E");
}

}  // namespace

namespace {

// The record promises 300000 bytes but the host file has 500, so the first read comes back short.
// By then 74 clusters are allocated, and all of them must be free again afterwards.
TEST_F(FatFileEdgeTest, ShortHostReadFailsAndFreesTheChain) {
  const uint32_t freeBefore = volume().freeClusters_;
  const std::string hostPath = folder.Path() + "/short.bin";
  WriteWholeFile(hostPath, PatternBytes(500, 1));
  HostFile host(hostPath, false);
  EXPECT_FALSE(volume().WriteFileFromHandle(host.Handle(), FileRecord(300000), u"SHORT.BIN", false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_GEN_FAILURE));
  EXPECT_EQ(volume().freeClusters_, freeBefore);
  VolumeEntryInfo info;
  EXPECT_FALSE(volume().GetEntryInfo(u"SHORT.BIN", info));
  // Exactly 4 GiB is the first size refused, and that happens before the host file is read.
  EXPECT_FALSE(volume().WriteFileFromHandle(host.Handle(), FileRecord(0x100000000ull), u"BIG.BIN", false));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_BAD_LENGTH));
}

// A label that fits the 8.3 form must take a single directory entry, with no long-name entries
// before it.
TEST_F(FatFileEdgeTest, LabelWithoutLongNameReadsAsWritten) {
  ASSERT_TRUE(volume().Format(u"VOLUME_0", 0, false));
  VolumeInfoRecord info;
  ASSERT_TRUE(volume().GetVolumeInfo(info));
  EXPECT_EQ(std::u16string(info.Label), u"VOLUME_0");
  uint32_t position = 0, count = 0;
  ASSERT_TRUE(volume().NextEntry(position, nullptr, nullptr, &count, nullptr, kAttrLabel));
  EXPECT_EQ(count, 1u);
}

}  // namespace
