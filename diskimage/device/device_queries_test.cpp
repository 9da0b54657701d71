/*
 * Checks the query helpers on made-up input, so no disk is needed. The size test passes a lambda
 * that plays the disk and counts the reads made to find its end. The property tests build a
 * storage descriptor in memory, in part with damaged offsets, and compare the text made from it.
 * The last two tests run tables of device names and disk numbers through their parsers.
 */
#include "device/device_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

DISK_GEOMETRY MakeGeometry(int64_t cylinders, DWORD heads, DWORD sectors, DWORD bytes) {
  DISK_GEOMETRY geometry{};
  geometry.Cylinders.QuadPart = cylinders;
  geometry.MediaType = FixedMedia;
  geometry.TracksPerCylinder = heads;
  geometry.SectorsPerTrack = sectors;
  geometry.BytesPerSector = bytes;
  return geometry;
}

TEST(DiskSizeFromGeometry, ProbesTheRealEndOfSmallGeometries) {
  struct Case {
    const char* name;
    int64_t cylinders;
    DWORD heads, sectors, bytes;
    int64_t realEnd;  // the disk answers reads below this byte
    int64_t expected;
    int maxProbes;
  };
  // With 16 heads, 63 sectors and 512 bytes, a cylinder is 516,096 bytes and a track 32,256, so
  // 100 cylinders end at byte 51,609,600.
  const int64_t cyl = 16 * 63 * 512;
  const int64_t track = 63 * 512;
  const Case cases[] = {
      {"end at the geometry", 100, 16, 63, 512, 100 * cyl, 100 * cyl, 2},
      {"two tracks and three sectors more", 100, 16, 63, 512, 100 * cyl + 2 * track + 3 * 512,
       100 * cyl + 2 * track + 3 * 512, 8},
      {"at most one cylinder more", 100, 16, 63, 512, 300 * cyl, 101 * cyl, 20},
      {"4 KiB sectors", 10, 2, 4, 4096, 10 * 2 * 4 * 4096 + 4096, 10 * 2 * 4 * 4096 + 4096, 4},
      {"1000 cylinders are taken as they are", 1000, 16, 63, 512, 2000 * cyl, 1000 * cyl, 0},
      {"no cylinders", 0, 16, 63, 512, cyl, 0, 0},
      {"one sector", 1, 1, 1, 512, 4 * 512, 512, 0},
  };
  for (const Case& c : cases) {
    int probes = 0;
    auto probe = [&](uint64_t offset, uint32_t length) {
      ++probes;
      // A probe reads one sector, but at most 4096 bytes, and starts on a sector boundary because
      // raw disks refuse unaligned reads.
      EXPECT_EQ(length, c.bytes < 4096 ? c.bytes : 4096u) << c.name;
      EXPECT_EQ(offset % c.bytes, 0u) << c.name;
      // The read succeeds only when it ends at or before realEnd, so a sector that starts exactly
      // at the end already fails.
      return static_cast<int64_t>(offset + length) <= c.realEnd;
    };
    EXPECT_EQ(DiskSizeFromGeometry(MakeGeometry(c.cylinders, c.heads, c.sectors, c.bytes), probe),
              c.expected)
        << c.name;
    // A limit of 0 means the geometry must be taken without a single read, even where the disk
    // goes on: the one-sector case has 2048 readable bytes and still gives 512.
    EXPECT_LE(probes, c.maxProbes) << c.name;
  }
}

// A storage device descriptor as a disk answers it, with the texts placed behind the fixed part.
std::vector<uint8_t> Descriptor(const std::vector<const char*>& texts, uint32_t busType = 7) {
  // The zero fill also ends the last text and stands for whatever follows it.
  std::vector<uint8_t> bytes(2048, 0);
  STORAGE_DEVICE_DESCRIPTOR header{};
  header.BusType = static_cast<STORAGE_BUS_TYPE>(busType);
  DWORD* offsets[] = {&header.VendorIdOffset, &header.ProductIdOffset,
                      &header.ProductRevisionOffset, &header.SerialNumberOffset};
  uint32_t next = sizeof header;
  for (size_t i = 0; i < texts.size() && i < 4; ++i) {
    // A null text keeps its offset at 0, which marks it as missing, while an empty text gets a
    // real offset that points to a terminator.
    if (texts[i] == nullptr) continue;
    *offsets[i] = next;
    std::memcpy(bytes.data() + next, texts[i], std::strlen(texts[i]) + 1);
    next += static_cast<uint32_t>(std::strlen(texts[i])) + 1;
  }
  header.Size = next;
  // The header is copied last because the loop is what fills in its offsets and size. With "V" and
  // "P", "V" lands at sizeof header and "P" two bytes later.
  std::memcpy(bytes.data(), &header, sizeof header);
  return bytes;
}

