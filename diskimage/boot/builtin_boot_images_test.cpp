/*
 * Checks the built-in images at the offsets that the boot sector filling depends on: jump, OEM
 * name, parameter block, start of code and end signature. The master boot code has no such layout,
 * so only its first byte and its used length are tested.
 */
#include "boot/builtin_boot_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(BuiltinBootImages, BootSectorsHaveTheFixedLayout) {
  struct Case {
    uint32_t bootType;
    const char* oemName;
    const char16_t* prgName;
  };
  const Case cases[] = {
      {1, "MSDOS5.0", u""}, {2, "WINDRIVR", u""}, {3, "WINCE4.1", u"BLDR"},
      {4, "WINNT4.0", u"NTLDR"}, {5, "WINCE4.2", u"BLDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oemName);
    const BuiltinBootSector builtin = GetBuiltinBootSector(c.bootType);
    ASSERT_NE(builtin.Image, nullptr);
    const uint8_t* s = builtin.Image;
    EXPECT_EQ(s[0], 0xEB);
    EXPECT_EQ(s[1], 0x3C);
    EXPECT_EQ(s[2], 0x90);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 3), 8), c.oemName);
    // FillBootCode copies nothing from bytes 11 to 61, so the images leave these 51 bytes zero.
    for (int i = 11; i < 62; ++i) ASSERT_EQ(s[i], 0) << "parameter block byte " << i;
    EXPECT_NE(s[62], 0) << "code starts at 62";
    EXPECT_EQ(s[510], 0x55);
    EXPECT_EQ(s[511], 0xAA);
    EXPECT_EQ(std::u16string(builtin.PrgName), std::u16string(c.prgName));
  }
  EXPECT_EQ(GetBuiltinBootSector(0).Image, nullptr);
  EXPECT_EQ(GetBuiltinBootSector(6).Image, nullptr);
}

TEST(BuiltinBootImages, MbrCodeFitsBeforeTheDiskSignature) {
  // The code ends with its data; the last bytes of the 219 may be padding, the first may not.
  EXPECT_NE(kBuiltinMbrCode[0], 0);
  // Walks back over trailing zeros, so used ends just after the last nonzero byte and an almost
  // empty array fails.
  size_t used = kBuiltinMbrCodeBytes;
  while (used > 0 && kBuiltinMbrCode[used - 1] == 0) --used;
  EXPECT_GT(used, 100u);
}

}  // namespace
