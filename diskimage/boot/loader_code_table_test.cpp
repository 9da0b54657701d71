/*
 * Runs LoaderCodeTable on real files in a temporary folder and inspects slots and selection after
 * each call. The fixture makes the folder before each test, WriteFile records each file it puts
 * there, and TearDown deletes those files before the folder. The last test takes the same
 * operations through DiskImageEngine, where the table's error codes become the engine's last
 * error.
 */
#include "boot/loader_code_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "boot/builtin_boot_images.h"
#include "engine/disk_image_engine.h"
#include "qv/winerror.h"

namespace {

// Converts char by char without decoding, as Narrow does in the other direction, so both suit
// ASCII text only.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(char(*text));
  return out;
}

// Sector i of a loader file is filled with byte i + 1; valid sectors end in 55 AA.
std::vector<uint8_t> LoaderFile(size_t bytes, size_t validSectors) {
  std::vector<uint8_t> data(bytes);
  // Numbering from 1 keeps every sector nonzero, and the largest file used here, 40,000 bytes,
  // reaches only 79, well within a byte.
  for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i / 512 + 1);
  // The size condition keeps the signatures inside the data. In 40,000 bytes all 78 requested
  // sectors fit, since 78 * 512 = 39,936, and the last 64 bytes remain a partial sector.
  for (size_t s = 0; s < validSectors && (s + 1) * 512 <= bytes; ++s) {
    data[s * 512 + 510] = 0x55;
    data[s * 512 + 511] = 0xAA;
  }
  return data;
}

class LoaderCodeTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder_ = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/var/tmp") + "/qvloader-XXXXXX";
    // mkdtemp replaces the six X characters in place, so folder_ holds the real path afterwards.
    ASSERT_NE(mkdtemp(folder_.data()), nullptr);
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the files go first. A name written twice is listed
    // twice, and its second unlink fails without harm.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(folder_.c_str());
  }
  std::u16string WriteFile(const std::string& name, const std::vector<uint8_t>& data) {
    const std::string path = folder_ + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the data is written out before
    // the path reaches the table.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                std::streamsize(data.size()));
    files_.push_back(path);
    return Wide(path);
  }

  std::string folder_;
  std::vector<std::string> files_;
  LoaderCodeTable table_;
};

// All cases share one table and one file name, so each call must also replace what the case before
// it left: the file without a valid first sector has to bring the slot from 64 sectors down to 0.
TEST_F(LoaderCodeTableTest, CountsLeadingSectorsThatEndInTheBootSignature) {
  struct Case {
    const char* name;
    size_t bytes;
    size_t validSectors;
    uint32_t expectedSectors;
  };
  // The file of 40,000 bytes has 78 valid sectors, but the read limit allows 32,768 / 512 = 64.
  const Case cases[] = {
      {"two sectors, second without signature", 1024, 1, 1},
      {"40,000 bytes of valid sectors: only 32,768 are read", 40000, 78, 64},
      {"first sector without signature", 1024, 0, 0},
      {"a partial sector after a valid one is ignored", 700, 1, 1},
      {"three valid sectors", 1536, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = LoaderFile(c.bytes, c.validSectors);
    const std::u16string path = WriteFile("code.bin", data);
    EXPECT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, path.c_str(), u"OEM", u"PRG"), 0u);
    const LoaderCodeTable::Slot& slot = table_.Slots[LoaderCodeFat16];
    ASSERT_EQ(slot.SectorCount(), c.expectedSectors);
    // A slot without code has no data to compare, yet the names below are expected in that case
    // too.
    if (c.expectedSectors != 0) {
      EXPECT_EQ(std::memcmp(slot.Code.Data(), data.data(), c.expectedSectors * 512), 0);
    }
    EXPECT_EQ(Narrow(slot.OemName.GetWide()), "OEM");
    EXPECT_EQ(Narrow(slot.PrgName.GetWide()), "PRG");
  }
}

