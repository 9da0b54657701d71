#include "filelist/attribute_modifiers.h"

#include <gtest/gtest.h>

namespace {

TEST(AttributeModifiers, AppliedCharacterByCharacter) {
  const struct {
    uint32_t attributes;
    const char16_t* modifiers;
    uint32_t expected;
  } cases[] = {
      {0x20, nullptr, 0x20},
      {0x20, u"", 0x20},
      {0x02, u"+a -h +r +s", 0x25},
      {0x27, u"-rhs", 0x20},
      {0x20, u"+r-a", 0x01},
      {0x00, u"+AHRS", 0x27},        // either case
      {0x00, u"ahrs", 0x00},         // no mode yet: nothing happens
      {0x00, u"+rxyzh", 0x03},       // other letters are ignored and keep the mode
      {0x00, u"+r h", 0x01},         // a space ends the mode
      {0x00, u"+r,s", 0x01},         // so does any other character
      {0x00, u"+r1s", 0x01},
      {0x27, u"-r+h-a", 0x06},
      {0x80 | 0x01, u"-r", 0x80},    // bits other than the four stay as they are
      {0x1000, u"+a", 0x1020},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyAttributeModifiers(c.attributes, c.modifiers), c.expected)
        << (c.modifiers ? std::u16string(c.modifiers).size() : 0) << " chars, from " << c.attributes;
  }
}

}  // namespace
