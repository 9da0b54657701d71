/*
 * Checks how the engine reads the MBR and the EBR chain into partition records, and how it changes
 * a partition's type on disk and in its record. The tests build tables straight in the fake
 * device's bytes with the fixture's helpers, let the engine read them, then compare records,
 * errors or the whole disk image. Table marks a sector as signed and Entry fills one slot, so a
 * test can leave either out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <vector>

#include "partition/partition_test_support.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

constexpr uint64_t kDiskBytes = 4 << 20;

class ReadPartitionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto device = std::make_unique<qvtest::FakeDiskDevice>(kDiskBytes);
    device_ = device.get();
    engine_.AttachDevice(std::move(device), -1, 0, int64_t(kDiskBytes));
  }
  // The pointer is fetched anew on each call, so it stays right after a test reassigns the
  // device's bytes.
  uint8_t* Sector(uint64_t n) { return device_->bytes.data() + n * 512; }
  void Table(uint64_t n) { SetBootSignature(Sector(n)); }
  // The start is stored as given, relative to whatever base the reader applies to that entry; the
  // CHS bytes stay 0.
  void Entry(uint64_t n, uint32_t slot, uint8_t type, uint32_t start, uint32_t count) {
    PartitionEntry entry;
    entry.Type = type;
    entry.StartSector = start;
    entry.SectorCount = count;
    WritePartitionEntry(Sector(n), slot, entry);
  }

  DiskImageEngine engine_;
  qvtest::FakeDiskDevice* device_ = nullptr;  // owned by the engine
};

TEST_F(ReadPartitionTableTest, MbrWithoutSignatureHasNoPartitions) {
  // The entry itself is usable, so only the missing signature can account for the empty result.
  Entry(0, 0, 0x06, 63, 1000);
  EXPECT_TRUE(engine_.ReadPartitionTable());
  EXPECT_EQ(engine_.Partitions().Count(), 0u);
}

TEST_F(ReadPartitionTableTest, MbrEntriesThenTheChainWithLaterLinksFromTheFirstEbr) {
  Table(0);
  Entry(0, 0, 0x01, 63, 937);         // partition 0
  Entry(0, 1, 0x00, 0, 500);          // start 0: not a partition
  Entry(0, 2, 0x0F, 1000, 3000);      // link to the first EBR at 1000
  Entry(0, 3, 0x0B, 5000, 100);       // a fourth MBR entry
  Table(1000);
  Entry(1000, 0, 0x00, 63, 937);      // type 0 with start and count: a partition
  Entry(1000, 1, 0x05, 1000, 1000);   // next EBR at first EBR + 1000
  // Were it examined, this entry would make a fifth partition and break the count below.
  Entry(1000, 2, 0x06, 63, 100);      // EBR entries 2 and 3 are not examined
  Table(2000);
  Entry(2000, 0, 0x0E, 100, 50);      // gap larger than the size
  ASSERT_TRUE(engine_.ReadPartitionTable());
  ASSERT_EQ(engine_.Partitions().Count(), 4u);

  struct Expected {
    uint64_t tableSector;
    uint32_t slot;
    uint32_t type;
    uint64_t start;
    uint64_t count;
    uint64_t volumeSectors;
  };
  // Both MBR partitions come before the chain, although the link sits in slot 2, ahead of slot 3.
  // Starts add the table's own sector: 1000 + 63 = 1063 and 2000 + 100 = 2100. Volume sectors are
  // count less start, 937 - 63 = 874, and 0 where the start is larger instead of a wrapped value.
  const Expected expected[] = {
      {0, 0, 0x01, 63, 937, 874},
      {0, 3, 0x0B, 5000, 100, 0},  // 5000 > 100: no room for a volume
      {1000, 0, 0x00, 1063, 937, 874},
      {2000, 0, 0x0E, 2100, 50, 0},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const DiskPartition* p = engine_.GetPartition(i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->TableSectorOffset, expected[i].tableSector * 512);
    EXPECT_EQ(p->EntrySlot, expected[i].slot);
    EXPECT_EQ(p->Type, expected[i].type);
    EXPECT_EQ(p->AbsoluteStart, expected[i].start * 512);
    EXPECT_EQ(p->PartitionSize, expected[i].count * 512);
    EXPECT_EQ(p->VolumeSize, expected[i].volumeSectors * 512);
  }
  EXPECT_EQ(engine_.GetPartition(4), nullptr);
}

TEST_F(ReadPartitionTableTest, LoopingAndEndlessChainsEnd) {
  struct Case {
    const char* name;
    uint32_t partitionPerEbr;  // 1: each EBR holds a partition
    uint32_t expected;
  };
  // With a partition in each pass the walk ends when all kMaxPartitions (24) records are taken:
  // one from sector 100 and 23 from sector 200. Without partitions no record is ever added, so the
  // walk needs a limit that does not depend on the count.
  for (const Case c : {Case{"a loop without partitions", 0, 0},
                       Case{"a loop that holds a partition", 1, 24}}) {
    SCOPED_TRACE(c.name);
    device_->bytes.assign(kDiskBytes, 0);
    Table(0);
    Entry(0, 0, 0x05, 100, 100);  // first EBR: 100, base 100
    Table(100);
    if (c.partitionPerEbr != 0) Entry(100, 0, 0x06, 63, 500);
    Entry(100, 1, 0x05, 100, 100);  // -> 200
    Table(200);
    if (c.partitionPerEbr != 0) Entry(200, 0, 0x06, 63, 500);
    // Links count from the first EBR at 100, so this one is 100 + 100 = 200; counted from its own
    // sector it would lead to 300, which holds no table.
    Entry(200, 1, 0x0F, 100, 100);  // -> 200 again: a loop on itself
    const int readsBefore = device_->reads;
    EXPECT_TRUE(engine_.ReadPartitionTable());
    EXPECT_EQ(engine_.Partitions().Count(), c.expected);
    EXPECT_LE(device_->reads - readsBefore, 200) << "the walk is bounded";
  }
}

TEST_F(ReadPartitionTableTest, ReadFailureClearsTheRecordsAndKeepsItsError) {
  Table(0);
  Entry(0, 0, 0x06, 63, 1000);
  // A good read first, so that there is a record for the failed one to clear.
  ASSERT_TRUE(engine_.ReadPartitionTable());
  ASSERT_EQ(engine_.Partitions().Count(), 1u);
  device_->readError = ERROR_READ_FAULT;
  EXPECT_FALSE(engine_.ReadPartitionTable());
  EXPECT_EQ(engine_.GetError(), uint32_t(ERROR_READ_FAULT));
  EXPECT_EQ(engine_.Partitions().Count(), 0u);
}

TEST_F(ReadPartitionTableTest, SetPartitionTypeRewritesOnlyTheTypeByte) {
  Table(0);
  Entry(0, 0, 0x00, 63, 1000);
  Entry(0, 1, 0x05, 1063, 2000);
  Table(1063);
  Entry(1063, 0, 0x00, 63, 1000);
  ASSERT_TRUE(engine_.ReadPartitionTable());
  ASSERT_EQ(engine_.Partitions().Count(), 2u);
  const std::vector<uint8_t> before(device_->bytes);

  // Index 1 is the logical partition in the EBR at 1063, because the link in MBR slot 1 gets no
  // record. Its type byte is at 446 + 4 within that sector.
  ASSERT_TRUE(engine_.SetPartitionType(1, 0x0E));
  EXPECT_EQ(engine_.GetPartition(1)->Type, 0x0Eu);
  EXPECT_EQ(Sector(1063)[446 + 4], 0x0E);
  std::vector<uint8_t> expected(before);
  expected[1063 * 512 + 446 + 4] = 0x0E;
  // Comparing the whole disk shows that no other byte changed, the link in the MBR included.
  EXPECT_EQ(device_->bytes, expected);

  // Two records exist, so index 2 is the first one past the end.
  EXPECT_FALSE(engine_.SetPartitionType(2, 0x06));
  EXPECT_EQ(engine_.GetError(), uint32_t(ERROR_INTERNAL_ERROR));

  Sector(0)[511] = 0;  // the table lost its signature since it was read
  const std::vector<uint8_t> unsigned_(device_->bytes);
  // The signature is checked on the disk again, not taken from the earlier read; a refusal must
  // leave both the sector and the record as they were.
  EXPECT_FALSE(engine_.SetPartitionType(0, 0x06));
  EXPECT_EQ(engine_.GetError(), uint32_t(ERROR_SECTOR_NOT_FOUND));
  EXPECT_EQ(device_->bytes, unsigned_);
  EXPECT_EQ(engine_.GetPartition(0)->Type, 0x00u);
}

}  // namespace
