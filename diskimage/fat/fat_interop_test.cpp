// Volumes made and filled by dosfstools and mtools, read, checked and extended by the library.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"

using namespace fattest;

namespace {

// One volume made by mkfs.fat. The partition type goes into the table of the test disk, while
// fatType is what Mount has to find from the volume's own contents.
struct ForeignCase {
  const char* name;
  const char* mkfsOptions;
  uint64_t diskBytes;
  uint32_t partitionType;
  uint32_t fatType;
};

class FatForeignVolumeTest : public ::testing::TestWithParam<ForeignCase> {};

// Builds the volume in a separate file, imports it into the partition, then reads, checks and
// extends it with the library before the outside tools judge the result.
TEST_P(FatForeignVolumeTest, MkfsAndMcopyVolumesMountReadCheckAndTakeNewFiles) {
  if (!HaveTool("mkfs.fat") || !HaveTool("mcopy") || !HaveTool("fsck.fat")) {
    GTEST_SKIP() << "dosfstools or mtools missing";
  }
  const ForeignCase& c = GetParam();
  FatTestDisk disk(c.diskBytes, FatTestDiskOptions{63, 512, c.partitionType});
  ASSERT_TRUE(disk.Ok());
  TempFolder folder;
  const std::string part = folder.Path() + "/part.img";
  const uint64_t volumeBytes = disk.Engine().GetPartition(0)->VolumeSize;
  // The file gets exactly the partition's size, so that mkfs.fat lays out a volume that fills the
  // partition and fits it on import.
  ASSERT_EQ(RunTool("truncate -s " + std::to_string(volumeBytes) + " '" + part + "'").exitCode, 0);
  const ToolResult mkfs = RunTool(std::string("mkfs.fat ") + c.mkfsOptions + " -n FOREIGN '" + part + "'");
  ASSERT_EQ(mkfs.exitCode, 0) << mkfs.output;

  // The names cover a plain 8.3 name, a long name in mixed case and nested folders with spaces;
  // the empty file has no data to follow.
  const std::map<std::string, std::vector<uint8_t>> files = {
      {"SHORT.TXT", PatternBytes(100, 1)},
      {"Mixed Case Long Name.document", PatternBytes(5000, 2)},
      {"sub dir/inner file.bin", PatternBytes(70000, 3)},
      {"sub dir/deeper/EMPTY", {}},
  };
  RunTool("mkdir -p '" + folder.Path() + "/src/sub dir/deeper'");
  for (const auto& [path, bytes] : files) WriteWholeFile(folder.Path() + "/src/" + path, bytes);
  const ToolResult copy =
      disk.Mtools("mcopy -s -i '" + part + "' '" + folder.Path() + "/src/'* ::/");
  ASSERT_EQ(copy.exitCode, 0) << copy.output;
  disk.ImportPartition(part);

  // The volume was replaced beneath the library, so it has to be mounted anew before anything is
  // read from it.
  FatVolume& volume = disk.Remount();
  ASSERT_EQ(volume.fatType_, c.fatType);
  VolumeInfoRecord info;
  ASSERT_TRUE(volume.GetVolumeInfo(info));
  EXPECT_EQ(std::u16string(info.Label), u"FOREIGN");

  // Listing of the root.
  std::vector<std::u16string> names;
  VolumeEntryInfo entry;
  ASSERT_TRUE(volume.ChangeDir(u"\\", false));
  // Only the first call restarts the listing; later ones continue it. The comparison below also
  // fixes the order and shows that the label FOREIGN is not listed as a file.
  for (bool restart = true; volume.FindNext(restart, 0, entry); restart = false) names.push_back(entry.Name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Mixed Case Long Name.document", u"SHORT.TXT", u"sub dir"}) );

  // The name to look up and the key of the expected bytes are kept apart because the second row
  // asks in different case, which has to find the same file.
  const struct {
    const char16_t* directory;
    const char16_t* name;
    const char* key;
  } reads[] = {{u"\\", u"SHORT.TXT", "SHORT.TXT"},
               {u"\\", u"mixed case long name.DOCUMENT", "Mixed Case Long Name.document"},
               {u"\\sub dir\\", u"inner file.bin", "sub dir/inner file.bin"},
               {u"\\sub dir\\deeper\\", u"EMPTY", "sub dir/deeper/EMPTY"}};
  for (const auto& r : reads) {
    const std::string out = folder.Path() + "/out.bin";
    {
      // The same output file serves each read, so EMPTY after the 70000-byte file also requires
      // that nothing of the earlier contents remain. The inner scope ends the handle's use before
      // the file is compared.
      HostFile host(out, true);
      ASSERT_TRUE(volume.ChangeDir(r.directory, false));
      ASSERT_TRUE(volume.ReadFileToHandle(host.Handle(), r.name, entry)) << disk.Engine().GetError();
    }
    EXPECT_EQ(ReadWholeFile(out), files.at(r.key)) << r.key;
  }
  VolumeCheckRecord check;
  ASSERT_TRUE(volume.Check(check)) << disk.Engine().GetError();
  EXPECT_EQ(check.CheckResult, 0u);
  // Only the four files count here, not the two folders.
  EXPECT_EQ(check.TotalFileCnt, 4u);

  // A file written by the library into the foreign volume.
  const std::string source = folder.Path() + "/new.bin";
  WriteWholeFile(source, PatternBytes(12345, 9));
  {
    HostFile host(source, false);
    // The first folder was made by mcopy and the second does not exist yet, so a new entry has to
    // go into a foreign directory.
    ASSERT_TRUE(volume.ChangeDir(u"\\sub dir\\New Folder\\", true));
    ASSERT_TRUE(volume.WriteFileFromHandle(host.Handle(), FileRecord(12345), u"Written By Us.bin", false));
  }
  ASSERT_TRUE(volume.Flush());
  const ToolResult fsck = disk.Fsck();
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  // The path is in single quotes because its names contain spaces; the shell sends the output to a
  // file, so the bytes can be compared exactly.
  const ToolResult typed =
      disk.Mtools("mtype -i " + disk.MtoolsImage() + " '::/sub dir/New Folder/Written By Us.bin' > '" +
                  folder.Path() + "/typed.bin'");
  ASSERT_EQ(typed.exitCode, 0) << typed.output;
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/typed.bin"), PatternBytes(12345, 9));
}

// FAT32 is made with one sector per cluster so that 48 MiB yields over 90000 clusters, more than
// FAT16 can have.
INSTANTIATE_TEST_SUITE_P(
    Types, FatForeignVolumeTest,
    ::testing::Values(ForeignCase{"fat12", "-F 12", 4 << 20, 0x01, Fat12},
                      ForeignCase{"fat16", "-F 16", 24 << 20, 0x06, Fat16},
                      ForeignCase{"fat32", "-F 32 -s 1", 48 << 20, 0x0C, Fat32}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

}  // namespace