// The FAT32 slot is filled first, so that the refused call has contents it could damage.
TEST_F(LoaderCodeTableTest, SlotNumberAboveTwoIsRefusedAndChangesNothing) {
  const std::u16string path = WriteFile("code.bin", LoaderFile(512, 1));
  ASSERT_EQ(table_.AdjustLoaderCode(LoaderCodeFat32, path.c_str(), u"A", u"B"), 0u);
  EXPECT_EQ(table_.AdjustLoaderCode(3, path.c_str(), u"C", u"D"), uint32_t(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(table_.Slots[LoaderCodeFat32].SectorCount(), 1u);
  EXPECT_EQ(Narrow(table_.Slots[LoaderCodeFat32].OemName.GetWide()), "A");
  EXPECT_FALSE(table_.Slots[LoaderCodeMbr].HasCode());
  EXPECT_FALSE(table_.Slots[LoaderCodeFat16].HasCode());
  EXPECT_EQ(table_.SelectSlot(3), uint32_t(ERROR_INVALID_PARAMETER));
}

// The first call puts code and names into the slot, so the second shows that an empty file name
// removes the code while the new names replace X and Y.
TEST_F(LoaderCodeTableTest, EmptyFileNameKeepsTheNamesWithoutCode) {
  const std::u16string path = WriteFile("code.bin", LoaderFile(512, 1));
  ASSERT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, path.c_str(), u"X", u"Y"), 0u);
  EXPECT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, u"", u"ABC", u"LDR"), 0u);
  EXPECT_FALSE(table_.Slots[LoaderCodeFat16].HasCode());
  ASSERT_EQ(table_.SelectSlot(LoaderCodeFat16), 0u);
  // Selecting a slot without code succeeds and still hands out its names.
  EXPECT_EQ(table_.SelectedSectors, 0u);
  EXPECT_EQ(table_.SelectedCode, nullptr);
  EXPECT_STREQ(table_.SelectedOemName, "ABC");
  EXPECT_EQ(Narrow(table_.SelectedPrgName), "LDR");
}

// Both names are passed in but must be dropped, while the code is loaded as for the other slots.
TEST_F(LoaderCodeTableTest, MbrSlotTakesNoNames) {
  const std::u16string path = WriteFile("mbr.bin", LoaderFile(1536, 3));
  ASSERT_EQ(table_.AdjustLoaderCode(LoaderCodeMbr, path.c_str(), u"OEM", u"PRG"), 0u);
  EXPECT_EQ(table_.Slots[LoaderCodeMbr].SectorCount(), 3u);
  EXPECT_TRUE(table_.Slots[LoaderCodeMbr].OemName.IsEmpty());
  EXPECT_TRUE(table_.Slots[LoaderCodeMbr].PrgName.IsEmpty());
}

TEST_F(LoaderCodeTableTest, MissingFileFailsWithItsErrorAndLeavesTheSlotEmpty) {
  const std::u16string path = WriteFile("code.bin", LoaderFile(512, 1));
  ASSERT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, path.c_str(), u"", u""), 0u);
  const std::u16string missing = Wide(folder_ + "/absent.bin");
  // The slot is cleared and named before the file is opened, so the failure must leave neither the
  // earlier code nor the earlier names.
  EXPECT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, missing.c_str(), u"N", u"P"),
            uint32_t(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(table_.Slots[LoaderCodeFat16].HasCode());
  EXPECT_EQ(Narrow(table_.Slots[LoaderCodeFat16].OemName.GetWide()), "N");
}

// The MBR slot of a new table is empty, and selecting it must build one whole sector: code in
// bytes 0 to 218, zeros up to 439, the disk signature in 440 to 443 and zeros to the end.
TEST_F(LoaderCodeTableTest, EmptyMbrSlotIsFilledWithTheBuiltInCodeWhenSelected) {
  ASSERT_EQ(table_.SelectSlot(LoaderCodeMbr), 0u);
  ASSERT_EQ(table_.SelectedSectors, 1u);
  const uint8_t* sector = table_.SelectedCode;
  ASSERT_NE(sector, nullptr);
  EXPECT_EQ(std::memcmp(sector, kBuiltinMbrCode, kBuiltinMbrCodeBytes), 0);
  for (uint32_t i = kBuiltinMbrCodeBytes; i < 440; ++i) ASSERT_EQ(sector[i], 0) << i;
  const uint8_t signature[4] = {0xDD, 0xCC, 0xBB, 0xAA};
  EXPECT_EQ(std::memcmp(sector + 440, signature, 4), 0);
  for (uint32_t i = 444; i < 512; ++i) ASSERT_EQ(sector[i], 0) << i;
  EXPECT_STREQ(table_.SelectedOemName, "");
}

