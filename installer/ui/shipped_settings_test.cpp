// The program folder as the build leaves it: the default settings, the English library, and the
// tables the installer fills from them.
#include <gtest/gtest.h>

#include "ansi_text.h"
#include "globals.h"
#include "language.h"
#include "program_folder.h"
#include "qv/fileapi.h"
#include "testing/qstring_printer.h"

namespace {

class ShippedSettingsTest : public ::testing::Test {
 protected:
  // Sets the globals the loaders read. The folder macro holds a Linux path, so it is converted to
  // host form before a backslash path is built on it.
  void SetUp() override {
    SetAppPath(AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(QV_PROGRAM_FOLDER))));
    SettingsPath = AppPath() + QStringLiteral("\\Settings.ini");
    IniReader.SetSeparator(QStringLiteral("="));
  }
};

TEST_F(ShippedSettingsTest, NameTheEnglishLibrary) {
  EXPECT_EQ(Language.LoadLanguageStringX(101), QStringLiteral("QVN Velmar OS Installer"));
  EXPECT_EQ(Language.LoadLanguageStringX(125), QStringLiteral("OK"));
}

TEST_F(ShippedSettingsTest, BringAUsableCardList) {
  // The table is global, so entries left by an earlier test would otherwise be counted.
  CFCardPresets.Clear();
  LoadCFCardPresets();
  int loaded = 0;
  for (const CFCardPreset& card : CFCardPresets) {
    // Slots without a name are unused and must not fail the range checks below.
    if (card.Name.isEmpty()) continue;
    ++loaded;
    EXPECT_GT(card.SizeMB, 0) << card.Name.toStdString();
    EXPECT_GE(card.TracksPerCylinder, 1) << card.Name.toStdString();
    // 16 heads and 63 sectors are the limits of classic cylinder/head/sector addressing.
    EXPECT_LE(card.TracksPerCylinder, 16) << card.Name.toStdString();
    EXPECT_GE(card.SectorsPerTrack, 1) << card.Name.toStdString();
    EXPECT_LE(card.SectorsPerTrack, 63) << card.Name.toStdString();
    EXPECT_EQ(card.BytesPerSector, 512) << card.Name.toStdString();
  }
  // An exact count: adding or removing a card in the shipped settings means changing this number
  // too.
  EXPECT_EQ(loaded, 13);
  QString firstCompany;
  EXPECT_EQ(IniReader.ReadKey(SettingsPath, QStringLiteral("CFMANUFACTURER"),
                              QStringLiteral("COMPANY1"), firstCompany),
            0);
  EXPECT_FALSE(clsIniReader::ParseCommaSeparatedValues(2, firstCompany).isEmpty());
}

TEST_F(ShippedSettingsTest, ListTheFourWindowsCeSystems) {
  OSTypeTable.Clear();
  InitOSTable();
  EXPECT_EQ(OSTypeTable[4].Name, QStringLiteral("Microsoft Windows CE 6.0"));
  // The empty name after index 4 shows that the list ends there, so a fifth system would fail the
  // test.
  EXPECT_TRUE(OSTypeTable[5].Name.isEmpty());
}

}  // namespace
