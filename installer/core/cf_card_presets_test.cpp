/*
 * Checks how LoadCFCardPresets fills the CFCardPresets table from a Settings.ini that the tests
 * write themselves. Key CFCARDn of the list section names another section, whose values land in
 * row n, counted from 1. The table outlives a single test, so the fixture empties it first; Card
 * builds the text of one section, and LoadedNames reads the table back as a list to compare.
 */
#include <gtest/gtest.h>

#include "testing/settings_folder.h"

namespace {

class CFCardPresetsTest : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    CFCardPresets.Clear();
  }
  // The manufacturer carries a comma and more text on purpose: "AMFR, ignored" has to load as
  // "AMFR".
  static QByteArray Card(const char* section, const char* size = "128", const char* extra = "") {
    return QByteArray("[") + section + "]\r\nCFMANUFACTURER=" + section +
           "MFR, ignored\r\nCFNAME=" + section + " card\r\nCFPRODUCTID=P-" + section +
           "\r\nCFSIZEMB=" + size + "\r\nCFTRACKSPERCYLINDER=8\r\nCFSECTORSPERTRACK=32\r\n" +
           "CFBYTESPERSECTOR=512\r\n" + extra;
  }
  // Unused rows at the end have empty names and are cut off. An empty row before a filled one
  // stays, so {"", "B card"} shows that B kept row 2.
  QStringList LoadedNames() const {
    QStringList names;
    for (const CFCardPreset& row : CFCardPresets) names << row.Name;
    while (!names.isEmpty() && names.last().isEmpty()) names.removeLast();
    return names;
  }
};

TEST_F(CFCardPresetsTest, LoadsEveryFieldOfACard) {
  WriteFile(QStringLiteral("Settings.ini"),
            "[CFCARDGEOMETRIE]\r\nCFCARD1=A\r\n" + Card("A", "255.5"));
  LoadCFCardPresets();
  const CFCardPreset& row = CFCardPresets[1];
  EXPECT_EQ(row.Manufacturer, QStringLiteral("AMFR"));
  EXPECT_EQ(row.Name, QStringLiteral("A card"));
  EXPECT_EQ(row.ProductID, QStringLiteral("P-A"));
  // 255.5 is rounded, not cut to 255.
  EXPECT_EQ(row.SizeMB, 256);
  EXPECT_EQ(row.TracksPerCylinder, 8);
  EXPECT_EQ(row.SectorsPerTrack, 32);
  EXPECT_EQ(row.BytesPerSector, 512);
}

TEST_F(CFCardPresetsTest, StoppingRules) {
  struct Case {
    const char* name;
    QByteArray content;
    QStringList names;
  };
  // The row at which loading stops keeps its name, because the texts are read before the size: B
  // is listed without a size, but C after it is not.
  const Case cases[] = {
      {"stops at the first missing number",
       "[CFCARDGEOMETRIE]\r\nCFCARD1=A\r\nCFCARD2=B\r\nCFCARD4=D\r\n" + Card("A") + Card("B") +
           Card("D"),
       {"A card", "B card"}},
      {"an empty entry leaves its row empty",
       "[CFCARDGEOMETRIE]\r\nCFCARD1=\t\r\nCFCARD2=B\r\n" + Card("B"), {"", "B card"}},
      {"a missing size stops everything",
       "[CFCARDGEOMETRIE]\r\nCFCARD1=A\r\nCFCARD2=B\r\nCFCARD3=C\r\n" + Card("A") +
           "[B]\r\nCFNAME=B card\r\nCFTRACKSPERCYLINDER=8\r\n" + Card("C"),
       {"A card", "B card"}},
      {"a size that is no number stops everything",
       "[CFCARDGEOMETRIE]\r\nCFCARD1=A\r\nCFCARD2=B\r\n" + Card("A", "big") + Card("B"), {"A card"}},
      {"no card list", "[OPTIONS]\r\nX=1\r\n", {}},
      {"no settings file", "", {}},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table of cases, so rows of the case before would otherwise
    // remain.
    CFCardPresets.Clear();
    // Empty content stands for an absent file; the one written by the case before must go.
    if (c.content.isEmpty())
      QFile::remove(LinuxPath(QStringLiteral("Settings.ini")));
    else
      WriteFile(QStringLiteral("Settings.ini"), c.content);
    LoadCFCardPresets();
    EXPECT_EQ(LoadedNames(), c.names) << c.name;
  }
}

TEST_F(CFCardPresetsTest, ACardWithoutSizeKeepsItsTextsAndZeroNumbers) {
  WriteFile(QStringLiteral("Settings.ini"),
            "[CFCARDGEOMETRIE]\r\nCFCARD1=B\r\n[B]\r\nCFMANUFACTURER=M\r\nCFNAME=N\r\n"
            "CFPRODUCTID=P\r\nCFTRACKSPERCYLINDER=8\r\n");
  LoadCFCardPresets();
  const CFCardPreset& row = CFCardPresets[1];
  EXPECT_EQ(row.Manufacturer, QStringLiteral("M"));
  EXPECT_EQ(row.Name, QStringLiteral("N"));
  EXPECT_EQ(row.ProductID, QStringLiteral("P"));
  EXPECT_EQ(row.SizeMB, 0);
  // The file does give 8 tracks, but the missing size ends the reading before that key.
  EXPECT_EQ(row.TracksPerCylinder, 0);
}

TEST_F(CFCardPresetsTest, MissingTextKeysGiveEmptyTexts) {
  WriteFile(QStringLiteral("Settings.ini"),
            "[CFCARDGEOMETRIE]\r\nCFCARD1=B\r\n[B]\r\nCFSIZEMB=64\r\nCFTRACKSPERCYLINDER=4\r\n"
            "CFSECTORSPERTRACK=32\r\nCFBYTESPERSECTOR=512\r\n");
  LoadCFCardPresets();
  EXPECT_TRUE(CFCardPresets[1].Manufacturer.isEmpty());
  EXPECT_TRUE(CFCardPresets[1].Name.isEmpty());
  EXPECT_EQ(CFCardPresets[1].SizeMB, 64);
}

TEST_F(CFCardPresetsTest, OneHundredAndOneEntriesLoadOneHundredRows) {
  QByteArray content = "[CFCARDGEOMETRIE]\r\n";
  for (int i = 1; i <= 101; ++i)
    content += "CFCARD" + QByteArray::number(i) + "=C" + QByteArray::number(i) + "\r\n";
  for (int i = 1; i <= 101; ++i) content += Card(("C" + QByteArray::number(i)).constData());
  WriteFile(QStringLiteral("Settings.ini"), content);
  LoadCFCardPresets();
  const QStringList names = LoadedNames();
  // An assertion that ends the test, since the loop below indexes names up to 99.
  ASSERT_EQ(names.size(), 100);
  for (int i = 1; i <= 100; ++i)
    EXPECT_EQ(names[i - 1], QStringLiteral("C%1 card").arg(i));
}

}  // namespace
