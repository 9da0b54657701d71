/*
 * Checks the operating system table that InitOSTable fills from the settings file, and the
 * look-ups that read a row by its name. A test writes an [OPTIONS] section, loads the table
 * through LoadWithOptions and compares rows or look-up results with literal values. The table is a
 * global that outlives a test, and a load does not remove an old fifth row. The fixture therefore
 * clears it before each test, and a test that loads more than once must reckon with what the load
 * before left behind.
 */
#include <gtest/gtest.h>

#include "testing/settings_folder.h"

namespace {

class OSTypeTableTest : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    // Without this, a fifth row left by an earlier test in the same process would break the check
    // that the rows after the fourth are empty.
    OSTypeTable.Clear();
  }
  void LoadWithOptions(const QByteArray& options) {
    // The file is truncated on each write, so a second load sees only its own options. Empty
    // options leave the section header with no key under it.
    WriteFile(QStringLiteral("Settings.ini"), "[OPTIONS]\r\n" + options);
    InitOSTable();
  }
};

// File names are counted from 1, so slot 0 is never read: a FileCount of 3 takes slots 1, 2 and 3.
QStringList FilesOf(const OSTypeRecord& row) {
  QStringList files;
  for (int i = 1; i <= row.FileCount; ++i) files << row.FileNames[i];
  return files;
}

TEST_F(OSTypeTableTest, WritesTheFourWindowsCeRowsExactly) {
  LoadWithOptions("");
  const QStringList ceFiles = {"NK.BIN", "BLDR", "LOGOXRES.BMP", "LOGOQVGA.BMP"};
  struct Row {
    const char* name;
    // In these rows 1 goes with a digit as the boot sector name, and 0 with the name of a .SEC
    // file.
    int32_t source;
    const char* bootSector;
    VbBoolean compression;
    int32_t minPartitions;
    VbBoolean hidden;
    VbBoolean mkeyCod;
    int32_t minFirstMB;
  };
  const Row rows[] = {
      {"Microsoft Windows CE 4.1", 1, "3", VbFalse, 1, VbFalse, VbTrue, 0},
      {"Microsoft Windows CE 4.2", 1, "5", VbFalse, 1, VbFalse, VbTrue, 0},
      {"Microsoft Windows CE 5.0", 0, "WINCE50.SEC", VbTrue, 2, VbTrue, VbFalse, 17},
      {"Microsoft Windows CE 6.0", 0, "WINCE50.SEC", VbTrue, 2, VbTrue, VbFalse, 17},
  };
  for (int i = 1; i <= 4; ++i) {
    // The expected rows count from 0 and the table from 1: i = 3 compares the CE 5.0 row with
    // rows[2].
    const Row& want = rows[i - 1];
    const OSTypeRecord& row = OSTypeTable[i];
    EXPECT_EQ(row.Name, QString::fromLatin1(want.name));
    EXPECT_EQ(row.FileCount, 4);
    EXPECT_EQ(FilesOf(row), ceFiles);
    EXPECT_EQ(row.BootSectorSource, want.source) << i;
    EXPECT_EQ(row.BootSectorName, QString::fromLatin1(want.bootSector)) << i;
    EXPECT_EQ(row.CompressionAllowed, want.compression) << i;
    EXPECT_EQ(row.MinPartitionCount, want.minPartitions) << i;
    EXPECT_EQ(row.HiddenFirstPartition, want.hidden) << i;
    EXPECT_EQ(row.MkeyCodAllowed, want.mkeyCod) << i;
    // From here to ImageIdAllowed the four rows share one value, so it stands here and not as a
    // column of Row.
    EXPECT_EQ(row.ExtraFilesAllowed, VbTrue) << i;
    EXPECT_EQ(row.LoaderFile, QStringLiteral("BLDR")) << i;
    EXPECT_EQ(row.SizeDetectionAllowed, VbTrue) << i;
    EXPECT_EQ(row.HideSystemFilesAllowed, VbTrue) << i;
    EXPECT_EQ(row.ImageIdAllowed, VbTrue) << i;
    EXPECT_EQ(row.MinFirstPartitionMB, want.minFirstMB) << i;
  }
  // With no XPESUPPORT key the load must leave the rows after the fourth as Clear made them.
  for (int i = 5; i <= 10; ++i) {
    EXPECT_TRUE(OSTypeTable[i].Name.isEmpty()) << i;
    EXPECT_EQ(OSTypeTable[i].FileCount, 0) << i;
  }
}

