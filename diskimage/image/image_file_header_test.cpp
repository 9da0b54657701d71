/*
 * Checks the stored header byte by byte, its checksum and the rules by which a header is accepted
 * or refused. The tests work on byte arrays alone, with no file or engine. Where a header is
 * altered by hand, the checksum is either recomputed or left stale on purpose, so that the refusal
 * comes from the rule under test.
 */
#include "image/image_file_header.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qv/winerror.h"

namespace {

// Writes the low byte first, so 0x0200 with size 2 becomes 00 02. It lets a test build layouts
// that StoreImageHeader does not produce.
void StoreAt(uint8_t* bytes, uint32_t offset, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Magic, version and checksum stay 0 here, since StoreImageHeader fills them in itself. The sector
// count 0x12345 has different bytes in each place, so a wrong byte order would show.
ImageFileHeader SampleHeader() {
  ImageFileHeader header;
  header.TotalSectors = 0x12345;
  header.Heads = 16;
  header.SectorsPerTrack = 63;
  header.BytesPerSector = 512;
  header.Compressed = 1;
  return header;
}

TEST(ImageFileHeader, StoresTheCurrentLayout) {
  uint8_t bytes[kImageHeaderBytes];
  StoreImageHeader(SampleHeader(), bytes);
  const uint8_t expected[kImageHeaderBytes] = {
      0xE9, 0xFC, 0x52, 0x4A, 0x00, 0x02, 0, 0,     0, 0, 0, 0,  0x45, 0x23, 0x01, 0x00,
      16,   0,    63,   0,    0x00, 0x02, 0, 0,     1, 0, 0, 0,  0,    0,    0,    0};
  // Compared in two parts to skip bytes 6 and 7, the checksum, which is checked on its own below.
  EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
  EXPECT_EQ(std::memcmp(bytes + 8, expected + 8, 24), 0);
  EXPECT_EQ(bytes[6] | bytes[7] << 8, ImageHeaderChecksum(bytes));

  ImageFileHeader read;
  ASSERT_EQ(ParseImageHeader(bytes, kImageHeaderBytes, read), 0u);
  EXPECT_EQ(read.TotalSectors, 0x12345u);
  EXPECT_EQ(read.Heads, 16);
  EXPECT_EQ(read.SectorsPerTrack, 63);
  EXPECT_EQ(read.BytesPerSector, 512);
  EXPECT_EQ(read.Compressed, 1);
}

TEST(ImageFileHeader, ChecksumRotatesRightThenAdds) {
  struct Case {
    uint32_t offset;
    uint8_t value;
    uint16_t sum;
  };
  // One nonzero byte at offset k is rotated right once per later byte.
  const Case cases[] = {{31, 0x05, 0x0005}, {30, 0x01, 0x8000}, {29, 0x03, 0xC000},
                        {8, 0x01, 0x0200}};  // 23 rotations of 1 within 16 bits = rotate by 7
  // The byte at 31 is added last and is not rotated at all. The 0x03 at 29 is rotated twice:
  // 0x0003, 0x8001, 0xC000.
  for (const Case& c : cases) {
    uint8_t bytes[kImageHeaderBytes] = {};
    bytes[c.offset] = c.value;
    EXPECT_EQ(ImageHeaderChecksum(bytes), c.sum) << c.offset;
  }
  // The sum wraps modulo 65536.
  uint8_t bytes[kImageHeaderBytes] = {};
  std::memset(bytes + 8, 0xFF, 24);
  uint16_t sum = 0;
  // Repeats the formula independently over the 24 covered bytes; the first two steps give 0x00FF
  // and 0x817E.
  for (int i = 0; i < 24; ++i) sum = static_cast<uint16_t>(((sum >> 1) | (sum << 15)) + 0xFF);
  EXPECT_EQ(ImageHeaderChecksum(bytes), sum);
}

TEST(ImageFileHeader, VersionDecidesLayoutOrRefusal) {
  struct Case {
    uint16_t version;
    bool accepted;
    bool oldLayout;
  };
  // The values sit on both sides of each limit: 0x01FF is the last version with the old layout,
  // 0x02FF the last one accepted.
  const Case cases[] = {{0x0200, true, false}, {0x02FF, true, false}, {0x0201, true, false},
                        {0x0300, false, false}, {0xFFFF, false, false}, {0x0100, true, true},
                        {0x01FF, true, true},  {0x0000, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    uint8_t bytes[kImageHeaderBytes] = {};
    StoreAt(bytes, 0, kImageMagic, 4);
    StoreAt(bytes, 4, c.version, 2);
    // Must not be zero, or the header would be refused for its sector count whatever the version.
    StoreAt(bytes, 12, 5000, 4);
    // The two layouts overlap, so a wrong choice shows: bytes 16 and 32 read as one 16-bit field
    // would give 8208 heads.
    if (c.oldLayout) {
      bytes[16] = 16;
      bytes[17] = 32;
      StoreAt(bytes, 18, 1024, 2);
    } else {
      StoreAt(bytes, 16, 255, 2);
      StoreAt(bytes, 18, 63, 2);
      StoreAt(bytes, 20, 2048, 2);
    }
    // Computed after all the fields are set, so a refused case can only fail on its version.
    StoreAt(bytes, 6, ImageHeaderChecksum(bytes), 2);
    ImageFileHeader header;
    const uint32_t error = ParseImageHeader(bytes, kImageHeaderBytes, header);
    if (!c.accepted) {
      EXPECT_EQ(error, uint32_t{ERROR_INVALID_DATA});
      continue;
    }
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(header.TotalSectors, 5000u);
    EXPECT_EQ(header.Heads, c.oldLayout ? 16 : 255);
    EXPECT_EQ(header.SectorsPerTrack, c.oldLayout ? 32 : 63);
    EXPECT_EQ(header.BytesPerSector, c.oldLayout ? 1024 : 2048);
  }
}

TEST(ImageFileHeader, EveryCoveredByteIsChecked) {
  uint8_t good[kImageHeaderBytes];
  StoreImageHeader(SampleHeader(), good);
  // The range includes bytes the parser never reads into a field, such as 8 to 11; a change there
  // is caught by the checksum alone.
  for (uint32_t offset = 8; offset < kImageHeaderBytes; ++offset) {
    uint8_t bytes[kImageHeaderBytes];
    std::memcpy(bytes, good, sizeof bytes);
    bytes[offset] ^= 0x10;
    ImageFileHeader header;
    EXPECT_EQ(ParseImageHeader(bytes, kImageHeaderBytes, header), uint32_t{ERROR_INVALID_DATA})
        << offset;
  }
  // The version is not covered: changing it alone keeps the file readable.
  uint8_t bytes[kImageHeaderBytes];
  std::memcpy(bytes, good, sizeof bytes);
  // The version becomes 0x027F, whose high byte is still 2, so the layout stays the same too.
  bytes[4] = 0x7F;
  ImageFileHeader header;
  EXPECT_EQ(ParseImageHeader(bytes, kImageHeaderBytes, header), 0u);
}

TEST(ImageFileHeader, RefusesShortWrongMagicAndEmpty) {
  uint8_t good[kImageHeaderBytes];
  StoreImageHeader(SampleHeader(), good);
  ImageFileHeader header;
  // The bytes themselves are good, so only the length given can cause the refusal.
  EXPECT_EQ(ParseImageHeader(good, kImageHeaderBytes - 1, header), uint32_t{ERROR_INVALID_DATA});
  EXPECT_EQ(ParseImageHeader(good, 0, header), uint32_t{ERROR_INVALID_DATA});

  uint8_t bytes[kImageHeaderBytes];
  std::memcpy(bytes, good, sizeof bytes);
  // The checksum does not cover the magic and still matches, so this reaches the magic check
  // itself.
  bytes[0] ^= 1;
  EXPECT_EQ(ParseImageHeader(bytes, kImageHeaderBytes, header), uint32_t{ERROR_INVALID_DATA});

  ImageFileHeader empty = SampleHeader();
  empty.TotalSectors = 0;
  // Stored with a matching checksum, so the refusal comes from the zero sector count.
  StoreImageHeader(empty, bytes);
  EXPECT_EQ(ParseImageHeader(bytes, kImageHeaderBytes, header), uint32_t{ERROR_INVALID_DATA});
}

}  // namespace
