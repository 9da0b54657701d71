/*
 * Checks the cluster-level half of FatVolume by writing its layout fields directly and comparing
 * raw FAT bytes, chain links, free counts and error codes with worked values. The table tests run
 * on a FAT held only in memory, the transfer test adds a fake device that counts reads and writes,
 * and the mount tests edit boot sectors and FAT bytes on a disk and mount again. A refused
 * operation is judged by its error code as well as its result, and several tests also check what
 * state it left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <cstring>
#include <vector>

#include "core/little_endian.h"
#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

using namespace fattest;

namespace {

// A volume whose FAT lives only in memory, for the table operations.
struct MemoryFat {
  // The engine must be declared before the volume, because the volume's constructor takes its
  // address and members are built in declaration order.
  explicit MemoryFat(uint32_t type, uint32_t clusters = 100) : volume(&engine) {
    volume.fatType_ = type;
    volume.clusterCount_ = clusters;
    volume.clusterBytes_ = 512;
    volume.mediaByte_ = 0xF8;
    // Entries 0 and 1 describe no cluster, so the table holds two more entries than there are
    // clusters. For 100 clusters that is 102 entries: 153 bytes at 12 bits each, 204 at 16 bits,
    // 408 at 32 bits.
    const uint64_t n = clusters + 2;
    volume.fatBytes_ = static_cast<uint32_t>(type == Fat12 ? n + (n + 1) / 2 : type == Fat16 ? 2 * n : 4 * n);
    EXPECT_TRUE(volume.NewFat());
  }
  DiskImageEngine engine;
  FatVolume volume;
};

TEST(FatTableTest, Fat12EntriesShareBytes) {
  MemoryFat m(Fat12);
  ASSERT_TRUE(m.volume.FatSet(2, 0xABC));
  ASSERT_TRUE(m.volume.FatSet(3, 0x123));
  const uint8_t* f = m.volume.fat_.Data();
  // Entry 2 starts at byte 3 (2 * 1.5). 0xABC puts BC in byte 3 and A in the low half of byte 4;
  // 0x123 puts 3 in the high half of byte 4 and 12 in byte 5. Setting either entry must therefore
  // keep the other's half of the shared byte.
  EXPECT_EQ(f[3], 0xBC);
  EXPECT_EQ(f[4], 0x3A);
  EXPECT_EQ(f[5], 0x12);
  EXPECT_EQ(m.volume.FatGet(2), 0xABC);
  EXPECT_EQ(m.volume.FatGet(3), 0x123);
}

TEST(FatTableTest, SpecialValuesReadBackPerType) {
  struct Case {
    uint32_t type;
    uint32_t stored;
    int32_t read;
  };
  // The value below the bad mark, 0xFF6, still reads as a plain cluster number, and every value
  // from 0x...FF8 up reads as the end. A FAT32 entry has only 28 significant bits, so 0xF0000005
  // reads as 5.
  const Case cases[] = {
      {Fat12, 0xFF7, kFatBad},     {Fat12, 0xFF8, kFatEnd},       {Fat12, 0xFFF, kFatEnd},
      {Fat12, 0xFF6, 0xFF6},       {Fat16, 0xFFF7, kFatBad},      {Fat16, 0xFFF8, kFatEnd},
      {Fat16, 0xFFFF, kFatEnd},    {Fat32, 0x0FFFFFF7, kFatBad},  {Fat32, 0x0FFFFFF8, kFatEnd},
      {Fat32, 0xFFFFFFFF, kFatEnd}, {Fat32, 0xF0000005, 5},
  };
  for (const Case& c : cases) {
    MemoryFat m(c.type);
    uint8_t* f = m.volume.fat_.Data();
    if (c.type == Fat12) {
      // An even FAT12 entry takes the low 12 bits of the 16 stored here; the zero top half byte
      // falls into entry 3.
      Put16(f + 3, c.stored);  // entry 2
    } else if (c.type == Fat16) {
      Put16(f + 4, c.stored);
    } else {
      Put32(f + 8, c.stored);
    }
    EXPECT_EQ(m.volume.FatGet(2), c.read) << std::hex << c.stored;
  }
}

TEST(FatTableTest, Fat32KeepsTopBitsAndEndIsAllOnesInWidth) {
  MemoryFat m(Fat32);
  uint8_t* f = m.volume.fat_.Data();
  Put32(f + 8, 0xA0000000);
  ASSERT_TRUE(m.volume.FatSet(2, kFatEnd));
  // FatSet replaces the low 28 bits and leaves the top four, here A, as they were on the disk.
  EXPECT_EQ(Le32(f + 8), 0xAFFFFFFFu);
  MemoryFat m16(Fat16);
  ASSERT_TRUE(m16.volume.FatSet(2, kFatEnd));
  EXPECT_EQ(Le16(m16.volume.fat_.Data() + 4), 0xFFFFu);
  // With 100 clusters the valid numbers are 2 to 101, so 102 is the first one past the end.
  EXPECT_FALSE(m16.volume.FatSet(102, 5));
  EXPECT_EQ(m16.volume.FatGet(102), kFatBad);
}

TEST(FatTableTest, ResizeChainGrowsShrinksAndFrees) {
  MemoryFat m(Fat16, 10);
  FatVolume& v = m.volume;
  uint32_t first = 0;
  ASSERT_TRUE(v.ResizeChain(first, 5 * 512));
  // Cluster numbers start at 2, so an empty table hands out 2 to 6 for these five clusters.
  EXPECT_EQ(first, 2u);
  EXPECT_EQ(v.freeClusters_, 5u);
  uint64_t bytes = 0;
  ASSERT_TRUE(v.ChainBytes(first, bytes));
  EXPECT_EQ(bytes, 5u * 512);
  // Sizes round up to whole clusters: 1023 bytes still need two, so cluster 3 becomes the end and
  // 4 to 6 return to the free count.
  ASSERT_TRUE(v.ResizeChain(first, 2 * 512 - 1));
  EXPECT_EQ(v.FatGet(3), kFatEnd);
  EXPECT_EQ(v.FatGet(4), kFatFree);
  EXPECT_EQ(v.freeClusters_, 8u);
  // Size 0 frees the chain and sets first to 0, the value that stands for no chain and from which
  // the next call starts a new one.
  ASSERT_TRUE(v.ResizeChain(first, 0));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(v.freeClusters_, 10u);
  // Growing past the free space frees the whole chain, old part included.
  uint32_t other = 0;
  ASSERT_TRUE(v.ResizeChain(other, 4 * 512));
  ASSERT_TRUE(v.ResizeChain(first, 3 * 512));
  EXPECT_FALSE(v.ResizeChain(first, 20 * 512));
  EXPECT_EQ(m.engine.GetError(), static_cast<uint32_t>(ERROR_DISK_FULL));
  EXPECT_EQ(first, 0u);
  // Ten clusters less the four of the other chain. The three that first held before the failed
  // call are free again too.
  EXPECT_EQ(v.freeClusters_, 6u);
  // Taking the last free cluster, then one more.
  uint32_t rest = 0;
  ASSERT_TRUE(v.ResizeChain(rest, 6 * 512));
  EXPECT_EQ(v.freeClusters_, 0u);
  uint32_t none = 0;
  EXPECT_FALSE(v.ResizeChain(none, 1));
  EXPECT_EQ(m.engine.GetError(), static_cast<uint32_t>(ERROR_DISK_FULL));
}

TEST(FatTableTest, BrokenAndLoopingChainsAreRefused) {
  MemoryFat m(Fat16, 10);
  FatVolume& v = m.volume;
  ASSERT_TRUE(v.FatSet(2, 3));
  ASSERT_TRUE(v.FatSet(3, 2));  // a loop
  ASSERT_TRUE(v.FatSet(5, 0));  // a chain into a free cluster
  ASSERT_TRUE(v.FatSet(4, 5));
  uint64_t bytes = 0;
  EXPECT_FALSE(v.ChainBytes(2, bytes));
  EXPECT_EQ(m.engine.GetError(), static_cast<uint32_t>(ERROR_ARENA_TRASHED));
  EXPECT_FALSE(v.ChainBytes(4, bytes));
  // A start outside the table is refused like a broken link.
  EXPECT_FALSE(v.ChainBytes(0xFFFFFFFF, bytes));
  uint32_t first = 4;
  EXPECT_FALSE(v.ResizeChain(first, 10 * 512));
  EXPECT_EQ(m.engine.GetError(), static_cast<uint32_t>(ERROR_ARENA_TRASHED));
  first = 2;
  const uint32_t freeBefore = v.freeClusters_;
  // Only one cluster would be kept, so a walk that stopped at the cut would miss the loop. The
  // whole chain has to be checked first.
  EXPECT_FALSE(v.ResizeChain(first, 512));  // a loop is refused before anything changes
  EXPECT_EQ(m.engine.GetError(), static_cast<uint32_t>(ERROR_ARENA_TRASHED));
  EXPECT_EQ(v.FatGet(2), 3);
  EXPECT_EQ(v.FatGet(3), 2);
  EXPECT_EQ(v.freeClusters_, freeBefore);
}

TEST(FatTableTest, ContiguousClustersMoveInOneTransfer) {
  DiskImageEngine engine;
  auto owned = std::make_unique<qvtest::FakeDiskDevice>(1 << 20);
  // The engine takes ownership of the device, so this plain pointer is kept to look at its
  // counters and bytes.
  qvtest::FakeDiskDevice* device = owned.get();
  engine.AttachDevice(std::move(owned), -1, 0, 1 << 20);
  DiskPartition partition;
  partition.VolumeSize = 1 << 20;
  ASSERT_TRUE(engine.Partitions().Add(partition));
  FatVolume v(&engine);
  ASSERT_TRUE(v.Mount(0));
  // The layout is set by hand after Mount has bound the volume to the partition. 204 bytes are 102
  // entries of two bytes.
  v.fatType_ = Fat16;
  v.clusterCount_ = 100;
  v.clusterBytes_ = 512;
  v.fatBytes_ = 204;
  v.dataOffset_ = 4096;
  ASSERT_TRUE(v.NewFat());
  ASSERT_TRUE(v.FatSet(5, 6));
  ASSERT_TRUE(v.FatSet(6, 7));
  ASSERT_TRUE(v.FatSet(7, 10));
  ASSERT_TRUE(v.FatSet(10, kFatEnd));
  std::vector<uint8_t> data = PatternBytes(4 * 512, 3);
  uint32_t length = static_cast<uint32_t>(data.size());
  int32_t cluster = 5;
  ASSERT_TRUE(v.WriteClusters(data.data(), length, cluster));
  // The chain 5, 6, 7, 10 has two runs of neighbours, 5 to 7 and 10 alone, so four clusters take
  // two transfers.
  EXPECT_EQ(device->writes, 2);
  EXPECT_EQ(cluster, kFatEnd);
  // Cluster n lies at dataOffset_ + (n - 2) * 512, which puts cluster 5 three clusters into the
  // data area and cluster 10 eight.
  EXPECT_EQ(std::memcmp(device->bytes.data() + 4096 + 3 * 512, data.data(), 3 * 512), 0);
  EXPECT_EQ(std::memcmp(device->bytes.data() + 4096 + 8 * 512, data.data() + 3 * 512, 512), 0);
  std::vector<uint8_t> back(data.size() + 100);
  length = static_cast<uint32_t>(back.size());
  cluster = 5;
  ASSERT_TRUE(v.ReadClusters(back.data(), length, cluster));
  EXPECT_EQ(device->reads, 2);
  // The request was 100 bytes too long; length comes back as what the chain really held.
  EXPECT_EQ(length, data.size());
  back.resize(data.size());
  EXPECT_EQ(back, data);
  // A piece that ends inside a run leaves the next cluster for the next piece.
  length = 2 * 512;
  cluster = 5;
  ASSERT_TRUE(v.ReadClusters(back.data(), length, cluster));
  EXPECT_EQ(cluster, 7);
  length = 512;
  cluster = 1;
  EXPECT_FALSE(v.ReadClusters(back.data(), length, cluster));
  EXPECT_EQ(engine.GetError(), static_cast<uint32_t>(ERROR_ARENA_TRASHED));
}

// Boot sectors built by hand: the count of clusters alone decides the FAT type.
struct BootCase {
  uint32_t clusters;
  uint32_t type;
};

class FatTypeByCountTest : public ::testing::TestWithParam<BootCase> {};

TEST_P(FatTypeByCountTest, MountsWithTheTypeOfItsClusterCount) {
  const BootCase c = GetParam();
  // Four bytes per entry is enough for any of the types, so the same formula serves all cases. For
  // 4084 clusters it gives 32 sectors.
  const uint32_t fatSectors = (c.clusters + 2) * 4 / 512 + 1;
  const uint32_t reserved = c.type == Fat32 ? 32 : 1;
  const uint32_t rootSectors = c.type == Fat32 ? 0 : 32;
  // One sector per cluster makes the sum exact: 1 + 64 + 32 + 4084 = 4181 sectors leave 4084 for
  // data.
  const uint64_t total = reserved + 2ull * fatSectors + rootSectors + c.clusters;
  FatTestDisk disk((total + 4096) * 512, FatTestDiskOptions{63, 512, c.type == Fat32 ? 0x0Cu : 0x06u});
  ASSERT_TRUE(disk.Ok());
  std::vector<uint8_t> boot(512, 0);
  boot[0] = 0xEB;
  boot[1] = 0x3C;
  boot[2] = 0x90;
  std::memcpy(boot.data() + 3, "MSWIN4.1", 8);
  Put16(boot.data() + 11, 512);
  boot[13] = 1;
  Put16(boot.data() + 14, reserved);
  boot[16] = 2;
  Put16(boot.data() + 17, rootSectors * 16);
  boot[21] = 0xF8;
  Put32(boot.data() + 32, static_cast<uint32_t>(total));
  std::memcpy(boot.data() + (c.type == Fat32 ? 82 : 54), "FAT12   ", 8);  // the text does not count
  if (c.type == Fat32) {
    Put32(boot.data() + 36, fatSectors);
    Put32(boot.data() + 44, 2);
  } else {
    Put16(boot.data() + 22, fatSectors);
  }
  Put16(boot.data() + 510, 0xAA55);
  std::vector<uint8_t> fat(512, 0xFF);
  // The first twelve bytes stay set, which covers FAT32 entries 0 to 2. Entry 2 is the root
  // directory's cluster and so reads as an end of chain.
  std::memset(fat.data() + 12, 0, 500);
  fat[0] = 0xF8;
  FatVolume& v = disk.Volume();
  v.volumeSize_ = total * 512;
  v.volumeStart_ = disk.PartitionOffset();
  uint32_t length = 512;
  disk.Engine().Partitions().Get(0)->VolumeSize = total * 512;
  disk.Engine().WriteRaw(boot.data(), length, disk.PartitionOffset());
  length = 512;
  disk.Engine().WriteRaw(fat.data(), length, disk.PartitionOffset() + reserved * 512);
  ASSERT_TRUE(v.Mount(0));
  EXPECT_EQ(v.fatType_, c.type);
  EXPECT_EQ(v.clusterCount_, c.clusters);
}

// Both sides of each limit: FAT12 ends at 4084 clusters and FAT16 at 65524.
INSTANTIATE_TEST_SUITE_P(Counts, FatTypeByCountTest,
                         ::testing::Values(BootCase{4084, Fat12}, BootCase{4085, Fat16},
                                           BootCase{65524, Fat16}, BootCase{65525, Fat32}));

class FatMountRefusalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disk.Ok());
    ASSERT_TRUE(disk.Volume().Mount(0));
    ASSERT_TRUE(disk.Volume().Format(u"REFUSE", 0, false));
    // The tests change bytes on the disk and mount again, so the formatted volume must be written
    // out first.
    ASSERT_TRUE(disk.Volume().Flush());
  }
  // Changes one byte of the volume and mounts it again.
  FatVolume& MountWith(uint64_t offset, uint8_t value) {
    uint32_t length = 1;
    disk.Engine().WriteRaw(&value, length, disk.PartitionOffset() + offset);
    return disk.Remount();
  }
  FatTestDisk disk{8 << 20};
};

TEST_F(FatMountRefusalTest, BrokenBootSectorsLeaveTheVolumeUnmounted) {
  struct Case {
    uint64_t offset;
    uint8_t value;
  };
  // In order: a sector size of 1024 instead of 512, a broken signature, no jump at the start, zero
  // sectors per cluster, and four FATs.
  const Case cases[] = {{12, 4}, {511, 0}, {0, 0x00}, {13, 0}, {16, 4}};
  for (const Case& c : cases) {
    uint8_t saved = 0;
    uint32_t length = 1;
    disk.Engine().ReadRaw(&saved, length, disk.PartitionOffset() + c.offset);
    FatVolume& v = MountWith(c.offset, c.value);
    EXPECT_EQ(v.fatType_, static_cast<uint32_t>(FatNone)) << c.offset;
    // A refused file system still leaves the volume bound to its partition; only calls that need a
    // mounted FAT fail.
    EXPECT_TRUE(v.bound_);
    VolumeInfoRecord info;
    EXPECT_FALSE(v.GetVolumeInfo(info));
    EXPECT_EQ(disk.Engine().GetError(), static_cast<uint32_t>(ERROR_NOT_DOS_DISK));
    // Puts the byte back so that each case tests one fault alone.
    MountWith(c.offset, saved);
  }
}

TEST_F(FatMountRefusalTest, FatMustStartWithMediaByteAndEndOfChain) {
  const uint64_t fat = disk.Volume().reservedBytes_;
  EXPECT_EQ(MountWith(fat, 0xF0).fatType_, static_cast<uint32_t>(FatNone));
  // Restoring the media byte must mount again, which shows that the next refusal comes from entry
  // 1 alone. In FAT12 that entry ends in byte 2, so a zero there turns 0xFFF into 0x00F.
  EXPECT_EQ(MountWith(fat, 0xF8).fatType_, static_cast<uint32_t>(Fat12));
  EXPECT_EQ(MountWith(fat + 2, 0x00).fatType_, static_cast<uint32_t>(FatNone));
}

}  // namespace