TEST_F(OSTypeTableTest, XpEmbeddedRowOnlyForTheNumberOne) {
  struct Case {
    QByteArray options;
    bool fifthRow;
  };
  // The cases fit a value that is rounded before it is compared with 1: 0.5001 and 1.2 become 1
  // and add the row, while 1.5 becomes 2 and does not. Blanks around the "=" do no harm. Text, an
  // empty value and a missing key add no row.
  const Case cases[] = {
      {"XPESUPPORT=1\r\n", true},    {"XPESUPPORT=1.2\r\n", true}, {"XPESUPPORT = 0.5001\r\n", true},
      {"XPESUPPORT=0\r\n", false},   {"XPESUPPORT=2\r\n", false},  {"XPESUPPORT=yes\r\n", false},
      {"XPESUPPORT=1.5\r\n", false}, {"XPESUPPORT=\r\n", false},   {"", false},
  };
  for (const Case& c : cases) {
    // The cases with a fifth row come first; uncleared, their row would still be there when
    // XPESUPPORT=0 is loaded.
    OSTypeTable.Clear();
    LoadWithOptions(c.options);
    EXPECT_EQ(!OSTypeTable[5].Name.isEmpty(), c.fifthRow) << c.options.constData();
  }
}

TEST_F(OSTypeTableTest, XpEmbeddedRowIsExact) {
  LoadWithOptions("XPESUPPORT=1\r\n");
  const OSTypeRecord& row = OSTypeTable[5];
  EXPECT_EQ(row.Name, QStringLiteral("Microsoft Windows XP Embedded"));
  EXPECT_EQ(row.FileCount, 3);
  EXPECT_EQ(FilesOf(row), QStringList({"NTLDR", "NTDETECT.COM", "BOOT.INI"}));
  EXPECT_EQ(row.BootSectorSource, 0);
  EXPECT_EQ(row.BootSectorName, QStringLiteral("XPEBOOT.SEC"));
  EXPECT_EQ(row.CompressionAllowed, VbFalse);
  EXPECT_EQ(row.MinPartitionCount, 1);
  EXPECT_EQ(row.HiddenFirstPartition, VbFalse);
  EXPECT_EQ(row.MkeyCodAllowed, VbFalse);
  EXPECT_EQ(row.ExtraFilesAllowed, VbFalse);
  EXPECT_EQ(row.LoaderFile, QStringLiteral("NTLDR"));
  EXPECT_EQ(row.SizeDetectionAllowed, VbFalse);
  EXPECT_EQ(row.HideSystemFilesAllowed, VbFalse);
  EXPECT_EQ(row.ImageIdAllowed, VbTrue);
  EXPECT_EQ(row.MinFirstPartitionMB, 0);
}

// Switching the option off leaves the row of the earlier load in place, so it shows only in a
// table that was cleared. An InitOSTable that emptied the table first would fail here.
TEST_F(OSTypeTableTest, AFifthRowIsNeverCleared) {
  LoadWithOptions("XPESUPPORT=1\r\n");
  LoadWithOptions("XPESUPPORT=0\r\n");
  EXPECT_EQ(OSTypeTable[5].Name, QStringLiteral("Microsoft Windows XP Embedded"));
}

