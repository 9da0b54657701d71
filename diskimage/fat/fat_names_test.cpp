/*
 * Checks FAT names and time stamps against expected entry bytes. The volume tests format an 8 MiB
 * test disk, add entries to its root and read the results back by lookup or from the raw entries
 * of the loaded directory. Short names depend on what the directory already holds, so within a
 * test the order of the added files matters. The last two tests need no disk and call the rule
 * functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "core/little_endian.h"
#include "fat/fat_names.h"
#include "fat/fat_volume.h"
#include "fat/testing/fat_test_disk.h"
#include "qv/winerror.h"

using namespace fattest;

namespace {

// Keeps the blank padding and the bytes above 0x7F, so a comparison covers the full 11 bytes.
std::string Short(const VolumeEntryInfo& info) {
  return std::string(reinterpret_cast<const char*>(info.ShortName), 11);
}

class FatNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT ends the setup at the first failure, since mounting, formatting and loading the root
    // build on one another.
    ASSERT_TRUE(disk.Ok());
    ASSERT_TRUE(disk.Volume().Mount(0));
    ASSERT_TRUE(disk.Volume().Format(u"NAMES", 0, false));
    ASSERT_TRUE(volume().ChangeDir(u"\\", false));
  }
  FatVolume& volume() { return disk.Volume(); }
  uint32_t error() { return disk.Engine().GetError(); }
  // Adds an empty file of that name and returns its entry.
  VolumeEntryInfo AddFile(const char16_t* name) {
    VolumeEntryInfo info = FileRecord(0);
    EmptyHostFile none;
    // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(none.Ok());
    EXPECT_TRUE(volume().WriteFileFromHandle(none.Handle(), info, name, false)) << error();
    VolumeEntryInfo found;
    EXPECT_TRUE(volume().GetEntryInfo(name, found));
    return found;
  }
  FatTestDisk disk{8 << 20};
};

TEST_F(FatNamesTest, ShortNamesAndLongNames) {
  struct Case {
    const char16_t* name;
    const char* shortName;
    bool longName;
  };
  // The order counts: the second long name gets ~2 because the first has taken LONGFI~1. In
  // x.tar.gz the first dot is dropped, leaving the base XTAR, and readme.txt changes in case
  // alone, so it gets no tail.
  const Case cases[] = {
      {u"readme.txt", "README  TXT", true},
      {u"NOTES.TXT", "NOTES   TXT", false},
      {u"Long File Name.text", "LONGFI~1TEX", true},
      {u"Long File Names.text", "LONGFI~2TEX", true},
      {u"a+b.c", "A_B~1   C  ", true},
      {u"x.tar.gz", "XTAR~1  GZ ", true},
      {u"NOEXT", "NOEXT      ", false},
      {u"\u00e9t\u00e9.txt", "\x90T\x90     TXT", true},
  };
  for (const Case& c : cases) {
    VolumeEntryInfo info = AddFile(c.name);
    EXPECT_EQ(Short(info), std::string(c.shortName)) << std::string(c.shortName);
    EXPECT_EQ(std::u16string(info.Name), std::u16string(c.name));
  }
}

TEST_F(FatNamesTest, NameEqualToAnotherFilesShortNameGetsItsOwn) {
  // The first file's short name is LONGFI~1.TEX; the second file is named exactly that.
  const VolumeEntryInfo first = AddFile(u"Long File Name.text");
  ASSERT_EQ(Short(first), "LONGFI~1TEX");
  // As a plain 8.3 name this would need no tail, yet ShortNameInUse finds the clash, so it becomes
  // LONGFI~2.TEX and keeps its own spelling as a long name.
  const VolumeEntryInfo second = AddFile(u"LONGFI~1.TEX");
  EXPECT_NE(Short(second), Short(first));
  EXPECT_EQ(std::u16string(second.Name), u"LONGFI~1.TEX");
  // fsck.fat reads the disk, so changes held in memory must be written first.
  ASSERT_TRUE(volume().Flush());
  if (!HaveTool("fsck.fat")) GTEST_SKIP() << "fsck.fat missing";
  const ToolResult fsck = disk.Fsck();
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

TEST_F(FatNamesTest, LabelGetsNoTail) {
  VolumeEntryInfo info;
  std::memset(&info, 0, sizeof(info));
  // With makeTail false the plus sign still turns into an underscore and the original spelling is
  // kept, but no number is added.
  ASSERT_TRUE(volume().NameToEntry(u"a+b.c", info, false));
  EXPECT_EQ(Short(info), "A_B     C  ");
  EXPECT_EQ(std::u16string(info.Name), u"a+b.c");
}

TEST_F(FatNamesTest, InvalidNamesAreRefused) {
  // 256 units is one more than a name may have; the 255-unit name below must pass.
  const std::u16string tooLong(256, u'a');
  const char16_t* names[] = {u"", u".hidden", u"trailing.", u" lead", u"trail ", u"what?", u"a*b",
                             u"a|b", u"a\x01", tooLong.c_str()};
  for (const char16_t* name : names) {
    VolumeEntryInfo info;
    EXPECT_FALSE(volume().NameToEntry(name, info, true)) << std::u16string(name).size();
    EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  }
  const std::u16string longest(255, u'a');
  VolumeEntryInfo info;
  EXPECT_TRUE(volume().NameToEntry(longest.c_str(), info, true));
}

TEST_F(FatNamesTest, WithoutLongNamesLossyNamesAreRefused) {
  volume().useLongNames_ = false;
  VolumeEntryInfo info;
  // Dropped spaces and cut letters could not be recovered without a long name, so the call fails;
  // readme.txt loses its case alone and passes with an empty Name.
  EXPECT_FALSE(volume().NameToEntry(u"Long File Name.text", info, true));
  EXPECT_EQ(error(), static_cast<uint32_t>(ERROR_INVALID_NAME));
  ASSERT_TRUE(volume().NameToEntry(u"readme.txt", info, true));
  EXPECT_EQ(Short(info), "README  TXT");
  EXPECT_EQ(info.Name[0], 0);
}

TEST_F(FatNamesTest, LongNameEntryCounts) {
  uint32_t firstIndex = 0, count = 0;
  VolumeEntryInfo found;
  AddFile(u"abcdefghijklm");   // 13 characters: one long-name entry, no terminator
  AddFile(u"abcdefghijklmn");  // 14 characters: two
  ASSERT_TRUE(volume().FindEntry(u"abcdefghijklm", nullptr, &firstIndex, &count, &found));
  // The count covers the long-name entries plus the short one.
  EXPECT_EQ(count, 2u);
  const uint8_t* l = volume().DirEntry(firstIndex);
  // 0x40 marks the entry that holds the end of the name, and the low bits are its number; this
  // entry is stored first.
  EXPECT_EQ(l[0], 0x41);
  EXPECT_EQ(Le16(l + 30), u'm');
  ASSERT_TRUE(volume().FindEntry(u"abcdefghijklmn", nullptr, &firstIndex, &count, &found));
  EXPECT_EQ(count, 3u);
  const uint8_t* far = volume().DirEntry(firstIndex);
  EXPECT_EQ(far[0], 0x42);
  EXPECT_EQ(Le16(far + 1), u'n');
  EXPECT_EQ(Le16(far + 3), 0u);
  // Offsets of the remaining name units; the gaps at 11 to 13 and at 26 are the attribute, type,
  // checksum and cluster fields.
  const uint8_t offsets[] = {5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (uint8_t o : offsets) EXPECT_EQ(Le16(far + o), 0xFFFFu);
  // The short entry behind them and its checksum, as mtools writes them for this name.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(volume().DirEntry(firstIndex + 2)), 11), "ABCDEF~2   ");
  EXPECT_EQ(far[13], 0xEA);
  EXPECT_EQ(volume().DirEntry(firstIndex + 1)[13], 0xEA);
}

TEST_F(FatNamesTest, FirstByteE5IsStoredAs05) {
  // U+03A3 is 0xE4 and U+03C3 is 0xE5 in code page 437; upper case maps the latter to the former,
  // so take a character that stays 0xE5: none exists in upper case, so write the entry directly.
  VolumeEntryInfo info = FileRecord(0);
  // The literal is split because A, B and C are hex digits and would be read as part of the
  // escape.
  std::memcpy(info.ShortName, "\xE5" "ABC    TXT", 11);
  info.ShortName[0] = 0x05;
  ASSERT_TRUE(volume().AddEntry(0, nullptr, nullptr, info));
  uint32_t position = 0;
  VolumeEntryInfo found;
  bool seen = false;
  while (volume().NextEntry(position, nullptr, nullptr, nullptr, &found, 0)) {
    if (std::memcmp(found.ShortName + 1, "ABC", 3) == 0) {
      seen = true;
      EXPECT_EQ(found.ShortName[0], 0xE5);
    }
  }
  EXPECT_TRUE(seen);
}

TEST_F(FatNamesTest, TenMillisecondByteKeepsTheFraction) {
  VolumeEntryInfo info = AddFile(u"TIME.DAT");
  uint32_t firstIndex = 0, count = 0;
  ASSERT_TRUE(volume().FindEntry(u"TIME.DAT", nullptr, &firstIndex, &count, nullptr));
  const uint8_t* e = volume().DirEntry(firstIndex + count - 1);
  EXPECT_EQ(e[13], 123);  // 31.23 s is 1.23 s into its 2-second step
  // Creation keeps 10:20:31.23, the write time drops to the even second 10:20:30 and the access
  // stamp holds the date alone.
  EXPECT_EQ(FileTimeTicks(info.CreationTime), 132682260312300000ull);
  EXPECT_EQ(FileTimeTicks(info.LastWriteTime), 132682260300000000ull);
  EXPECT_EQ(FileTimeTicks(info.LastAccessTime), 132681888000000000ull);
}

TEST(FatNameRulesTest, DosTimeRoundTripAndLimits) {
  uint16_t date = 0, time = 0;
  uint64_t ticks = 0;
  ASSERT_TRUE(DosToTicks(0x0021, 0, ticks));  // 1980-01-01 00:00:00
  EXPECT_TRUE(TicksToDos(ticks, date, time));
  EXPECT_EQ(date, 0x0021);
  EXPECT_EQ(time, 0);
  // One tick earlier is still 1979.
  EXPECT_FALSE(TicksToDos(ticks - 1, date, time));
  EXPECT_FALSE(DosToTicks(0, 0, ticks));          // month 0
  EXPECT_FALSE(DosToTicks(0x005E, 0, ticks));     // 1980-02-30
  EXPECT_FALSE(DosToTicks(0x0021, 0xC000, ticks));  // hour 24
  EXPECT_TRUE(DosToTicks(0xFF9F, 0xBF7D, ticks));   // 2107-12-31 23:59:58
}

TEST(FatNameRulesTest, ChecksumAndUpperCase) {
  // Short names and the checksums that mcopy stored in their long-name entries.
  const std::pair<const char*, uint8_t> sums[] = {
      {"LONGFI~1TEX", 0xCF}, {"ABCDEF~1   ", 0xCA}, {"README~1BAK", 0x52},
      {"XY~1       ", 0x62}, {"ABCDEF~2   ", 0xEA}, {"\x8ERGER\x9A~1DOC", 0x9D}};
  for (const auto& [name, sum] : sums) {
    EXPECT_EQ(ShortNameChecksum(reinterpret_cast<const uint8_t*>(name)), sum) << name;
  }
  EXPECT_EQ(FatUpperCase(u'a'), u'A');
  EXPECT_EQ(FatUpperCase(u'\u00e9'), u'\u00c9');
  // The division sign lies among the small letters but has no capital.
  EXPECT_EQ(FatUpperCase(u'\u00f7'), u'\u00f7');
  EXPECT_EQ(FatUpperCase(u'\u0431'), u'\u0411');
}

}  // namespace
