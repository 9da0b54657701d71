/*
 * Checks the derived sizes for the levels, the limits on window and longest match, and the
 * header's bytes and refusals. The tests are mostly tables of cases run through one loop, with the
 * case printed when a check fails. They need no stream data, since headers are built in place.
 */
#include "zip/zip_format.h"

#include "zip/match_tree.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ZipFormat, LevelShapes) {
  struct Case {
    uint32_t compression, window, longest, positionBits;
  } cases[] = {{1, 1024, 30, 10}, {2, 4096, 60, 12}, {3, 8192, 240, 13},
               {0x101, 8192, 240, 13}, {0xFF, 8192, 240, 13}};
  for (const Case& c : cases) {
    const ZipShape shape = ZipShapeForLevel(c.compression);
    EXPECT_EQ(shape.window, c.window) << c.compression;
    EXPECT_EQ(shape.longest, c.longest) << c.compression;
    EXPECT_EQ(shape.positionBits, c.positionBits) << c.compression;
    EXPECT_EQ(shape.symbols, c.longest + 254);
    EXPECT_EQ(shape.nodes, 2 * shape.symbols - 1);
    EXPECT_EQ(shape.root, shape.nodes - 1);
  }
}

TEST(ZipFormat, BlockSizes) {
  const ZipShape shape = ZipShapeForLevel(3);
  // The model's share is 14 * 494 = 6916 bytes, 15108 with the window.
  EXPECT_EQ(ZipDecoderBlockSize(shape), 8192u + 14u * 494u);
  EXPECT_EQ(MatchTree::MemoryBytes(shape), 6u * 8192u + 518u);
}

TEST(ZipFormat, SizeLimits) {
  // Pairs on both sides of the limits: 1024/512 just passes because twice 512 equals the window,
  // 1024/513 does not, and 2048/2 fails on the shortest match alone.
  struct Case {
    uint32_t window, longest;
    bool accepted;
    uint32_t positionBits;
  } cases[] = {
      {8, 3, true, 3},        {8, 5, false, 0},        {4, 2, false, 0},     {6, 3, false, 0},
      {0, 3, false, 0},       {1024, 512, true, 10},  {1024, 513, false, 0}, {32768, 16384, true, 15},
      {65535, 100, false, 0}, {16, 3, true, 4},       {2048, 2, false, 0},   {1024, 30, true, 10},
  };
  for (const Case& c : cases) {
    ZipShape shape;
    EXPECT_EQ(ZipShapeFromSizes(c.window, c.longest, shape), c.accepted)
        << c.window << "/" << c.longest;
    if (c.accepted) {
      EXPECT_EQ(shape.positionBits, c.positionBits);
    }
  }
}

TEST(ZipFormat, HeaderBytesAreLittleEndian) {
  ZipHeader header;
  header.magic = kZipMagic;
  header.size = 0x01020304;
  header.window = 8192;
  header.longest = 240;
  uint8_t bytes[kZipHeaderSize];
  StoreZipHeader(header, bytes);
  // 8192 is 0x2000, stored as 0x00, 0x20.
  const uint8_t expected[kZipHeaderSize] = {'z', 'i', 'P', 0, 4, 3, 2, 1, 0x00, 0x20, 240, 0};
  EXPECT_EQ(0, memcmp(bytes, expected, kZipHeaderSize));
  const ZipHeader back = LoadZipHeader(bytes);
  EXPECT_EQ(back.size, header.size);
  EXPECT_EQ(back.window, header.window);
  EXPECT_EQ(back.longest, header.longest);
}

TEST(ZipFormat, HeaderCheck) {
  // Size 512, window 1024 and longest match 30.
  const uint8_t good[kZipHeaderSize] = {'z', 'i', 'P', 0, 0, 2, 0, 0, 0x00, 0x04, 30, 0};
  struct Case {
    const char* what;
    // Index of the one byte replaced in the good header, or -1 for none. Byte 8 set to 1 makes the
    // window 1025; byte 11 set to 2 makes the longest match 542, and twice that exceeds 1024.
    int at;
    uint8_t value;
    uint32_t got;
    uint64_t usable;
    uint32_t error;
  } cases[] = {
      {"good", -1, 0, 12, 512, 0},
      {"short", -1, 0, 11, 512, 13},
      {"magic", 2, 'p', 12, 512, 13},
      {"other size", -1, 0, 12, 1024, 13},
      {"usable 4 GiB", -1, 0, 12, 0x100000000ull, 13},
      {"window not a power of two", 8, 0x01, 12, 512, 13},
      {"longest beyond half the window", 11, 0x02, 12, 512, 13},
  };
  for (const Case& c : cases) {
    uint8_t bytes[kZipHeaderSize];
    memcpy(bytes, good, sizeof bytes);
    if (c.at >= 0) bytes[c.at] = c.value;
    ZipShape shape;
    EXPECT_EQ(CheckZipHeader(bytes, c.got, c.usable, shape), c.error) << c.what;
  }
}