TEST_F(OSTypeTableTest, LookUpsTakeTheirRowOrTheirDefault) {
  LoadWithOptions("XPESUPPORT=1\r\n");
  const QString ce41 = QStringLiteral("Microsoft Windows CE 4.1");
  const QString ce42 = QStringLiteral("Microsoft Windows CE 4.2");
  const QString ce50 = QStringLiteral("Microsoft Windows CE 5.0");
  const QString ce60 = QStringLiteral("Microsoft Windows CE 6.0");
  const QString xpe = QStringLiteral("Microsoft Windows XP Embedded");
  // This one is only a part of the real names, and the next differs from one only in case. Both
  // must miss, so a look-up has to compare the whole name, case included.
  const QString unknown = QStringLiteral("Windows CE");
  const QString smallLetters = QStringLiteral("microsoft windows ce 5.0");

  EXPECT_EQ(GetOSBootSectorSource(ce42), 1);
  EXPECT_EQ(GetOSBootSectorName(ce42), QStringLiteral("5"));
  EXPECT_EQ(GetOSBootSectorSource(unknown), -1);
  EXPECT_EQ(GetOSMinFirstPartitionMB(ce60), 17);
  EXPECT_EQ(GetOSBootSectorSource(smallLetters), -1);
  EXPECT_EQ(GetOSBootSectorName(ce50), QStringLiteral("WINCE50.SEC"));
  EXPECT_EQ(GetOSLoaderFile(xpe), QStringLiteral("NTLDR"));
  EXPECT_EQ(GetOSLoaderFile(ce41), QStringLiteral("BLDR"));

  struct BoolCase {
    VbBoolean (*lookUp)(const QString&);
    const char* name;
    // One expected value for each sample row. MkeyCod is true only for ce41 and Compression only
    // for ce50, so a look-up that read the other's field would be noticed.
    VbBoolean ce41, ce50, xpe;
  };
  const BoolCase booleans[] = {
      {GetOSExtraFilesAllowed, "ExtraFiles", VbTrue, VbTrue, VbFalse},
      {GetOSImageIdAllowed, "ImageId", VbTrue, VbTrue, VbTrue},
      {GetOSHideSystemFilesAllowed, "HideSystemFiles", VbTrue, VbTrue, VbFalse},
      {GetOSMkeyCodAllowed, "MkeyCod", VbTrue, VbFalse, VbFalse},
      {GetOSCompressionAllowed, "Compression", VbFalse, VbTrue, VbFalse},
      {GetOSSizeDetectionAllowed, "SizeDetection", VbTrue, VbTrue, VbFalse},
  };
  for (const BoolCase& c : booleans) {
    EXPECT_EQ(c.lookUp(ce41), c.ce41) << c.name;
    EXPECT_EQ(c.lookUp(ce50), c.ce50) << c.name;
    EXPECT_EQ(c.lookUp(xpe), c.xpe) << c.name;
    EXPECT_EQ(c.lookUp(unknown), VbFalse) << c.name;
    EXPECT_EQ(c.lookUp(smallLetters), VbFalse) << c.name;
  }
  // The CE 4.1 row holds 0 as well, so this default does not tell a missing row from a real one;
  // the -1 of GetOSBootSectorSource does.
  EXPECT_EQ(GetOSMinFirstPartitionMB(unknown), 0);
  EXPECT_EQ(GetOSLoaderFile(unknown), QString());
  EXPECT_EQ(GetOSBootSectorName(unknown), QString());
}

// An unused row has an empty name, so the empty name matches it and the look-ups return its
// cleared fields. The source is then 0, not the -1 of a name that is not found.
TEST_F(OSTypeTableTest, TheEmptyNameFindsAnEmptyRow) {
  LoadWithOptions("");
  EXPECT_EQ(GetOSBootSectorSource(QString()), 0);
  EXPECT_EQ(GetOSBootSectorName(QString()), QString());
  EXPECT_EQ(GetOSExtraFilesAllowed(QString()), VbFalse);
}

}  // namespace
