/*
 * Tests formatting of FAT12, FAT16 and FAT32 volumes at two levels. The layout search is first
 * called alone on a volume that has only its size and options set, which needs no disk. The later
 * tests mount a partition of a temporary disk, format it and compare boot area bytes, engine
 * errors or the verdict of fsck.fat. On a real partition the order is Mount, then cluster size and
 * FAT count, then Format, then Flush before an outside tool reads the image. Tests that depend on
 * dosfstools or mtools skip themselves, or skip that step, where the tools are absent.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/little_endian.h"
#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "partition/partition_test_support.h"
#include "qv/winerror.h"

using namespace fattest;

namespace {

// The answer of one layout search. Reserved area, FAT and root directory are counted in sectors
// and perCluster is sectors per cluster, so with 512-byte sectors a perCluster of 8 means 4096
// bytes.
struct Layout {
  uint32_t type, reserved, perFat, rootSectors, perCluster;
};

// Runs the search without Mount by setting the fields it reads. A clusterSize or rootEntries of 0
// leaves the choice to the search, any other value is a preset; sectors are 512 bytes here.
Layout Search(uint64_t sectors, uint32_t clusterSize = 0, uint32_t fats = 2, bool allowFat32 = true,
              uint32_t rootEntries = 0) {
  DiskImageEngine engine;
  FatVolume volume(&engine);
  volume.volumeSize_ = sectors * 512;
  volume.clusterSize_ = clusterSize;
  volume.fatNum_ = fats;
  volume.allowFat32_ = allowFat32;
  volume.rootDirCnt_ = rootEntries;
  Layout l{};
  l.type = volume.FormatParameters(l.reserved, l.perFat, l.rootSectors, l.perCluster);
  return l;
}

TEST(FatFormatParametersTest, SixteenMegabytesBecomesFat16WithTwoSectorClusters) {
  const Layout l = Search(32768);
  EXPECT_EQ(l.type, static_cast<uint32_t>(Fat16));
  EXPECT_EQ(l.perCluster, 2u);
  // A directory entry takes 32 bytes, so 256 entries are 8192 bytes or 16 sectors.
  EXPECT_EQ(l.rootSectors, 16u);  // 256 entries
  EXPECT_EQ(l.reserved, 1u);
}

TEST(FatFormatParametersTest, RootEntriesFollowTheVolumeSize) {
  // 8191 sectors is one short of 4 MiB and gets the smallest root directory of these cases: 64
  // entries of 32 bytes fill 4 sectors.
  EXPECT_EQ(Search(8191).rootSectors, 4u);      // 64 entries
  EXPECT_EQ(Search(131072).rootSectors, 64u);   // 1024 entries
  EXPECT_EQ(Search(1 << 20).rootSectors, 64u);  // still 1024
  // A preset entry count replaces the one derived from the size: 32768 sectors alone give 16 root
  // sectors, while 512 entries take 32.
  EXPECT_EQ(Search(32768, 0, 2, true, 512).rootSectors, 32u);
}

TEST(FatFormatParametersTest, LargeVolumesBecomeFat32WithFourKilobyteClusters) {
  const Layout l = Search(8ull << 21);  // 8 GiB
  EXPECT_EQ(l.type, static_cast<uint32_t>(Fat32));
  EXPECT_EQ(l.perCluster, 8u);
  EXPECT_EQ(l.reserved, 32u);
  // FAT32 keeps its root directory in an ordinary cluster chain, so no fixed sectors are set aside
  // for it.
  EXPECT_EQ(l.rootSectors, 0u);
}

// 3 GiB is 6291456 sectors: 64-sector clusters would give about 98304 of them, above what FAT16
// can number, while 128-sector clusters give about 49152. At 6 GiB even 128-sector clusters come
// to about 98304, so no layout is left.
TEST(FatFormatParametersTest, WithoutFat32LargeVolumesUseBigFat16ClustersOrFail) {
  const Layout l = Search(3ull << 21, 0, 2, false);  // 3 GiB needs 64 KB clusters
  EXPECT_EQ(l.type, static_cast<uint32_t>(Fat16));
  EXPECT_EQ(l.perCluster, 128u);
  EXPECT_EQ(Search(6ull << 21, 0, 2, false).type, static_cast<uint32_t>(FatNone));
}

// Guards the end of the search as well as its result: each call has to return at all. 8388608
// sectors are exactly 4 GiB, which is 65536 clusters of 128 sectors before the FATs and the
// reserved area are taken off.
TEST(FatFormatParametersTest, SearchNearFourGibibytesWithoutFat32Ends) {
  // The sizes whose FAT32 count stays at or below 65535 clusters of 64 KB.
  for (uint64_t sectors : {8387777ull, 8388608ull, 8389665ull}) {
    const Layout automatic = Search(sectors, 0, 2, false);
    EXPECT_EQ(automatic.type, static_cast<uint32_t>(FatNone)) << sectors;
    // The preset of 32768 bytes is 64 sectors, so the same volume would need about 131072
    // clusters; with FAT32 ruled out that must end in FatNone too.
    const Layout preset = Search(sectors, 32768, 2, false);
    EXPECT_EQ(preset.type, static_cast<uint32_t>(FatNone)) << sectors;
  }
}

// A preset steers the type instead of the other way round. 80000 one-sector clusters exceed FAT16
// and lead to FAT32; 20000 sectors in clusters of 8 give at most 2500, few enough for FAT12.
TEST(FatFormatParametersTest, PresetClusterSizeStaysWhileTypesAreTried) {
  const Layout l = Search(80000, 512);  // too many 512-byte clusters for FAT16
  EXPECT_EQ(l.type, static_cast<uint32_t>(Fat32));
  EXPECT_EQ(l.perCluster, 1u);
  const Layout small = Search(20000, 4096);
  EXPECT_EQ(small.type, static_cast<uint32_t>(Fat12));
  EXPECT_EQ(small.perCluster, 8u);
}

TEST(FatFormatParametersTest, TooSmallOrUnstorableClustersFail) {
  EXPECT_EQ(Search(8).type, static_cast<uint32_t>(FatNone));
  // 131072 bytes are 256 sectors, one more than the single sectors-per-cluster byte of the boot
  // sector can hold.
  EXPECT_EQ(Search(100000, 131072).type, static_cast<uint32_t>(FatNone));
}

// Within 0 to 3, bit 0 of the kind adds 0x10 to the type (hidden) and bit 1 asks for the LBA
// variant, which exists for FAT32 and for FAT16 from 0x10000 sectors on. FAT12 and smaller FAT16
// volumes keep their type when bit 1 is set.
TEST(FatFormatParametersTest, PartitionTypeTable) {
  struct Case {
    uint32_t fat, kind;
    uint64_t sectors;
    uint8_t type;
  };
  // The last row shows that a kind above 3 is not masked: 9 has bit 0 set, yet FAT32 still gets
  // the plain 0x0B and not 0x1B.
  const Case cases[] = {
      {Fat12, 0, 100, 0x01}, {Fat12, 1, 100, 0x11}, {Fat12, 2, 100, 0x01}, {Fat12, 3, 100, 0x11},
      {Fat16, 0, 0xFFFF, 0x04}, {Fat16, 1, 0xFFFF, 0x14}, {Fat16, 2, 0xFFFF, 0x04},
      {Fat16, 3, 0xFFFF, 0x14}, {Fat16, 0, 0x10000, 0x06}, {Fat16, 1, 0x10000, 0x16},
      {Fat16, 2, 0x10000, 0x0E}, {Fat16, 3, 0x10000, 0x1E}, {Fat32, 0, 1, 0x0B},
      {Fat32, 1, 1, 0x1B}, {Fat32, 2, 1, 0x0C}, {Fat32, 3, 1, 0x1C}, {Fat32, 9, 1, 0x0B},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FatVolume::PartitionTypeFor(c.fat, c.kind, c.sectors), c.type) << c.fat << " " << c.kind;
  }
}

// One format run and what it must yield. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores; a clusterSize of 0 lets the format choose.
struct FormatCase {
  const char* name;
  uint64_t diskBytes;
  uint32_t clusterSize;
  uint32_t fats;
  bool bootable;
  uint32_t kind;
  uint32_t expectedType;
  uint8_t expectedPartitionType;
};

class FatFormatFsckTest : public ::testing::TestWithParam<FormatCase> {};

// Checks one format from three sides: fsck.fat reads the image, a fresh mount reads back type,
// label and partition type, and the library's own check runs over it.
TEST_P(FatFormatFsckTest, FormattedVolumePassesFsckAndRemounts) {
  if (!HaveTool("fsck.fat")) GTEST_SKIP() << "fsck.fat (dosfstools) is not installed";
  const FormatCase& c = GetParam();
  FatTestDisk disk(c.diskBytes);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  volume.clusterSize_ = c.clusterSize;
  volume.fatNum_ = c.fats;
  ASSERT_TRUE(volume.Format(u"Test Label", c.kind, c.bootable)) << disk.Engine().GetError();
  EXPECT_EQ(volume.fatType_, c.expectedType);
  // The outside tool sees only what is in the image, so changes that the volume still holds in
  // memory have to be written first.
  ASSERT_TRUE(volume.Flush()) << disk.Engine().GetError();
  EXPECT_EQ(disk.Engine().GetPartition(0)->Type, c.expectedPartitionType);

  if (c.fats == 3) {
    // fsck.fat knows one or two FATs only: count the first copy into the reserved area, so that it
    // checks the other two against the same data area.
    uint8_t boot[512];
    uint32_t length = 512;
    ASSERT_TRUE(volume.ReadBytes(boot, length, 0));
    // Bytes 14 and 22 hold the reserved sectors and the sectors per FAT. With R reserved sectors
    // and FATs of F sectors, (R + F) + 2F equals R + 3F, so root directory and data stay where
    // they are. The 16-bit FAT size is 0 on FAT32, so this works for FAT12 and FAT16 only.
    Put16(boot + 14, Le16(boot + 14) + Le16(boot + 22));
    boot[16] = 2;
    length = 512;
    ASSERT_TRUE(volume.WriteBytes(boot, length, 0));
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    // Byte 22 was left alone, so subtracting it restores the exact reserved count. This must
    // happen before the remount below, which is to see the volume with its three FATs.
    Put16(boot + 14, Le16(boot + 14) - Le16(boot + 22));
    boot[16] = 3;
    length = 512;
    ASSERT_TRUE(volume.WriteBytes(boot, length, 0));
  } else {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }

  FatVolume& again = disk.Remount();
  ASSERT_EQ(again.fatType_, c.expectedType);
  VolumeInfoRecord info;
  ASSERT_TRUE(again.GetVolumeInfo(info));
  EXPECT_EQ(std::u16string(info.Label), u"Test Label");
  EXPECT_EQ(info.PartitionType, c.expectedPartitionType);
  VolumeCheckRecord check;
  ASSERT_TRUE(again.Check(check)) << disk.Engine().GetError();
  EXPECT_EQ(check.CheckResult, 0u);
  // On FAT32 the root is a directory with its own cluster chain and counts as one; the fixed root
  // area of FAT12 and FAT16 does not count.
  EXPECT_EQ(check.TotalDirCnt, c.expectedType == Fat32 ? 1u : 0u);
}

// Sizes are picked around the type limits: 24 MiB is 49152 sectors, below 0x10000, so even kind 2
// gives 0x04, while 64 MiB is 131072 sectors and gives 0x06 or 0x0E. The FAT32 rows preset
// 512-byte clusters because 48 MiB then has over 90000 of them, too many for FAT16.
INSTANTIATE_TEST_SUITE_P(
    Layouts, FatFormatFsckTest,
    ::testing::Values(FormatCase{"fat12", 4 << 20, 0, 2, false, 0, Fat12, 0x01},
                      FormatCase{"fat12_one_fat_hidden", 4 << 20, 0, 1, true, 1, Fat12, 0x11},
                      FormatCase{"fat16_small", 24 << 20, 0, 2, true, 0, Fat16, 0x04},
                      FormatCase{"fat16_three_fats", 24 << 20, 0, 3, false, 2, Fat16, 0x04},
                      FormatCase{"fat16_big", 64 << 20, 0, 2, false, 0, Fat16, 0x06},
                      FormatCase{"fat16_big_lba", 64 << 20, 8192, 2, false, 2, Fat16, 0x0E},
                      FormatCase{"fat32_preset", 48 << 20, 512, 2, false, 0, Fat32, 0x0B},
                      FormatCase{"fat32_bootable_lba", 48 << 20, 512, 2, true, 2, Fat32, 0x0C},
                      FormatCase{"fat32_one_fat", 48 << 20, 512, 1, false, 3, Fat32, 0x1C}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(FatFormatTest, Fat32BootAreaHasFsInfoAndBackup) {
  FatTestDisk disk(48 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  volume.clusterSize_ = 512;
  ASSERT_TRUE(volume.Format(u"VOLUME_0", 0, true));
  // 32 sectors is the whole reserved area that the search gives FAT32, so one read covers boot
  // sector, FSInfo, backup and the unused rest.
  std::vector<uint8_t> area(32 * 512);
  uint32_t length = static_cast<uint32_t>(area.size());
  ASSERT_TRUE(volume.ReadBytes(area.data(), length, 0));
  const uint8_t* b = area.data();
  EXPECT_EQ(b[0], 0xEB);
  // The short jump counts from byte 2: 2 + 0x58 is 90, the first byte behind the FAT32 parameter
  // block.
  EXPECT_EQ(b[1], 0x58);
  // Bytes 48 and 50 name the sectors of FSInfo and of the backup boot sector; the checks below
  // rely on these values, 1 and 6.
  EXPECT_EQ(Le16(b + 48), 1u);
  EXPECT_EQ(Le16(b + 50), 6u);
  EXPECT_EQ(std::memcmp(b + 82, "FAT32   ", 8), 0);
  EXPECT_EQ(std::memcmp(b + 71, "VOLUME_0   ", 11), 0);
  EXPECT_EQ(Le32(b + 512), 0x41615252u);
  EXPECT_EQ(Le32(b + 512 + 484), 0x61417272u);
  // 0xFFFFFFFF means that the free cluster count is unknown. The area is read before any Flush,
  // which would put a real count here.
  EXPECT_EQ(Le32(b + 512 + 488), 0xFFFFFFFFu);
  for (int s = 2; s < 6; ++s) EXPECT_EQ(Le16(b + s * 512 + 510), 0xAA55u) << s;
  // The backup is the whole group of six sectors, 0 to 5 copied to 6 to 11, and not the boot
  // sector alone.
  EXPECT_EQ(std::memcmp(b, b + 6 * 512, 6 * 512), 0);
  for (int s = 12; s < 32; ++s) EXPECT_EQ(Le16(b + s * 512 + 510), 0u) << s;
}

// FAT12 and FAT16 have a shorter parameter block than FAT32: the jump goes to 2 + 0x3C = 62, and
// label and type text lie at 43 and 54 instead of 71 and 82.
TEST(FatFormatTest, Fat16BootSectorFields) {
  FatTestDisk disk(24 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  ASSERT_TRUE(volume.Format(u"DATA", 0, false));
  uint8_t b[512];
  uint32_t length = 512;
  ASSERT_TRUE(volume.ReadBytes(b, length, 0));
  EXPECT_EQ(b[0], 0xEB);
  EXPECT_EQ(b[1], 0x3C);
  EXPECT_EQ(b[2], 0x90);
  EXPECT_EQ(b[21], 0xF8);
  EXPECT_EQ(b[36], 0x80);
  EXPECT_EQ(b[38], 0x29);
  EXPECT_EQ(Le16(b + 24), 63u);
  EXPECT_EQ(Le16(b + 26), 32u);
  EXPECT_EQ(Le32(b + 28), 63u);  // hidden sectors: partition start behind its table sector
  EXPECT_EQ(std::memcmp(b + 43, "DATA       ", 11), 0);
  EXPECT_EQ(std::memcmp(b + 54, "FAT16   ", 8), 0);
  EXPECT_EQ(Le16(b + 510), 0xAA55u);
}

// FAT16 with 512-byte clusters would count 4085 to 4095 clusters on these volumes, too few for FAT16 in
// the eyes of other systems: the search goes back to FAT12 with two-sector clusters, as fsck.fat reads.
TEST(FatFormatTest, PresetSmallClustersJustAboveTheFat12LimitStayFat12) {
  if (!HaveTool("fsck.fat")) GTEST_SKIP() << "fsck.fat (dosfstools) is not installed";
  for (uint32_t sectors = 4125; sectors <= 4132; ++sectors) {
    SCOPED_TRACE(sectors);
    FatTestDisk disk(8 << 20);
    ASSERT_TRUE(disk.Ok());
    // Shrinks the partition in the engine's table before Mount, so the volume takes the reduced
    // size although the disk itself has 8 MiB.
    disk.Engine().Partitions().Get(0)->VolumeSize = uint64_t{sectors} * 512;
    FatVolume& volume = disk.Volume();
    ASSERT_TRUE(volume.Mount(0));
    volume.clusterSize_ = 512;
    ASSERT_TRUE(volume.Format(u"SMALL", 0, false)) << disk.Engine().GetError();
    ASSERT_TRUE(volume.Flush()) << disk.Engine().GetError();
    uint8_t b[512];
    uint32_t length = 512;
    ASSERT_TRUE(volume.ReadBytes(b, length, 0));
    // The preset asked for one sector per cluster, but the format gives it up here. At 4125
    // sectors, clusters of two come to about 2050, well inside FAT12.
    EXPECT_EQ(b[13], 2u);
    EXPECT_EQ(std::memcmp(b + 54, "FAT12   ", 8), 0);
    EXPECT_EQ(Le16(b + 19), sectors);
    EXPECT_EQ(disk.Engine().GetPartition(0)->Type, 0x01);
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    // Exit code 0 alone would not show which FAT width the tool assumed, so its output is searched
    // as well. The match depends on the wording of fsck.fat.
    EXPECT_NE(fsck.output.find("12 bit entries"), std::string::npos) << fsck.output;
    EXPECT_NE(fsck.output.find("1024 bytes per cluster"), std::string::npos) << fsck.output;
  }
}

// A logical partition's boot sector counts its hidden sectors from its own EBR, not from the disk's
// start: the value must equal the start that the EBR entry gives.
TEST(FatFormatTest, HiddenSectorsOfPrimaryAndLogicalPartitionsMatchTheirTableEntries) {
  qvtest::TempFileDiskOptions options;
  options.heads = 16;
  qvtest::TempFileDisk disk(300 * 16 * 63 * 512, options);
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  for (int i = 0; i < kMaxPartitions; ++i) {
    // Two partitions of 32 MiB; a size of 0 leaves the remaining places unused, which the count of
    // 2 after reading the table back confirms.
    engine.PresetPartitionSize(i, i < 2 ? int64_t{32} << 20 : 0);
  }
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  ASSERT_TRUE(engine.ReadPartitionTable()) << engine.GetError();
  ASSERT_EQ(engine.Partitions().Count(), 2u);
  for (uint32_t index : {0u, 1u}) {
    FatVolume volume(&engine);
    ASSERT_TRUE(volume.Mount(index));
    ASSERT_TRUE(volume.Format(u"PART", 0, false)) << engine.GetError();
    ASSERT_TRUE(volume.Flush()) << engine.GetError();
  }
  const std::vector<uint8_t> mbr = qvparttest::ReadSector(engine, 0);
  const uint32_t primaryStart = Le32(mbr.data() + 446 + 8);
  // The second table entry, 16 bytes behind the first, points at the EBR and not at a volume; the
  // field at offset 8 of an entry is its start sector.
  const uint32_t ebrSector = Le32(mbr.data() + 446 + 16 + 8);
  const std::vector<uint8_t> ebr = qvparttest::ReadSector(engine, ebrSector);
  const uint32_t logicalStart = Le32(ebr.data() + 446 + 8);
  ASSERT_EQ(Le16(ebr.data() + 510), 0xAA55u);
  const std::vector<uint8_t> primaryBoot = qvparttest::ReadSector(engine, primaryStart);
  // The start in the EBR is relative to the EBR's own sector, so both are added to find the boot
  // sector on the disk.
  const std::vector<uint8_t> logicalBoot = qvparttest::ReadSector(engine, ebrSector + logicalStart);
  EXPECT_EQ(Le16(logicalBoot.data() + 510), 0xAA55u);
  EXPECT_EQ(Le32(primaryBoot.data() + 28), primaryStart);
  EXPECT_EQ(Le32(logicalBoot.data() + 28), logicalStart);
  EXPECT_NE(logicalStart, ebrSector + logicalStart);  // the two readings differ on a logical partition
}

// The question mark is not allowed in a label. Besides the error, the test requires that the
// volume stay unformatted and that sector 0 still lack the 0xAA55 signature.
TEST(FatFormatTest, InvalidLabelFailsBeforeWriting) {
  FatTestDisk disk(4 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  EXPECT_FALSE(volume.Format(u"bad?label", 0, false));
  EXPECT_EQ(disk.Engine().GetError(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  EXPECT_EQ(volume.fatType_, static_cast<uint32_t>(FatNone));
  uint8_t b[512];
  uint32_t length = 512;
  ASSERT_TRUE(volume.ReadBytes(b, length, 0));
  EXPECT_EQ(Le16(b + 510), 0u);
}

// The search finds no layout for 8 sectors, and Format has to report that as an error. Mount
// succeeds beforehand, since it does not need a formatted volume.
TEST(FatFormatTest, TooSmallPartitionFailsWithInvalidParameter) {
  FatTestDisk disk(4 << 20);
  ASSERT_TRUE(disk.Ok());
  disk.Engine().Partitions().Get(0)->VolumeSize = 8 * 512;
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  EXPECT_FALSE(volume.Format(u"X", 0, false));
  EXPECT_EQ(disk.Engine().GetError(), static_cast<uint32_t>(ERROR_INVALID_PARAMETER));
}

TEST(FatFormatTest, SerialNumbersDifferByPartitionIndex) {
  FatTestDisk disk(8 << 20);
  ASSERT_TRUE(disk.Ok());
  DiskImageEngine& engine = disk.Engine();
  // Adds a second table entry with the same values as the first, so the two volumes differ only in
  // their index.
  ASSERT_TRUE(engine.Partitions().Add(*engine.GetPartition(0)));
  FatVolume first(&engine), second(&engine);
  ASSERT_TRUE(first.Mount(0));
  ASSERT_TRUE(second.Mount(1));
  // Only the serial is compared; the second format overwrites the first one's area.
  ASSERT_TRUE(first.Format(u"A", 0, false));
  ASSERT_TRUE(second.Format(u"B", 0, false));
  const uint32_t delta = second.volumeSerial_ - first.volumeSerial_;
  // The serials may also differ by multiples of 64: a delta of 65 passes as well as 1. Unsigned
  // wraparound does no harm, because 64 divides 2^32.
  EXPECT_EQ(delta % 64, 1u);
}

}  // namespace

namespace {

// Repeats format, file write and check with sectors above 512 bytes. The 100000-byte file is no
// multiple of 1024, 2048 or 4096, so its last sector is partly filled in each round.
TEST(FatSectorSizeTest, LargeSectorsFormatFillAndCheck) {
  if (!HaveTool("fsck.fat") || !HaveTool("mtype")) GTEST_SKIP() << "dosfstools or mtools missing";
  for (uint32_t bps : {1024u, 2048u, 4096u}) {
    SCOPED_TRACE(bps);
    FatTestDisk disk(64 << 20, FatTestDiskOptions{63, bps, 0});
    ASSERT_TRUE(disk.Ok());
    FatVolume& volume = disk.Volume();
    ASSERT_TRUE(volume.Mount(0));
    ASSERT_TRUE(volume.Format(u"BIG SECTORS", 0, false)) << disk.Engine().GetError();
    TempFolder folder;
    const std::string source = folder.Path() + "/in.bin";
    WriteWholeFile(source, PatternBytes(100000, bps));
    {
      HostFile host(source, false);
      // The volume is freshly formatted, so the true argument has to create both folders on the
      // way.
      ASSERT_TRUE(volume.ChangeDir(u"\\Deep\\Folder\\", true));
      ASSERT_TRUE(volume.WriteFileFromHandle(host.Handle(), FileRecord(100000), u"payload.bin", false));
    }
    ASSERT_TRUE(volume.Flush());
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    const ToolResult typed = disk.Mtools("mtype -i " + disk.MtoolsImage() + " ::/Deep/Folder/payload.bin > '" +
                                         folder.Path() + "/out.bin'");
    EXPECT_EQ(typed.exitCode, 0) << typed.output;
    EXPECT_EQ(ReadWholeFile(folder.Path() + "/out.bin"), PatternBytes(100000, bps));
    VolumeCheckRecord check;
    ASSERT_TRUE(disk.Remount().Check(check));
    EXPECT_EQ(check.CheckResult, 0u);
  }
}

}  // namespace

namespace {

// Loader code of `sectors` sectors as a slot would hold it: its own jump, OEM name and BPB fields.
void FillSlot(LoaderCodeTable::Slot& slot, uint32_t sectors, uint16_t fsInfo, uint16_t backup) {
  const uint32_t bytes = sectors * 512;
  // A failed assertion leaves only this helper, not the calling test, because it returns from the
  // function it stands in.
  ASSERT_TRUE(slot.Code.Reserve(bytes, true));
  uint8_t* code = slot.Code.Data();
  for (uint32_t i = 0; i < bytes; ++i) code[i] = static_cast<uint8_t>(i * 7 + 1);
  code[0] = 0xEB;
  code[1] = 0x58;
  code[2] = 0x90;
  std::memcpy(code + 3, "LOADER01", 8);
  // Written after the fill pattern, which would otherwise leave arbitrary sector numbers in bytes
  // 48 to 51, where Format looks for the loader's layout.
  Put16(code + 48, fsInfo);
  Put16(code + 50, backup);
  slot.Bytes = bytes;
}

// The first three fields describe the code put into the slot, the rest what Format must make of
// it. An expectCodeSectors of 1 means that only the boot sector takes loader code.
struct LoaderCase {
  uint32_t sectors;
  uint16_t fsInfo, backup;
  uint32_t expectFsInfo, expectBackup, expectCodeSectors;
};

class FatLoaderCodeTest : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(FatLoaderCodeTest, BootableFat32TakesTheLoaderAndItsSectorLayout) {
  const LoaderCase c = GetParam();
  FatTestDisk disk(48 << 20);
  ASSERT_TRUE(disk.Ok());
  // The slot has to be filled before Format, which takes the code from the engine's table when it
  // writes a bootable volume.
  FillSlot(disk.Engine().LoaderCode().Slots[LoaderCodeFat32], c.sectors, c.fsInfo, c.backup);
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  volume.clusterSize_ = 512;
  ASSERT_TRUE(volume.Format(u"LOADER", 0, true)) << disk.Engine().GetError();
  // The boot area as the format wrote it (a flush later updates the free count in FSInfo).
  std::vector<uint8_t> area(32 * 512);
  uint32_t length = static_cast<uint32_t>(area.size());
  ASSERT_TRUE(volume.ReadBytes(area.data(), length, 0));
  const uint8_t* b = area.data();
  const uint8_t* code = disk.Engine().LoaderCode().Slots[LoaderCodeFat32].Code.Data();
  EXPECT_EQ(std::memcmp(b, code, 3), 0);
  EXPECT_EQ(std::memcmp(b + 3, "LOADER01", 8), 0);  // the code's own OEM name
  // Bytes 90 to 509 come from the loader unchanged. The parameter block before them belongs to the
  // format, and the signature behind them is left out of the comparison.
  EXPECT_EQ(std::memcmp(b + 90, code + 90, 420), 0);
  EXPECT_EQ(Le16(b + 48), c.expectFsInfo);
  EXPECT_EQ(Le16(b + 50), c.expectBackup);
  EXPECT_EQ(Le32(b + c.expectFsInfo * 512), 0x41615252u);
  for (uint32_t s = 1; s < c.expectCodeSectors; ++s) {
    // FSInfo replaces the loader's sector at its place: with FSInfo in sector 2, sector 1 is
    // compared and sector 2 is not.
    if (s != c.expectFsInfo) {
      EXPECT_EQ(std::memcmp(b + s * 512, code + s * 512, 512), 0) << s;
    }
  }
  // Loader sectors come first; the copies fill what they leave of the backup area.
  if (c.expectBackup != 0 && c.expectCodeSectors <= c.expectBackup) {
    EXPECT_EQ(std::memcmp(b, b + c.expectBackup * 512, c.expectBackup * 512), 0);
  }
  ASSERT_TRUE(volume.Flush());
  if (HaveTool("fsck.fat")) {
    const ToolResult fsck = disk.Fsck();
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
  }
}

// In the last two rows the layout in the code is refused: FSInfo and backup go back to 1 and 6,
// and the further loader sectors are dropped with it. The 40-sector row keeps 16, half of the 32
// reserved sectors.
INSTANTIATE_TEST_SUITE_P(Layouts, FatLoaderCodeTest,
                         ::testing::Values(LoaderCase{1, 1, 6, 1, 6, 1},     // one sector
                                           LoaderCase{3, 1, 6, 1, 6, 3},     // its own layout
                                           LoaderCase{3, 2, 8, 2, 8, 3},
                                           LoaderCase{40, 1, 6, 1, 6, 16},   // cut to half the area
                                           LoaderCase{3, 0, 6, 1, 6, 1},     // FSInfo 0: ignored
                                           LoaderCase{3, 1, 20, 1, 6, 1}));  // backup beyond the area

// Formats the same volume twice: first with an empty slot, which gives the default name, then with
// code that carries a name and a slot name that differs from it.
TEST(FatOemNameTest, SlotNameWinsOverTheCodeAndDefault) {
  FatTestDisk disk(8 << 20);
  ASSERT_TRUE(disk.Ok());
  FatVolume& volume = disk.Volume();
  ASSERT_TRUE(volume.Mount(0));
  ASSERT_TRUE(volume.Format(u"A", 0, false));
  uint8_t b[512];
  uint32_t length = 512;
  ASSERT_TRUE(volume.ReadBytes(b, length, 0));
  EXPECT_EQ(std::memcmp(b + 3, "QVN_____", 8), 0);
  LoaderCodeTable::Slot& slot = disk.Engine().LoaderCode().Slots[LoaderCodeFat16];
  FillSlot(slot, 1, 0, 0);
  ASSERT_TRUE(slot.OemName.AssignWide(u"ABC"));
  ASSERT_TRUE(volume.Format(u"A", 0, false));
  length = 512;
  ASSERT_TRUE(volume.ReadBytes(b, length, 0));
  // The three-letter name is padded with NULs to the eight bytes of the field, not with spaces as
  // labels are.
  EXPECT_EQ(std::memcmp(b + 3, "ABC\0\0\0\0\0", 8), 0);
  EXPECT_EQ(b[1], 0x3C);  // not bootable: the plain jump
}

}  // namespace
