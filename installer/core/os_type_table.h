// The operating systems the installer can write, built into the program, and the look-ups of one
// field of the row whose name is the operator's choice (exact, case-sensitive match).
#pragma once
#include <QString>
#include <cstdint>

#include "one_based_array.h"
#include "vb_boolean.h"

struct OSTypeRecord {
  QString Name;
  int32_t FileCount = 0;
  OneBasedArray<QString, 10> FileNames;
  int32_t BootSectorSource = 0;  // 1: built-in boot sector (BootType number); 0: a file
  QString BootSectorName;
  VbBoolean CompressionAllowed = VbFalse;
  int32_t MinPartitionCount = 0;
  VbBoolean HiddenFirstPartition = VbFalse;
  VbBoolean MkeyCodAllowed = VbFalse;
  VbBoolean ExtraFilesAllowed = VbFalse;
  QString LoaderFile;
  VbBoolean SizeDetectionAllowed = VbFalse;
  VbBoolean HideSystemFilesAllowed = VbFalse;
  VbBoolean ImageIdAllowed = VbFalse;
  int32_t MinFirstPartitionMB = 0;
};

// Rows 1 to 4 always; row 5 (Windows XP Embedded) when OPTIONS/XPESUPPORT is the number 1.
void InitOSTable();

// First matching row; no match gives false, 0 or -1 as noted.
VbBoolean GetOSExtraFilesAllowed(const QString& osName);
int32_t GetOSMinFirstPartitionMB(const QString& osName);
VbBoolean GetOSImageIdAllowed(const QString& osName);
VbBoolean GetOSHideSystemFilesAllowed(const QString& osName);
VbBoolean GetOSMkeyCodAllowed(const QString& osName);
VbBoolean GetOSCompressionAllowed(const QString& osName);
int32_t GetOSBootSectorSource(const QString& osName);  // -1 without a match
// Last matching row; no match gives false or "".
VbBoolean GetOSSizeDetectionAllowed(const QString& osName);
QString GetOSLoaderFile(const QString& osName);
QString GetOSBootSectorName(const QString& osName);
