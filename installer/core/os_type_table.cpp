/*
 * Fills the table of operating systems and answers questions about one field of a row found by
 * name. InitOSTable has to run before the look-ups, and it needs SettingsPath to be set because
 * one row depends on the settings file. The look-ups leave the table unchanged and return a fixed
 * value when no row has the name.
 */
#include "os_type_table.h"

#include <initializer_list>

#include "globals.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

const QString kWinCeFiles[] = {QStringLiteral("NK.BIN"), QStringLiteral("BLDR"),
                               QStringLiteral("LOGOXRES.BMP"), QStringLiteral("LOGOQVGA.BMP")};

// Stores the count and the names from index 1 on. FileNames has room for 10; entries beyond the
// new count are not cleared, so readers must stop at FileCount.
void SetFiles(OSTypeRecord& row, std::initializer_list<QString> files) {
  row.FileCount = static_cast<int32_t>(files.size());
  int index = 1;
  for (const QString& file : files) row.FileNames[index++] = file;
}

// Writes the fields of a Windows CE row. laterLayout switches the fields that differ between the
// two groups: true gives 2 partitions, a hidden first one and a 17 MB minimum, false gives 1, none
// and 0.
void WriteWindowsCeRow(OSTypeRecord& row, const char* name, int32_t bootSectorSource,
                       const char* bootSectorName, bool laterLayout) {
  row.Name = QString::fromLatin1(name);
  SetFiles(row, {kWinCeFiles[0], kWinCeFiles[1], kWinCeFiles[2], kWinCeFiles[3]});
  row.BootSectorSource = bootSectorSource;
  row.BootSectorName = QString::fromLatin1(bootSectorName);
  // Windows CE 5.0 and 6.0 want a hidden first partition of at least 17 MB and may take a
  // compressed kernel; 4.1 and 4.2 take the MKEY.COD file instead.
  row.CompressionAllowed = ToVbBoolean(laterLayout);
  row.MinPartitionCount = laterLayout ? 2 : 1;
  row.HiddenFirstPartition = ToVbBoolean(laterLayout);
  row.MkeyCodAllowed = ToVbBoolean(!laterLayout);
  row.ExtraFilesAllowed = VbTrue;
  row.LoaderFile = QStringLiteral("BLDR");
  row.SizeDetectionAllowed = VbTrue;
  row.HideSystemFilesAllowed = VbTrue;
  row.ImageIdAllowed = VbTrue;
  row.MinFirstPartitionMB = laterLayout ? 17 : 0;
}

void WriteXpEmbeddedRow(OSTypeRecord& row) {
  row.Name = QStringLiteral("Microsoft Windows XP Embedded");
  SetFiles(row, {QStringLiteral("NTLDR"), QStringLiteral("NTDETECT.COM"), QStringLiteral("BOOT.INI")});
  row.BootSectorSource = 0;
  row.BootSectorName = QStringLiteral("XPEBOOT.SEC");
  row.CompressionAllowed = VbFalse;
  row.MinPartitionCount = 1;
  row.HiddenFirstPartition = VbFalse;
  row.MkeyCodAllowed = VbFalse;
  row.ExtraFilesAllowed = VbFalse;
  row.LoaderFile = QStringLiteral("NTLDR");
  row.SizeDetectionAllowed = VbFalse;
  row.HideSystemFilesAllowed = VbFalse;
  row.ImageIdAllowed = VbTrue;
  row.MinFirstPartitionMB = 0;
}

// Searches upwards, so the lowest row wins if a name occurs twice.
const OSTypeRecord* FirstRowNamed(const QString& osName) {
  for (int i = 1; i <= 10; ++i)
    if (OSTypeTable[i].Name == osName) return &OSTypeTable[i];
  return nullptr;
}

// Searches downwards. The names that InitOSTable writes differ from each other, so for those rows
// both searches find the same one.
const OSTypeRecord* LastRowNamed(const QString& osName) {
  for (int i = 10; i >= 1; --i)
    if (OSTypeTable[i].Name == osName) return &OSTypeTable[i];
  return nullptr;
}

}  // namespace

// The four Windows CE rows are written before the settings are read, so the early return below
// still leaves them usable.
void InitOSTable() {
  WriteWindowsCeRow(OSTypeTable[1], "Microsoft Windows CE 4.1", 1, "3", false);
  WriteWindowsCeRow(OSTypeTable[2], "Microsoft Windows CE 4.2", 1, "5", false);
  WriteWindowsCeRow(OSTypeTable[3], "Microsoft Windows CE 5.0", 0, "WINCE50.SEC", true);
  WriteWindowsCeRow(OSTypeTable[4], "Microsoft Windows CE 6.0", 0, "WINCE50.SEC", true);

  QString value;
  // A missing file, section or key ends here just like an unreadable one, and row 5 is not
  // written.
  if (IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("XPESUPPORT"),
                        value) != clsIniReader::kKeyFound)
    return;
  try {
    // The value is compared as a number, not as text. ConvertToWholeNumber reports a text it
    // cannot convert by throwing RuntimeError.
    if (ConvertToWholeNumber(value) == 1) WriteXpEmbeddedRow(OSTypeTable[5]);
  } catch (const RuntimeError&) {
    // A value that is no number leaves Windows XP Embedded out, without a message.
  }
}

VbBoolean GetOSExtraFilesAllowed(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->ExtraFilesAllowed : VbFalse;
}

// 0 is also the value of rows without a minimum, so callers cannot tell an unknown name from
// those.
int32_t GetOSMinFirstPartitionMB(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->MinFirstPartitionMB : 0;
}

VbBoolean GetOSImageIdAllowed(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->ImageIdAllowed : VbFalse;
}

VbBoolean GetOSHideSystemFilesAllowed(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->HideSystemFilesAllowed : VbFalse;
}

VbBoolean GetOSMkeyCodAllowed(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->MkeyCodAllowed : VbFalse;
}

VbBoolean GetOSCompressionAllowed(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->CompressionAllowed : VbFalse;
}

// 0 and 1 are both real sources, which is why an unknown name gives -1.
int32_t GetOSBootSectorSource(const QString& osName) {
  const OSTypeRecord* row = FirstRowNamed(osName);
  return row ? row->BootSectorSource : -1;
}

VbBoolean GetOSSizeDetectionAllowed(const QString& osName) {
  const OSTypeRecord* row = LastRowNamed(osName);
  return row ? row->SizeDetectionAllowed : VbFalse;
}

QString GetOSLoaderFile(const QString& osName) {
  const OSTypeRecord* row = LastRowNamed(osName);
  return row ? row->LoaderFile : QString();
}

QString GetOSBootSectorName(const QString& osName) {
  const OSTypeRecord* row = LastRowNamed(osName);
  return row ? row->BootSectorName : QString();
}
