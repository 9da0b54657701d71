/*
 * Checks the type bytes for FAT volumes and links against fixed tables, including kinds outside
 * the enum and every possible type byte for the link test.
 */
#include "partition/partition_types.h"

#include <gtest/gtest.h>

namespace {

TEST(PartitionTypes, FatTypeByKind) {
  struct Row {
    uint32_t fatBits;
    uint64_t volumeSectors;
    uint8_t byKind[4];  // standard, hidden, LBA, hidden LBA
  };
  // The two FAT16 rows lie on either side of the limit between small and large volumes.
  const Row rows[] = {
      {12, 4000, {0x01, 0x11, 0x01, 0x11}},
      {16, 0xFFFF, {0x04, 0x14, 0x04, 0x14}},
      {16, 0x10000, {0x06, 0x16, 0x0E, 0x1E}},
      {32, 0x1000000, {0x0B, 0x1B, 0x0C, 0x1C}},
  };
  for (const Row& row : rows) {
    for (uint32_t kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(testing::Message() << "FAT" << row.fatBits << " " << row.volumeSectors
                                      << " sectors, kind " << kind);
      EXPECT_EQ(FatPartitionType(row.fatBits, row.volumeSectors, kind), row.byKind[kind]);
    }
    // 7 has the bits of both hidden and LBA set, so it would fail here if kinds were tested as bit
    // flags.
    EXPECT_EQ(FatPartitionType(row.fatBits, row.volumeSectors, 7), row.byKind[0])
        << "other kinds count as standard";
  }
}

TEST(PartitionTypes, LinkTypes) {
  EXPECT_EQ(LinkTypeFor(0), 0x05);
  EXPECT_EQ(LinkTypeFor(1), 0x05);
  EXPECT_EQ(LinkTypeFor(2), 0x0F);
  EXPECT_EQ(LinkTypeFor(3), 0x0F);
  EXPECT_EQ(LinkTypeFor(4), 0x05);
  for (uint32_t type = 0; type < 256; ++type) {
    EXPECT_EQ(IsLinkType(type), type == 0x05 || type == 0x0F) << type;
  }
}

}  // namespace
