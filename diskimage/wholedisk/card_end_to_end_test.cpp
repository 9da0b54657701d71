// A card made end to end (presets, CreateDiskImage, file list copy, flush, close) on an emulated
// disk and on a loop device, checked by sfdisk, fsck.fat and mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "testing/loop_device.h"
#include "qv/winerror.h"
#include "testing/emulated_machine.h"
#include "volume/volume.h"
#include "wholedisk/testing/card_checks.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

using qvtest::Bytes;

constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kCardSize = 80 * kMiB;

std::string WindowsForm(const std::string& linuxPath) {
  std::string path = "C:" + linuxPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// The host tree copied onto the card: long names, a nested folder, an empty folder, logs.
struct HostTree {
  std::map<std::string, Bytes> files;  // relative Linux path -> content
  std::string root;

  explicit HostTree(const std::string& folder) : root(folder) {
    files["readme.txt"] = Bytes{'h', 'e', 'l', 'l', 'o', '\n'};
    files["A long file name with spaces.data"] = qvtest::Pattern(70000, 1);
    files["Sub Folder/nested file.bin"] = qvtest::Pattern(5000, 2);
    files["logs/a.log"] = qvtest::Pattern(3000, 3);
    files["logs/b.log"] = qvtest::Pattern(12345, 4);
    files["logs/c.txt"] = qvtest::Pattern(10, 5);
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories(std::filesystem::path(root + "/" + name).parent_path());
      qvtest::WriteHostBytes(root + "/" + name, bytes);
    }
    std::filesystem::create_directories(root + "/Empty Folder");
  }

  // Everything onto volume 0, the logs read-only without archive onto volume 1, one file hidden
  // under a new name, and a directory of its own.
  std::u16string FileList() const {
    const std::string src = WindowsForm(root);
    return qvtest::U16("0:\\*/" + src + "\\*" +                                  //
                       "|1:\\LOGS\\*/" + src + "\\logs\\*.log/+r-a" +            //
                       "|1:\\DOCS\\Kept Name.txt/" + src + "\\readme.txt/+h" +  //
                       "|0:\\NEW DIR\\" +                                        //
                       "||1:\\IGNORED\\");
  }
};

// Three partitions: FAT16, FAT32 (small clusters make it one), and one left without a file system.
void SetCardPresets(DiskImageEngine& engine) {
  engine.PresetPartitionSize(0, 24 * kMiB);
  engine.PresetPartitionSize(1, 40 * kMiB);
  engine.PresetPartitionSize(2, 8 * kMiB);
  engine.PresetPartitionSize(3, 0);
  engine.PresetVolumeFatConf(0, true, false, false, 0, 0, 0);
  engine.PresetVolumeFatConf(1, false, true, true, 2, 512, 0);
  engine.PresetVolumeUndefinedConf(2);
  engine.PresetVolumeName(0, u"SYSTEM");
  engine.PresetVolumeName(1, u"DATA");
}

const char* LoaderOf(uint32_t bootType) {
  switch (bootType) {
    case 3: case 5: return "BLDR";
    case 4: return "NTLDR";
    default: return nullptr;
  }
}

// Makes the card on disk diskNum of the current machine and copies the tree onto it.
void MakeCard(DiskImageEngine& engine, int32_t diskNum, uint32_t bootType, const HostTree& tree) {
  SetCardPresets(engine);
  ASSERT_TRUE(engine.CreateDiskImage(diskNum, false, 0, bootType, nullptr, false))
      << engine.GetError();
  EXPECT_NE(engine.GetVolume(0), nullptr);
  EXPECT_NE(engine.GetVolume(1), nullptr);
  VolumeInfoRecord info;
  EXPECT_FALSE(engine.GetVolumeInfo(2, info));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_NOT_FOUND});
  std::u16string list = tree.FileList();
  ASSERT_TRUE(engine.CopyFilesToDiskImage(list.data(), false, false)) << engine.GetError();
  ASSERT_TRUE(engine.FlushDiskImage()) << engine.GetError();
  ASSERT_TRUE(engine.CloseDiskImage()) << engine.GetError();
}

