/*
 * Checks both fill functions on sectors pre-filled with 0xEE, so a byte that still reads 0xEE was
 * not written. Each case builds its own table, prepares a slot, selects it and only then fills,
 * because the functions see nothing but the selection.
 */
#include "boot/boot_sector_fill.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "boot/builtin_boot_images.h"

namespace {

std::string OemOf(const std::vector<uint8_t>& sector) {
  // The explicit length keeps the zero padding, which would otherwise end the string early.
  return std::string(reinterpret_cast<const char*>(sector.data() + 3), 8);
}

TEST(BootSectorFill, OemNameComesFromTheSlotTheCodeOrTheDefault) {
  struct Case {
    const char* name;
    uint32_t bootType;         // fills slot 1 with a built-in image, or leaves it empty
    const char16_t* oemName;   // set afterwards, keeping the code
    std::string expected;
  };
  const Case cases[] = {
      {"empty slot", 0, u"", std::string("QVN_____")},
      {"code's own name", 4, u"", std::string("WINNT4.0")},
      {"slot name padded with zeros", 0, u"ABC", std::string("ABC\0\0\0\0\0", 8)},
      {"slot name wins over the code's, cut at 8", 3, u"LONGOEMNAME", std::string("LONGOEMN")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderCodeTable table;
    // Type 0 would return before touching the slots, so cases without code pass 7, which has no
    // built-in image and leaves both FAT slots empty.
    ASSERT_EQ(table.ApplyBootType(c.bootType == 0 ? 7 : c.bootType), 0u);
    ASSERT_TRUE(table.Slots[LoaderCodeFat16].OemName.AssignWide(c.oemName));
    // Selecting has to follow AssignWide, because the selection keeps pointers taken from the slot
    // at this moment.
    ASSERT_EQ(table.SelectSlot(LoaderCodeFat16), 0u);
    std::vector<uint8_t> sector(512, 0xEE);
    FillOemName(table, sector.data());
    EXPECT_EQ(OemOf(sector), c.expected);
    EXPECT_EQ(sector[2], 0xEE);
    EXPECT_EQ(sector[11], 0xEE);
  }
}

TEST(BootSectorFill, CodeOnlyWhenBootableWithCode) {
  struct Case {
    bool fat32;
    bool bootable;
    bool withCode;
    uint8_t jump1;
    bool expectCode;
  };
  // The FAT32 row with code expects 0x3C because the jump is copied from the image together with
  // the code; 0x58 appears only when the plain jump is written.
  const Case cases[] = {
      {false, true, true, 0x3C, true},   {false, false, true, 0x3C, false},
      {false, true, false, 0x3C, false}, {true, true, true, 0x3C, true},
      {true, false, true, 0x58, false},  {true, true, false, 0x58, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fat32 << c.bootable << c.withCode);
    LoaderCodeTable table;
    const uint32_t slot = c.fat32 ? LoaderCodeFat32 : LoaderCodeFat16;
    if (c.withCode) {
      ASSERT_TRUE(table.Slots[slot].Code.Reserve(512, false));
      // The same image goes into either slot, since the table does not check code against the FAT
      // type.
      std::memcpy(table.Slots[slot].Code.Data(), kBootSectorWince42, 512);
      table.Slots[slot].Bytes = 512;
    }
    ASSERT_EQ(table.SelectSlot(slot), 0u);
    std::vector<uint8_t> sector(512, 0xEE);
    FillBootCode(table, c.fat32, c.bootable, sector.data());
    const uint32_t from = c.fat32 ? 90 : 62;
    EXPECT_EQ(sector[0], 0xEB);
    EXPECT_EQ(sector[1], c.jump1);
    EXPECT_EQ(sector[2], 0x90);
    EXPECT_EQ(sector[3], 0xEE) << "the OEM name is not ours to write here";
    EXPECT_EQ(sector[from - 1], 0xEE) << "the parameter block stays";
    for (uint32_t i = from; i < 510; ++i) {
      ASSERT_EQ(sector[i], c.expectCode ? kBootSectorWince42[i] : 0) << i;
    }
    EXPECT_EQ(sector[510], 0xEE);
  }
}

}  // namespace