// Each row starts with two-sector code in all three slots, so the outcomes can be told apart: a
// kept slot has 2 sectors, a built-in image 1 and an emptied slot 0.
TEST_F(LoaderCodeTableTest, BootTypesFillOrEmptyOnlyTheFatSlots) {
  const std::u16string path = WriteFile("code.bin", LoaderFile(1024, 2));
  struct Case {
    uint32_t bootType;
    bool fatSlotsReplaced;
    const uint8_t* image;
    const char* prgName;
  };
  // 6 and 255 are the ends of the range between the built-in types and 256, where the FAT slots
  // are emptied with nothing put in. 0x12345 shows that values above 256 act like 256.
  const Case cases[] = {
      {BootTypeNone, false, nullptr, ""},
      {BootTypeMsdos50, true, kBootSectorMsdos50, ""},
      {BootTypeWindrivr, true, kBootSectorWindrivr, ""},
      {BootTypeWince41, true, kBootSectorWince41, "BLDR"},
      {BootTypeWinnt40, true, kBootSectorWinnt40, "NTLDR"},
      {BootTypeWince42, true, kBootSectorWince42, "BLDR"},
      {6, true, nullptr, ""},
      {255, true, nullptr, ""},
      {BootTypeLoaderCode, false, nullptr, ""},
      {0x12345, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bootType);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      ASSERT_EQ(table_.AdjustLoaderCode(slot, path.c_str(), u"OEM", u"PRG"), 0u);
    }
    ASSERT_EQ(table_.ApplyBootType(c.bootType), 0u);
    // The MBR slot keeps its file's code whichever type is applied.
    EXPECT_EQ(table_.Slots[LoaderCodeMbr].SectorCount(), 2u);
    const LoaderCodeTable::Slot& fat16 = table_.Slots[LoaderCodeFat16];
    const LoaderCodeTable::Slot& fat32 = table_.Slots[LoaderCodeFat32];
    if (!c.fatSlotsReplaced) {
      EXPECT_EQ(fat16.SectorCount(), 2u);
      EXPECT_EQ(fat32.SectorCount(), 2u);
      EXPECT_EQ(Narrow(fat16.PrgName.GetWide()), "PRG");
      continue;
    }
    EXPECT_FALSE(fat32.HasCode());
    EXPECT_TRUE(fat32.OemName.IsEmpty());
    EXPECT_TRUE(fat32.PrgName.IsEmpty());
    // An OEM name left over from the file would win over the one inside the image when a boot
    // sector is filled.
    EXPECT_TRUE(fat16.OemName.IsEmpty());
    EXPECT_EQ(Narrow(fat16.PrgName.GetWide()), c.prgName);
    if (c.image == nullptr) {
      EXPECT_FALSE(fat16.HasCode());
    } else {
      ASSERT_EQ(fat16.SectorCount(), 1u);
      EXPECT_EQ(std::memcmp(fat16.Code.Data(), c.image, 512), 0);
    }
  }
}

TEST_F(LoaderCodeTableTest, ChangingTheSelectedSlotClearsTheSelection) {
  const std::u16string path = WriteFile("code.bin", LoaderFile(512, 1));
  ASSERT_EQ(table_.AdjustLoaderCode(LoaderCodeFat16, path.c_str(), u"OEM", u"PRG"), 0u);
  ASSERT_EQ(table_.SelectSlot(LoaderCodeFat16), 0u);
  ASSERT_NE(table_.SelectedCode, nullptr);
  // Type 7 has no image, so the call only empties the FAT slots; without the reset the selection
  // would still point to the freed code.
  ASSERT_EQ(table_.ApplyBootType(7), 0u);
  EXPECT_EQ(table_.SelectedCode, nullptr);
  EXPECT_EQ(table_.SelectedSectors, 0u);
  EXPECT_STREQ(table_.SelectedOemName, "");
}

TEST(EngineLoaderCode, ErrorsBecomeTheLastError) {
  DiskImageEngine engine;
  // Slot numbers 3 and 5 both lie beyond the last slot, 2, so the table refuses them and the
  // engine keeps the code.
  EXPECT_FALSE(engine.AdjustLoaderCode(3, u"", u"", u""));
  EXPECT_EQ(engine.GetError(), uint32_t(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(engine.SelectSlot(5));
  EXPECT_EQ(engine.GetError(), uint32_t(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(engine.ApplyBootType(BootTypeWinnt40));
  EXPECT_TRUE(engine.SelectSlot(LoaderCodeFat16));
  EXPECT_EQ(engine.LoaderCode().SelectedSectors, 1u);
}

}  // namespace