TEST(BuildPropertyText, FourLinesWhateverIsMissing) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    std::string expected;
  };
  const Case cases[] = {
      {"all four",
       {"QvEmu   ", "Card 64MB", "1.0", " 0001 "},
       "QvEmu   \nCard 64MB\n1.0\n 0001 \n"},
      {"no serial", {"V", "P", "R", nullptr}, "V\nP\nR\n\n"},
      {"nothing", {nullptr, nullptr, nullptr, nullptr}, "\n\n\n\n"},
      {"empty texts", {"", "P", "", ""}, "\nP\n\n\n"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> descriptor = Descriptor(c.texts);
    char text[2053];
    // The buffer starts full of 'x', so a terminator that is not written shows up as extra
    // characters in the comparison.
    std::memset(text, 'x', sizeof text);
    BuildPropertyText(descriptor.data(), static_cast<uint32_t>(descriptor.size()), text,
                      sizeof text);
    EXPECT_EQ(std::string(text), c.expected) << c.name;
  }
}

TEST(BuildPropertyText, TextThatDoesNotFitIsLeftOutButKeepsItsLine) {
  // The comparisons below hold back five bytes of the room, as many as four line feeds and the
  // terminator take. That is why "S" is dropped although five bytes are left.
  std::vector<uint8_t> descriptor = Descriptor({"VENDOR", "PRODUCT-NAME", "R1", "S"});
  char text[16];
  BuildPropertyText(descriptor.data(), static_cast<uint32_t>(descriptor.size()), text, sizeof text);
  // room 16: "VENDOR" (6 < 11) fits, room 10, line feed 9; "PRODUCT-NAME" (12 < 4) does not,
  // room 8; "R1" (2 < 3) fits, room 6, then 5; "S" (1 < 0) does not.
  EXPECT_EQ(std::string(text), "VENDOR\n\nR1\n\n");
}

TEST(BuildPropertyText, OffsetsOutsideTheDescriptorAreIgnored) {
  std::vector<uint8_t> descriptor = Descriptor({"V", "P", "R", "S"});
  // The descriptor has 2048 bytes, so offset 5000 lies outside and the product line must come out
  // empty.
  DWORD outside = 5000;
  std::memcpy(descriptor.data() + offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset), &outside,
              sizeof outside);
  // An unterminated text at the very end stops at the descriptor's end.
  DWORD last = 2046;
  std::memcpy(descriptor.data() + offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset), &last,
              sizeof last);
  // These are the last two bytes, with no terminator behind them. The header's Size still ends
  // after "S", so getting "AB" also shows that the length argument is the limit, not that field.
  descriptor[2046] = 'A';
  descriptor[2047] = 'B';
  char text[2053];
  BuildPropertyText(descriptor.data(), static_cast<uint32_t>(descriptor.size()), text, sizeof text);
  EXPECT_EQ(std::string(text), "V\n\nR\nAB\n");
}

TEST(DiskNumberFromDosDevice, ReadsTheHarddiskNumber) {
  struct Case {
    const char* target;
    bool found;
    uint32_t number;
  };
  // "HarddiskVolume2" carries the same prefix but no digit after it, and 99999999999 does not fit
  // in 32 bits, so both count as not found.
  const Case cases[] = {
      {"\\Device\\Harddisk3\\Partition1", true, 3},
      {"\\device\\HARDDISK12\\DR12", true, 12},
      {"\\Device\\Harddisk0", true, 0},
      {"\\Device\\HarddiskVolume2", false, 0},
      {"\\Device\\CdRom0", false, 0},
      {"\\Device\\Harddis", false, 0},
      {"", false, 0},
      {"\\Device\\Harddisk99999999999\\Partition1", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t number = 77;
    EXPECT_EQ(DiskNumberFromDosDevice(c.target, number), c.found) << c.target;
    // The number is compared only on success; what it holds after a false return is left open.
    if (c.found) {
      EXPECT_EQ(number, c.number) << c.target;
    }
  }
}

TEST(DiskBitInWindow, OnlyThirtyTwoDisksFromTheFirst) {
  struct Case {
    uint64_t number;
    uint32_t first;
    uint32_t bit;
  };
  // The bit is number minus first when that is 0 to 31: disk 35 from 4 gives bit 31 and disk 36
  // falls out. In the last case first + 32 exceeds 32 bits, so a window end computed in that width
  // would wrap and lose the disk.
  const Case cases[] = {
      {0, 0, 1}, {5, 0, 1u << 5},   {31, 0, 1u << 31}, {32, 0, 0},
      {3, 4, 0}, {35, 4, 1u << 31}, {36, 4, 0},        {0xFFFFFFFF, 0xFFFFFFF0, 1u << 15},
  };
  for (const Case& c : cases) EXPECT_EQ(DiskBitInWindow(c.number, c.first), c.bit) << c.number;
}

}  // namespace
