/*
 * Checks the scan steps that work without an open disk: bus names, splitting of device texts, the
 * fixed-drive choice and the scan options. The first three run on tables of inputs and expected
 * results. The options test writes a real settings file for each case and reads it back through
 * the global IniReader and SettingsPath. DriveTable is shared too, so the test that changes an
 * entry resets it.
 */
#include "drive_scan_steps.h"

#include <gtest/gtest.h>

#include "testing/settings_folder.h"

namespace {

TEST(BusTypeName, FollowsTheStorageBusNumbering) {
  const char* names[] = {"Unknown", "SCSI", "ATAPI", "ATA", "1394", "SSA", "FIBRE", "USB", "RAID", "iSCSI", "SAS", "SATA"};
  for (int32_t bus = 0; bus < 12; ++bus) EXPECT_EQ(BusTypeName(bus), names[bus]);
  // Covers both sides of the table: -1 below it, 12 as the first number past its end.
  for (int32_t bus : {-1, 12, 15, 17, 1000}) EXPECT_EQ(BusTypeName(bus), "Unknown") << bus;
}

TEST(SplitDevicePropertyText, TrimsEachFieldAndStopsWhereTheLineFeedsEnd) {
  const struct {
    const char* text;
    int32_t result;
    const char* fields[4];
  } cases[] = {
      {"  SanDisk \nSDCFB-64\n1.0\n  ABC \n", 0, {"SanDisk", "SDCFB-64", "1.0", "ABC"}},
      {"\n\n\n\n", 0, {"", "", "", ""}},
      {"V\nP\nR\nS", 1, {"V", "P", "R", "keep"}},
      {"V\nP", 1, {"V", "keep", "keep", "keep"}},
      {"", 1, {"keep", "keep", "keep", "keep"}},
      {"\tV\t\nP\nR\nS\n", 0, {"\tV\t", "P", "R", "S"}},  // only blanks are trimmed
  };
  for (const auto& c : cases) {
    // The "keep" marks tell a field that was left alone from one that was set to an empty text.
    QString f[4] = {"keep", "keep", "keep", "keep"};
    EXPECT_EQ(SplitDevicePropertyText(QString::fromLatin1(c.text), f[0], f[1], f[2], f[3]), c.result) << c.text;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i], c.fields[i]) << c.text << " field " << i;
  }
}

TEST(IsFixedDriveShown, FollowsTheOptionAndTheBus) {
  const struct {
    int32_t option;
    const char* bus;
    VbBoolean shown;
  } cases[] = {{0, "USB", VbFalse},  {1, "USB", VbTrue},  {1, "usb", VbTrue},   {1, "PCMCIA", VbTrue},
               {1, "SATA", VbFalse}, {1, "", VbFalse},    {2, "SATA", VbTrue},  {3, "USB", VbFalse},
               {-1, "USB", VbFalse}};
  for (const auto& c : cases) {
    // IsFixedDriveShown takes the bus from the table, not from a parameter, so each case plants
    // its bus name in entry 7.
    DriveTable[7].BusType = QString::fromLatin1(c.bus);
    EXPECT_EQ(IsFixedDriveShown(c.option, 7), c.shown) << c.option << " " << c.bus;
  }
  DriveTable[7] = DriveRecord{};
  EXPECT_EQ(IsFixedDriveShown(1, 256), VbFalse);  // outside the table: a trapped failure
}

class ScanOptionsTest : public SettingsFolderTest {};

TEST_F(ScanOptionsTest, ReadsBothOptionsAsWholeNumbers) {
  // Halves go to the even number: 0.5 reads as 0 and 1.5 as 2. A bad first value also keeps the
  // valid second one from being read, hence 1, 0, 0.
  const struct {
    const char* lines;
    int32_t result, showFixed, probeAll;
  } cases[] = {{"SHOWFIXEDDRIVES=2\r\nSEARCHNOTMOUNTEDDRIVES=1", 0, 2, 1},
               {"SHOWFIXEDDRIVES=0.5\r\nSEARCHNOTMOUNTEDDRIVES=1.5", 0, 0, 2},
               {"SEARCHNOTMOUNTEDDRIVES=1", 0, 0, 1},
               {"", 0, 0, 0},
               {"SHOWFIXEDDRIVES=x\r\nSEARCHNOTMOUNTEDDRIVES=1", 1, 0, 0},
               {"SHOWFIXEDDRIVES=2\r\nSEARCHNOTMOUNTEDDRIVES=x", 1, 2, 0}};
  for (const auto& c : cases) {
    // These lines need "=" as IniReader's separator; with its initial ":" the whole line would be
    // taken as the value.
    WriteFile(QStringLiteral("Settings.ini"), QByteArray("[OPTIONS]\r\n") + c.lines + "\r\n");
    // Starting at -5 shows that a 0 was written by the call and was not there before.
    int32_t showFixed = -5, probeAll = -5;
    EXPECT_EQ(ReadScanOptions(showFixed, probeAll), c.result) << c.lines;
    EXPECT_EQ(showFixed, c.showFixed) << c.lines;
    EXPECT_EQ(probeAll, c.probeAll) << c.lines;
  }
  SettingsPath = HostPath(QStringLiteral("missing.ini"));
  int32_t showFixed = -5, probeAll = -5;
  EXPECT_EQ(ReadScanOptions(showFixed, probeAll), 0);
  EXPECT_EQ(showFixed, 0);
  EXPECT_EQ(probeAll, 0);
}

}  // namespace