// Everything the outside checkers can say about the card.
void CheckCard(const std::string& disk, uint32_t bootType, const HostTree& tree,
               const qvtest::ScratchFolder& scratch) {
  std::string dump;
  const std::vector<qvtest::DumpedPartition> parts = qvtest::SfdiskDump(disk, dump);
  // The primary FAT16, the extended link, then the FAT32 and the undefined logical partitions.
  ASSERT_EQ(parts.size(), 4u) << dump;
  EXPECT_EQ(parts[0].start, 63u) << dump;
  EXPECT_TRUE(parts[0].type == "6" || parts[0].type == "4") << dump;
  EXPECT_EQ(parts[0].bootable, bootType != 0) << dump;
  EXPECT_EQ(parts[1].type, "5") << dump;
  EXPECT_EQ(parts[2].type, "b") << dump;
  EXPECT_FALSE(parts[2].bootable);
  EXPECT_EQ(parts[3].type, "0") << dump;

  const std::string vol0 = scratch.File("vol0.img");
  const std::string vol1 = scratch.File("vol1.img");
  ASSERT_TRUE(qvtest::ExtractSectors(disk, parts[0].start, parts[0].size, vol0));
  ASSERT_TRUE(qvtest::ExtractSectors(disk, parts[2].start, parts[2].size, vol1));
  for (const std::string& volume : {vol0, vol1}) {
    const qvboottest::CommandResult fsck = qvboottest::RunCommand("fsck.fat -n '" + volume + "'");
    EXPECT_EQ(fsck.ExitCode, 0) << volume << "\n" << fsck.Output;
  }
  const Bytes boot0 = qvtest::ReadHostBytes(vol0, 0, 512);
  const Bytes boot1 = qvtest::ReadHostBytes(vol1, 0, 512);
  EXPECT_EQ(std::string(boot0.begin() + 54, boot0.begin() + 62), "FAT16   ");
  EXPECT_EQ(std::string(boot1.begin() + 82, boot1.begin() + 90), "FAT32   ");
  // Only the first volume is made bootable; the second has the plain FAT32 jump.
  EXPECT_EQ(boot1[0], 0xEB);
  EXPECT_EQ(boot1[1], 0x58);

  // Every file back, byte for byte.
  const std::string back = scratch.File("back.bin");
  auto fetch = [&](const std::string& volume, const std::string& name) {
    std::filesystem::remove(back);
    const qvboottest::CommandResult got = qvtest::Mtools("mcopy", volume, "'::" + name + "' '" + back + "'");
    EXPECT_EQ(got.ExitCode, 0) << name << "\n" << got.Output;
    return qvtest::ReadHostBytes(back);
  };
  for (const auto& [name, bytes] : tree.files) {
    EXPECT_TRUE(fetch(vol0, "/" + name) == bytes) << name;
  }
  EXPECT_TRUE(fetch(vol1, "/LOGS/a.log") == tree.files.at("logs/a.log"));
  EXPECT_TRUE(fetch(vol1, "/LOGS/b.log") == tree.files.at("logs/b.log"));
  EXPECT_TRUE(fetch(vol1, "/DOCS/Kept Name.txt") == tree.files.at("readme.txt"));

  // Empty folders exist and stay empty; the text after "||" was never read.
  for (const char* folder : {"/Empty Folder", "/NEW DIR"}) {
    const qvboottest::CommandResult listed = qvtest::Mtools("mdir", vol0, "-b '::" + std::string(folder) + "'");
    EXPECT_EQ(listed.ExitCode, 0) << folder << "\n" << listed.Output;
    EXPECT_EQ(listed.Output.find(folder + std::string("/")) , std::string::npos) << listed.Output;
  }
  EXPECT_NE(qvtest::Mtools("mdir", vol1, "'::/IGNORED'").ExitCode, 0);
  const qvboottest::CommandResult logs = qvtest::Mtools("mdir", vol1, "-b '::/LOGS'");
  EXPECT_EQ(logs.Output.find("c.txt"), std::string::npos) << logs.Output;

  // Attribute modifiers: read-only without archive, and hidden.
  const qvboottest::CommandResult attributes =
      qvtest::Mtools("mattrib", vol1, "'::/LOGS/a.log' '::/DOCS/Kept Name.txt'");
  auto flagsOf = [&](const std::string& name) {
    const size_t at = attributes.Output.find("::" + name);
    if (at == std::string::npos) return std::string("?");
    const size_t lineStart = attributes.Output.rfind('\n', at);
    return attributes.Output.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                                    at - (lineStart == std::string::npos ? 0 : lineStart + 1));
  };
  const std::string logFlags = flagsOf("/LOGS/a.log");
  const std::string docFlags = flagsOf("/DOCS/Kept Name.txt");
  EXPECT_NE(logFlags.find('R'), std::string::npos) << attributes.Output;
  EXPECT_EQ(logFlags.find('A'), std::string::npos) << attributes.Output;
  EXPECT_NE(docFlags.find('H'), std::string::npos) << attributes.Output;

  // The loader entry exists on a bootable first volume only.
  const qvboottest::CommandResult root = qvtest::Mtools("mdir", vol0, "-a -b '::/'");
  if (const char* loader = LoaderOf(bootType)) {
    EXPECT_NE(root.Output.find(std::string("::/") + loader), std::string::npos) << root.Output;
  }
  EXPECT_EQ(qvtest::Mtools("mdir", vol1, "'::/BLDR'").ExitCode != 0, true);
}

