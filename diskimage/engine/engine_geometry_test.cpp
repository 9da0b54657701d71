/*
 * Pins down the arithmetic that the engine does without a real disk: which geometries it accepts,
 * how a byte size becomes whole cylinders, and how a sector number is packed into the three
 * address bytes of an MBR entry. The cases run from tables with a fresh engine for each row, so no
 * row inherits state or an error from the one before. Rows for refused input also check that the
 * earlier values are still there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/disk_image_engine.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

struct Geometry {
  uint32_t heads, sectors, bytes;
};

TEST(EngineGeometry, StartsWithDefaults) {
  DiskImageEngine engine;
  EXPECT_EQ(engine.Heads(), 32u);
  EXPECT_EQ(engine.SectorsPerTrack(), 63u);
  EXPECT_EQ(engine.BytesPerSector(), 512u);
  EXPECT_EQ(engine.DiskNum(), -1);
  EXPECT_EQ(engine.PartitionSizePreset(0), 0x1FFFFFFFE00);
  EXPECT_EQ(engine.PartitionSizePreset(1), 0);
  // SetError doesn't store 0, so this value means that no error has been recorded yet.
  EXPECT_EQ(engine.GetError(), 0u);
}

TEST(EngineGeometry, AcceptedGeometries) {
  struct Case {
    Geometry in, stored;
  };
  // The first two rows show that one zero replaces both heads and sectors, while the sector size
  // is judged on its own. The rows with 65536 added show that the higher bits are dropped before
  // the limits are applied.
  const Case cases[] = {
      {{0, 17, 0}, {32, 63, 512}},
      {{16, 0, 2048}, {32, 63, 2048}},
      {{255, 63, 512}, {255, 63, 512}},
      {{256, 63, 4096}, {256, 63, 4096}},
      {{1, 1, 1024}, {1, 1, 1024}},
      {{65536 + 16, 63, 512}, {16, 63, 512}},
      {{16, 65536 + 32, 65536 + 512}, {16, 32, 512}},
      {{65536, 63, 0}, {32, 63, 512}},  // low 16 bits of 0 heads
  };
  for (const Case& c : cases) {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.SetGeometry(c.in.heads, c.in.sectors, c.in.bytes))
        << c.in.heads << "/" << c.in.sectors << "/" << c.in.bytes;
    EXPECT_EQ(engine.Heads(), c.stored.heads);
    EXPECT_EQ(engine.SectorsPerTrack(), c.stored.sectors);
    EXPECT_EQ(engine.BytesPerSector(), c.stored.bytes);
  }
}

TEST(EngineGeometry, RefusedGeometriesKeepTheOldOne) {
  // Each row breaks one limit. 65535 fits in 16 bits, so it passes the mask unchanged and is
  // refused as a sector size.
  const Geometry refused[] = {{255, 63, 520}, {257, 63, 512}, {16, 64, 512},
                              {16, 63, 256},  {16, 63, 8192}, {16, 63, 65535}};
  for (const Geometry& g : refused) {
    DiskImageEngine engine;
    // A starting geometry other than the defaults makes an unwanted reset to 32 x 63 x 512
    // visible.
    ASSERT_TRUE(engine.SetGeometry(16, 32, 1024));
    EXPECT_FALSE(engine.SetDiskGeometry(g.heads, g.sectors, g.bytes))
        << g.heads << "/" << g.sectors << "/" << g.bytes;
    EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(engine.Heads(), 16u);
    EXPECT_EQ(engine.SectorsPerTrack(), 32u);
    EXPECT_EQ(engine.BytesPerSector(), 1024u);
  }
}

TEST(EngineGeometry, SetDiskGeometryWhileOpenFailsWithAccessDenied) {
  DiskImageEngine engine;
  // An attached device counts as open although Open was not called on it.
  engine.AttachDevice(std::make_unique<qvtest::FakeDiskDevice>(1 << 20), -1, 0, 1 << 20);
  EXPECT_FALSE(engine.SetDiskGeometry(16, 63, 512));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_ACCESS_DENIED});
  EXPECT_EQ(engine.Heads(), 32u);
}

TEST(EngineUsableSize, WholeCylindersOfTheSize) {
  struct Case {
    Geometry geometry;
    int64_t size;
    uint64_t usable;
    uint32_t cylinders;
  };
  // In the fourth row 1 GiB is 2,097,152 sectors; divided by 255 x 63 = 16,065 that gives 130
  // whole cylinders. The added 511 bytes elsewhere are less than a sector and vanish in the first
  // division. The third row is the exact minimum, one cylinder of one sector plus 258.
  const Case cases[] = {
      {{16, 63, 512}, 100 << 20, 104767488, 203},
      {{32, 63, 512}, int64_t{2} * 32 * 63 * 512 + 511, 2 * 32 * 63 * 512, 2},
      {{1, 1, 512}, 259 * 512, 259 * 512, 259},
      {{255, 63, 512}, int64_t{1} << 30, 1069286400, 130},
      {{16, 63, 2048}, 100 << 20, 103219200, 50},
      // the most sectors there may be: 0xFFFFFFFF is a whole number of 1 x 1 cylinders
      {{1, 1, 512}, int64_t{0xFFFFFFFF} * 512 + 511, uint64_t{0xFFFFFFFF} * 512, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.SetGeometry(c.geometry.heads, c.geometry.sectors, c.geometry.bytes));
    ASSERT_TRUE(engine.SetUsableSize(c.size)) << c.size;
    EXPECT_EQ(engine.UsableSize(), c.usable) << c.size;
    EXPECT_EQ(engine.Cylinders(), c.cylinders) << c.size;
  }
}

TEST(EngineUsableSize, RefusedSizesStoreNothing) {
  struct Case {
    Geometry geometry;
    int64_t size;
  };
  // The first row is a byte short of two cylinders and so rounds down to one. The row with 2^32
  // sectors is one above the limit; cut to 32 bits, its cylinder count would be 0.
  const Case cases[] = {
      {{32, 63, 512}, int64_t{2} * 32 * 63 * 512 - 1},  // one cylinder: 258 sectors short
      {{1, 1, 512}, 259 * 512 - 1},
      {{32, 63, 512}, 0},
      {{32, 63, 512}, -(int64_t{1} << 30)},
      {{1, 1, 512}, int64_t{0x100000000} * 512},  // 2^32 sectors
      {{255, 63, 4096}, INT64_MAX},
  };
  for (const Case& c : cases) {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.SetGeometry(c.geometry.heads, c.geometry.sectors, c.geometry.bytes));
    // A valid size is stored first, so that there are values which a refused call could wrongly
    // overwrite.
    ASSERT_TRUE(engine.SetUsableSize(int64_t{1} << 30));
    const uint64_t usable = engine.UsableSize();
    const uint32_t cylinders = engine.Cylinders();
    EXPECT_FALSE(engine.SetUsableSize(c.size)) << c.size;
    EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_PARAMETER});
    EXPECT_EQ(engine.UsableSize(), usable);
    EXPECT_EQ(engine.Cylinders(), cylinders);
  }
}

// The bytes are head, then sector with cylinder bits 8 and 9 on top, then the low cylinder byte.
// Sectors count from 1. For 32 x 63, sector 2048 is 2016 + 32: cylinder 1, head 0, sector 33,
// giving 00 21 01.
TEST(EngineLbaToChs, EncodesMbrCylinderHeadSector) {
  struct Case {
    Geometry geometry;
    uint64_t sector;
    uint8_t chs[3];
    bool fits;
  };
  // Cylinder 256 sets the lowest of the two upper bits, hence 0x40 | 63. Cylinder 1023 is the last
  // that fits ten bits; from 1024 on all three bytes become 0xFF and the result is false.
  const Case cases[] = {
      {{255, 63, 512}, 0, {0x00, 0x01, 0x00}, true},
      {{255, 63, 512}, 63, {0x01, 0x01, 0x00}, true},
      {{255, 63, 512}, 255 * 63, {0x00, 0x01, 0x01}, true},
      {{255, 63, 512}, 256 * 255 * 63 + 254 * 63 + 62, {0xFE, 0x40 | 63, 0x00}, true},
      {{255, 63, 512}, 1023ull * 255 * 63 + 254 * 63 + 62, {0xFE, 0xFF, 0xFF}, true},
      {{255, 63, 512}, 1024ull * 255 * 63, {0xFF, 0xFF, 0xFF}, false},
      {{32, 63, 512}, 2048, {0x00, 0x21, 0x01}, true},
      {{256, 63, 512}, 255 * 63, {0xFF, 0x01, 0x00}, true},
      {{256, 63, 512}, 256 * 63, {0x00, 0x01, 0x01}, true},
      {{16, 63, 512}, 1ull << 40, {0xFF, 0xFF, 0xFF}, false},
  };
  for (const Case& c : cases) {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.SetGeometry(c.geometry.heads, c.geometry.sectors, c.geometry.bytes));
    // Filler values differ from the expected results, so a byte left unwritten would fail the
    // comparison.
    uint8_t chs[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(engine.LbaToChs(c.sector, chs), c.fits) << c.sector;
    EXPECT_EQ(chs[0], c.chs[0]) << c.sector;
    EXPECT_EQ(chs[1], c.chs[1]) << c.sector;
    EXPECT_EQ(chs[2], c.chs[2]) << c.sector;
    // An address that doesn't fit is reported by the return value alone and is not recorded as an
    // engine error.
    EXPECT_EQ(engine.GetError(), 0u);
  }
}

}  // namespace
