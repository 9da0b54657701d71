/*
 * Writes partition layouts through the engine and checks the raw sectors, the records read back
 * and, where installed, sfdisk's view of the same file. Most tests preset sizes on a temporary
 * disk, call WritePartitions and compare against sector numbers worked out from the geometry.
 * Types are zero after that call, so tests that need them set them afterwards. The last test uses
 * a fake device instead, to make writes fail or fall short.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <cstring>
#include <fstream>
#include <vector>

#include "boot/builtin_boot_images.h"
#include "core/little_endian.h"
#include "partition/partition_test_support.h"
#include "partition/partition_types.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"
#include "testing/temp_file_disk.h"

namespace {

using qvparttest::ReadSector;
using qvparttest::SfdiskDump;
using qvparttest::SfdiskPartition;

// Sectors per cylinder, 1008, valid only with the geometry of Geometry16x63.
constexpr uint64_t kCylinder = 16 * 63;
// Becomes 66 cylinders or 66528 sectors in that geometry; less the 63-sector gap, 66465 remain for
// data.
constexpr int64_t k32MiB = 32 << 20;

qvtest::TempFileDiskOptions Geometry16x63() {
  qvtest::TempFileDiskOptions options;
  options.heads = 16;
  options.sectorsPerTrack = 63;
  return options;
}

// Sets every slot, with zero behind the given sizes, so the list ends where the test's sizes do.
void SetPresets(DiskImageEngine& engine, const std::vector<int64_t>& sizes) {
  for (int i = 0; i < kMaxPartitions; ++i) {
    engine.PresetPartitionSize(i, i < int(sizes.size()) ? sizes[size_t(i)] : 0);
  }
}

// Uses the engine's own conversion: the tests check which sectors an entry names, not the CHS
// arithmetic.
std::vector<uint8_t> Chs(DiskImageEngine& engine, uint64_t sector) {
  std::vector<uint8_t> chs(3);
  engine.LbaToChs(sector, chs.data());
  return chs;
}

// start counts from the sector that holds the entry, or from the first EBR for a link inside an
// EBR; firstAbsolute counts from the start of the disk and serves the CHS fields.
void ExpectEntry(DiskImageEngine& engine, const std::vector<uint8_t>& sector, uint32_t slot,
                 uint8_t status, uint8_t type, uint32_t start, uint32_t count,
                 uint64_t firstAbsolute) {
  SCOPED_TRACE(testing::Message() << "entry " << slot);
  const PartitionEntry entry = ReadPartitionEntry(sector.data(), slot);
  EXPECT_EQ(entry.Status, status);
  EXPECT_EQ(entry.Type, type);
  EXPECT_EQ(entry.StartSector, start);
  EXPECT_EQ(entry.SectorCount, count);
  EXPECT_EQ(std::vector<uint8_t>(entry.FirstChs, entry.FirstChs + 3), Chs(engine, firstAbsolute));
  EXPECT_EQ(std::vector<uint8_t>(entry.LastChs, entry.LastChs + 3),
            Chs(engine, firstAbsolute + count - 1));
}

// The range excludes to, which must not exceed the size of bytes.
bool IsZero(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(WritePartitions, OneWholeDiskPartition) {
  qvtest::TempFileDisk disk(2000 * kCylinder * 512, Geometry16x63());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  ASSERT_EQ(engine.UsableSize(), 2016000ull * 512);
  // This is 0xFFFFFFFF sectors, far more than the disk has: the partition is cut to 2016000
  // sectors, and 2015937 remain behind the gap.
  SetPresets(engine, {0x1FFFFFFFE00});
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();

  const std::vector<uint8_t> mbr = ReadSector(engine, 0);
  EXPECT_EQ(std::memcmp(mbr.data(), kBuiltinMbrCode, kBuiltinMbrCodeBytes), 0);
  // The built-in code ends before the disk signature at byte 440, and the space between is zero.
  EXPECT_TRUE(IsZero(mbr, kBuiltinMbrCodeBytes, 440));
  EXPECT_EQ(Le32(mbr.data() + 440), 0xAABBCCDDu);
  ExpectEntry(engine, mbr, 0, 0x80, 0, 63, 2015937, 63);
  // Entries take 16 bytes each from byte 446, so entry 1 begins at 462.
  EXPECT_TRUE(IsZero(mbr, 462, 510)) << "entries 1 to 3 stay empty";
  EXPECT_TRUE(HasBootSignature(mbr.data()));

  ASSERT_EQ(engine.Partitions().Count(), 1u);
  const DiskPartition* p = engine.GetPartition(0);
  ASSERT_NE(p, nullptr);
  // The reader takes the entry's start off its count once more: 2015937 - 63 = 2015874.
  EXPECT_EQ(p->VolumeSize, 2015874ull * 512);
  EXPECT_EQ(p->PartitionSize, 2015937ull * 512);
  EXPECT_EQ(p->AbsoluteStart, 63ull * 512);
  EXPECT_EQ(engine.GetPartition(1), nullptr);
}

TEST(WritePartitions, TwoPartitionsChainThroughAnEbr) {
  qvtest::TempFileDisk disk(2000 * kCylinder * 512, Geometry16x63());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  SetPresets(engine, {k32MiB, k32MiB});
  ASSERT_TRUE(engine.WritePartitions(false)) << engine.GetError();

  const std::vector<uint8_t> mbr = ReadSector(engine, 0);
  ExpectEntry(engine, mbr, 0, 0, 0, 63, 66465, 63);
  // Start and size agree only because both regions have 66528 sectors: the link begins behind the
  // first and covers the second.
  ExpectEntry(engine, mbr, 1, 0, 0x05, 66528, 66528, 66528);
  EXPECT_TRUE(IsZero(mbr, 478, 510));

  const std::vector<uint8_t> ebr = ReadSector(engine, 66528);
  EXPECT_TRUE(IsZero(ebr, 0, 440)) << "an EBR carries no code";
  EXPECT_EQ(Le32(ebr.data() + 440), 0xAABBCCDDu);
  // The two bytes between the disk signature and the first entry.
  EXPECT_TRUE(IsZero(ebr, 444, 446));
  // The start is again 63, as it counts from the EBR; only the CHS fields show the position on the
  // disk.
  ExpectEntry(engine, ebr, 0, 0, 0, 63, 66465, 66528 + 63);
  EXPECT_TRUE(IsZero(ebr, 462, 510)) << "the last EBR has no link";
  EXPECT_TRUE(HasBootSignature(ebr.data()));

  ASSERT_EQ(engine.Partitions().Count(), 2u);
  // SetPartitionType relies on this offset to find the sector that holds the partition's entry.
  EXPECT_EQ(engine.GetPartition(1)->TableSectorOffset, 66528ull * 512);
  EXPECT_EQ(engine.GetPartition(1)->AbsoluteStart, (66528ull + 63) * 512);
}

// A partition's kind shows in the table before its own: the preset of partition 1 decides the link
// in the MBR, that of partition 2 the link in the first EBR. The four partitions take 264 of the
// 300 cylinders.
TEST(WritePartitions, LinkTypeFollowsTheNextVolumesKind) {
  qvtest::TempFileDisk disk(300 * kCylinder * 512, Geometry16x63());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  SetPresets(engine, {k32MiB, k32MiB, k32MiB, k32MiB});
  engine.PresetVolumePartition(1, VolumePartitionLba);
  engine.PresetVolumePartition(2, VolumePartitionHidden);
  engine.PresetVolumePartition(3, VolumePartitionHiddenLba);
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  ASSERT_EQ(engine.Partitions().Count(), 4u);

  const uint64_t region = 66528;
  const std::vector<uint8_t> mbr = ReadSector(engine, 0);
  // From the first EBR to the end of the last partition; later links count from the first EBR.
  ExpectEntry(engine, mbr, 1, 0, 0x0F, region, 3 * region, region);
  const std::vector<uint8_t> ebr1 = ReadSector(engine, region);
  ExpectEntry(engine, ebr1, 1, 0, 0x05, region, 2 * region, 2 * region);
  const std::vector<uint8_t> ebr2 = ReadSector(engine, 2 * region);
  // The third EBR lies at 3 * region, which is 2 * region behind the first EBR.
  ExpectEntry(engine, ebr2, 1, 0, 0x0F, 2 * region, region, 3 * region);
}

TEST(WritePartitions, ListEndsAtSmallOrMissingPresets) {
  struct Case {
    const char* name;
    std::vector<int64_t> sizes;
    uint32_t expectedPartitions;
  };
  // With 4 heads a cylinder is 252 sectors: one cylinder leaves 189 behind the 63-sector gap.
  const Case cases[] = {
      {"first preset zero", {0, k32MiB}, 0},
      {"negative preset", {k32MiB, -1, k32MiB}, 1},
      {"one cylinder leaves fewer than 256 sectors", {k32MiB, 512, k32MiB}, 1},
      {"two cylinders leave 441 sectors", {k32MiB, 253 * 512}, 2},
      {"only one cylinder left on the disk", {int64_t(399 * 252) * 512, k32MiB}, 1},
  };
  // Small cylinders let a rounded request fall below the minimum of 256 sectors. A request for one
  // sector becomes 252, less 63 leaves 189, and the list ends; 253 sectors become 504, which
  // leaves 441 and is enough.
  qvtest::TempFileDiskOptions geometry;
  geometry.heads = 4;
  geometry.sectorsPerTrack = 63;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new disk for each case, so no table of an earlier case can be counted.
    qvtest::TempFileDisk disk(400 * 252 * 512, geometry);
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    DiskImageEngine& engine = disk.Engine();
    SetPresets(engine, c.sizes);
    // A list that ends early is no error, even when no partition is left.
    ASSERT_TRUE(engine.WritePartitions(false)) << engine.GetError();
    EXPECT_EQ(engine.Partitions().Count(), c.expectedPartitions);
  }
}

TEST(WritePartitions, TwentyFourPartitionsAndSfdiskAgrees) {
  qvtest::TempFileDisk disk(100 * kCylinder * 512, Geometry16x63());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  // Every slot is used, at two cylinders each, so the disk has room to spare and only the number
  // of slots ends the list.
  SetPresets(engine, std::vector<int64_t>(kMaxPartitions, int64_t(2 * kCylinder * 512)));
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  ASSERT_EQ(engine.Partitions().Count(), uint32_t(kMaxPartitions));
  for (uint32_t i = 0; i < engine.Partitions().Count(); ++i) {
    // Alternating types make a mix-up of neighbouring entries visible in the comparison below.
    ASSERT_TRUE(engine.SetPartitionType(i, i % 2 ? 0x06 : 0x0B)) << engine.GetError();
  }

  // Skips only here, so that the engine's own checks run without sfdisk too.
  if (!qvboottest::HaveProgram("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
  std::vector<SfdiskPartition> seen;
  std::string text;
  ASSERT_TRUE(SfdiskDump(disk.Path(), seen, text)) << text;
  // sfdisk lists the primary, the extended partition, then the logical ones.
  ASSERT_EQ(seen.size(), size_t(kMaxPartitions) + 1) << text;
  EXPECT_EQ(seen[1].Type, 0x05u);
  EXPECT_EQ(seen[1].Start, 2 * kCylinder);
  // The extended partition spans the 23 regions behind the primary one.
  EXPECT_EQ(seen[1].Size, 23 * 2 * kCylinder);
  for (uint32_t i = 0; i < engine.Partitions().Count(); ++i) {
    SCOPED_TRACE(i);
    // Index 1 is the extended partition, which has no record in the engine, so logical partitions
    // are shifted by one.
    const SfdiskPartition& s = seen[i == 0 ? 0 : i + 1];
    const DiskPartition& p = *engine.GetPartition(i);
    EXPECT_EQ(s.Start, p.AbsoluteStart / 512);
    EXPECT_EQ(s.Size, p.PartitionSize / 512);
    EXPECT_EQ(s.Type, p.Type);
  }
}

TEST(WritePartitions, SfdiskReadsTheTwoPartitionLayout) {
  if (!qvboottest::HaveProgram("sfdisk")) GTEST_SKIP() << "sfdisk is not installed";
  qvtest::TempFileDisk disk(2000 * kCylinder * 512, Geometry16x63());
  ASSERT_TRUE(disk.Ok()) << disk.Error();
  DiskImageEngine& engine = disk.Engine();
  SetPresets(engine, {k32MiB, k32MiB});
  ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();
  // Has to follow WritePartitions, which writes the entries with type zero.
  ASSERT_TRUE(engine.SetPartitionType(0, 0x04));
  ASSERT_TRUE(engine.SetPartitionType(1, 0x06));
  std::vector<SfdiskPartition> seen;
  std::string text;
  ASSERT_TRUE(SfdiskDump(disk.Path(), seen, text)) << text;
  // Two partitions and the extended one that contains the second.
  ASSERT_EQ(seen.size(), 3u) << text;
  EXPECT_EQ(seen[0].Start, 63u);
  EXPECT_EQ(seen[0].Size, 66465u);
  EXPECT_EQ(seen[0].Type, 0x04u);
  EXPECT_EQ(seen[1].Start, 66528u);
  EXPECT_EQ(seen[1].Size, 66528u);
  EXPECT_EQ(seen[1].Type, 0x05u);
  EXPECT_EQ(seen[2].Start, 66528u + 63);
  EXPECT_EQ(seen[2].Size, 66465u);
  EXPECT_EQ(seen[2].Type, 0x06u);
  // sfdisk prints the disk signature from byte 440 of the MBR as the label id.
  EXPECT_NE(text.find("label-id: 0xaabbccdd"), std::string::npos) << text;
}

TEST(WritePartitions, LoadedMbrCodeSectorsGoBehindTheMbr) {
  struct Case {
    uint32_t codeSectors;
    uint32_t expectedStart;
  };
  // The data starts on the first track boundary beyond the code: 3 sectors fit before 63, while 63
  // and 64 sectors both push it to 126.
  for (const Case c : {Case{3, 63}, Case{63, 126}, Case{64, 126}}) {
    SCOPED_TRACE(c.codeSectors);
    std::vector<uint8_t> file(c.codeSectors * 512);
    // Each sector is filled with its own value, from 0x40 up, so a sector written to the wrong
    // place is noticed.
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i / 512 + 0x40);
    for (uint32_t s = 0; s < c.codeSectors; ++s) {
      file[s * 512 + 510] = 0x55;
      file[s * 512 + 511] = 0xAA;
    }
    qvtest::TempFileDisk disk(100 * kCylinder * 512, Geometry16x63());
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    const std::string path = disk.Path() + ".mbr";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                std::streamsize(file.size()));
    DiskImageEngine& engine = disk.Engine();
    const std::u16string widePath(path.begin(), path.end());
    ASSERT_TRUE(engine.AdjustLoaderCode(LoaderCodeMbr, widePath.c_str(), u"", u""));
    // The file is gone before WritePartitions runs, so the code must come from what
    // AdjustLoaderCode loaded.
    std::remove(path.c_str());
    SetPresets(engine, {k32MiB});
    ASSERT_TRUE(engine.WritePartitions(true)) << engine.GetError();

    const std::vector<uint8_t> mbr = ReadSector(engine, 0);
    // Compares only up to the first entry, since the writer puts the partition table over the
    // file's bytes there.
    EXPECT_EQ(std::memcmp(mbr.data(), file.data(), 446), 0);
    EXPECT_EQ(ReadPartitionEntry(mbr.data(), 0).StartSector, c.expectedStart);
    for (uint32_t s = 1; s < c.codeSectors; ++s) {
      const std::vector<uint8_t> sector = ReadSector(engine, s);
      ASSERT_EQ(std::memcmp(sector.data(), file.data() + s * 512, 512), 0) << "sector " << s;
    }
    // With 3 code sectors, sector 3 lies in the gap and must stay untouched.
    if (c.codeSectors < 63) {
      EXPECT_TRUE(IsZero(ReadSector(engine, c.codeSectors), 0, 512));
    }
  }
}

TEST(WritePartitions, WriteFailureStopsWithItsError) {
  DiskImageEngine engine;
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  auto owned = std::make_unique<qvtest::FakeDiskDevice>(100 * kCylinder * 512);
  // The engine owns the device; this pointer is for changing its behaviour between calls and holds
  // as long as the engine keeps it.
  qvtest::FakeDiskDevice* device = owned.get();
  engine.AttachDevice(std::move(owned), -1, 0, int64_t(device->bytes.size()));
  ASSERT_TRUE(engine.SetUsableSize(int64_t(device->bytes.size())));
  SetPresets(engine, {k32MiB});
  // The device's own error code must come through unchanged.
  device->writeError = ERROR_WRITE_PROTECT;
  EXPECT_FALSE(engine.WritePartitions(true));
  EXPECT_EQ(engine.GetError(), uint32_t(ERROR_WRITE_PROTECT));

  device->writeError = 0;
  // Here the failure has to come from comparing the written length with the sector size, hence the
  // general error code.
  device->shortWriteAt = 100;
  EXPECT_FALSE(engine.WritePartitions(true));
  EXPECT_EQ(engine.GetError(), uint32_t(ERROR_GEN_FAILURE)) << "a short table write is no success";
}

}  // namespace