class CardEndToEnd : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (!qvtest::HaveCardCheckers()) GTEST_SKIP() << "sfdisk, dosfstools and mtools are needed";
    ASSERT_TRUE(scratch.Ok());
  }
  qvtest::ScratchFolder scratch;
};

TEST_P(CardEndToEnd, OnAnEmulatedDisk) {
  const uint32_t bootType = GetParam();
  qvtest::EmulatedMachine machine;
  qvtest::EmulatedDiskSpec spec;
  spec.size = kCardSize;
  spec.removable = true;
  spec.mediaType = 11;
  machine.AddDisk(0, spec);
  const Bytes junk = qvtest::Pattern(kCardSize, 9);
  machine.WriteBytes(0, 0, junk.data(), junk.size());
  std::filesystem::create_directory(scratch.File("src"));
  const HostTree tree(scratch.File("src"));
  DiskImageEngine engine;
  if (bootType == 256) {
    // A boot sector file of our own (the built-in one that loads BLDR), as operating systems
    // bring one.
    const std::string sector = std::string(QVBOOT_IMAGE_DIR) + "/boot_wince42.bin";
    ASSERT_TRUE(engine.AdjustLoaderCode(1, qvtest::U16(sector).c_str(), u"QVN", u"BLDR"))
        << engine.GetError();
  }
  MakeCard(engine, 0, bootType, tree);
  if (HasFatalFailure()) return;
  CheckCard(machine.ImagePath(0), bootType == 256 ? 5 : bootType, tree, scratch);
}

INSTANTIATE_TEST_SUITE_P(BootTypes, CardEndToEnd, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 7u, 256u),
                         [](const auto& info) { return "BootType" + std::to_string(info.param); });

TEST(CardOnLoopDevice, MadeAndCheckedThroughTheDevice) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  if (!qvtest::HaveCardCheckers()) GTEST_SKIP() << "sfdisk, dosfstools and mtools are needed";
  qvtest::ScratchFolder scratch;
  ASSERT_TRUE(scratch.Ok());
  qvtest::LoopDevice loop(kCardSize, qvtest::Pattern(4096, 3));
  ASSERT_TRUE(loop.Ok()) << loop.Error();
  const std::optional<unsigned> drive = loop.PhysicalDriveNumber();
  ASSERT_TRUE(drive.has_value());
  std::filesystem::create_directory(scratch.File("src"));
  const HostTree tree(scratch.File("src"));
  DiskImageEngine engine;
  MakeCard(engine, static_cast<int32_t>(*drive), 3, tree);
  if (HasFatalFailure()) return;
  CheckCard(loop.DevicePath(), 3, tree, scratch);
}

}  // namespace
