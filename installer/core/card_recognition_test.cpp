/*
 * Fills the global preset table and a temporary settings file by hand, then checks which preset a
 * drive record takes over. Each test sets presets and options first and matches afterwards, since
 * the matchers read both at the time of the call.
 */
#include "card_recognition.h"

#include <gtest/gtest.h>

#include "cf_card_presets.h"
#include "globals.h"
#include "testing/settings_folder.h"

namespace {

class CardRecognitionTest : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    // The table is global, so it is emptied before and after each test to keep presets from
    // leaking into another one.
    CFCardPresets.Clear();
  }
  void TearDown() override {
    CFCardPresets.Clear();
    SettingsFolderTest::TearDown();
  }
  static void Preset(int slot, const char* manufacturer, const char* name, const char* product,
                     int32_t sizeMB, int32_t heads) {
    CFCardPresets[slot] = {QString::fromLatin1(manufacturer), QString::fromLatin1(name),
                           QString::fromLatin1(product), sizeMB, 32, heads, 512};
  }
  // The geometry 255/63 occurs in no preset here, so a record that took one over is easily told
  // from an untouched one.
  static DriveRecord Card(const char* vendor, const char* product, int64_t size) {
    DriveRecord record;
    record.VendorID = QString::fromLatin1(vendor);
    record.ProductID = QString::fromLatin1(product);
    record.DiskSize = size;
    record.TracksPerCylinder = 255;
    record.SectorsPerTrack = 63;
    record.BytesPerSector = 512;
    return record;
  }
  // Writes the file anew, so options from an earlier call in the same test are gone.
  void Options(const QByteArray& lines) { WriteFile(QStringLiteral("Settings.ini"), "[OPTIONS]\r\n" + lines + "\r\n"); }
};

constexpr int64_t kMB = 1048576;

TEST_F(CardRecognitionTest, ProductMatchTakesThePresetIgnoringCase) {
  Preset(1, "SanDisk", "CF64MB", "SDCFB-64", 61, 8);
  Preset(2, "Other", "CF64MB", "X-64", 61, 4);
  Options("USEDATABASE=1");
  // Both texts differ from the preset in case only.
  DriveRecord card = Card("SANDISK", "sdcfb-64", 64 * kMB);
  EXPECT_EQ(MatchCFCardPreset(card), 0);
  EXPECT_EQ(card.AutoDetectGeometryMethod, 1);
  EXPECT_EQ(card.TracksPerCylinder, 8);
  EXPECT_EQ(card.SectorsPerTrack, 32);
  EXPECT_EQ(card.CFSizeMB, 61);
  EXPECT_EQ(card.Description, "CF64MB");
}

TEST_F(CardRecognitionTest, SizeMatchTakesTheFirstFittingPresetOfTheManufacturer) {
  // 60 MB fits both 489 and 61 MB; the earlier slot wins although the later one is closer. Slot 3
  // names a manufacturer and is passed over until the options ask for it.
  Preset(1, "", "CF512MB", "", 489, 16);
  Preset(2, "", "CF64MB", "", 61, 8);  // smaller, but listed later
  Preset(3, "Brand", "Brand64", "", 61, 4);
  Preset(4, "", "CF32MB", "", 30, 2);
  Options("");
  DriveRecord card = Card("V", "P", 60 * kMB);
  EXPECT_EQ(MatchCFCardPreset(card), 0);
  EXPECT_EQ(card.AutoDetectGeometryMethod, 2);
  EXPECT_EQ(card.Description, "CF512MB");
  Options("CFMANUFACTURER=Brand");
  // A fresh record, so that the values seen below cannot come from the first match.
  card = Card("V", "P", 60 * kMB);
  EXPECT_EQ(MatchCFCardPreset(card), 0);
  EXPECT_EQ(card.Description, "Brand64");
  EXPECT_EQ(card.TracksPerCylinder, 4);
}

TEST_F(CardRecognitionTest, NoFittingPresetLeavesTheGeometry) {
  Preset(1, "", "CF32MB", "", 30, 2);
  Options("");
  // 64 MB is more than the preset's 30 MB, so nothing is copied.
  DriveRecord card = Card("V", "P", 64 * kMB);
  EXPECT_EQ(MatchCFCardPreset(card), 1);
  EXPECT_EQ(card.AutoDetectGeometryMethod, 0);
  EXPECT_EQ(card.TracksPerCylinder, 255);
  EXPECT_EQ(card.Description, "");
}

TEST_F(CardRecognitionTest, SeveralProductMatchesLeaveTheLastOnesValuesWhenNoSizeFits) {
  Preset(1, "SanDisk", "First", "SDCFB", 8, 2);
  Preset(5, "SanDisk", "Last", "SDCFB", 16, 4);
  Options("USEDATABASE=1");
  DriveRecord card = Card("SanDisk", "SDCFB", 64 * kMB);
  EXPECT_EQ(MatchPresetByProduct(card), 1);
  card = Card("SanDisk", "SDCFB", 64 * kMB);
  // Two product matches send the search on to the size, where 64 MB exceeds both 8 and 16 MB. The
  // result is 1, yet the record keeps what the product search wrote last.
  EXPECT_EQ(MatchCFCardPreset(card), 1);
  EXPECT_EQ(card.Description, "Last");
  EXPECT_EQ(card.AutoDetectGeometryMethod, 1);
  EXPECT_EQ(card.TracksPerCylinder, 4);
}

TEST_F(CardRecognitionTest, EmptyTextsMatchNamedPresetsOnlyNotEmptySlots) {
  Preset(1, "", "CF128MB", "", 122, 8);
  DriveRecord card = Card("", "", 100 * kMB);
  EXPECT_EQ(MatchPresetByProduct(card), 0);  // the one named preset with empty texts
  EXPECT_EQ(card.Description, "CF128MB");
  // An empty slot would equal the card's empty texts; only the check for a name keeps it out.
  CFCardPresets[1] = CFCardPreset{};
  card = Card("", "", 100 * kMB);
  EXPECT_EQ(MatchPresetByProduct(card), 2);
  EXPECT_EQ(card.TracksPerCylinder, 255);  // no empty slot's zeros taken over
}

TEST_F(CardRecognitionTest, SettingsValuesDecideTheWay) {
  Preset(1, "SanDisk", "ByProduct", "SDCFB-64", 61, 8);
  // Has no manufacturer and room for 64 MB, so a size match can only end here, while a product
  // match can only end in slot 1.
  Preset(2, "", "BySize", "", 100, 4);
  const struct {
    const char* options;
    int32_t result;
    const char* description;
  } cases[] = {{"USEDATABASE=0", 0, ""},         {"USEDATABASE=0.4", 0, ""},
               {"USEDATABASE=1", 0, "ByProduct"}, {"USEDATABASE=2", 0, "ByProduct"},
               {"USEDATABASE=", 0, "BySize"},     {"", 0, "BySize"},
               {"USEDATABASE=yes", 1, ""}};
  for (const auto& c : cases) {
    Options(c.options);
    DriveRecord card = Card("SanDisk", "SDCFB-64", 64 * kMB);
    EXPECT_EQ(MatchCFCardPreset(card), c.result) << c.options;
    EXPECT_EQ(card.Description, c.description) << c.options;
  }
}

}  // namespace
