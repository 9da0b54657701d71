/*
 * Each step reports its outcome as a number or a VbBoolean and gives its results through reference
 * parameters. The options come from the settings file through IniReader and SettingsPath. The
 * device texts come from whatever disk DiskImageObject holds open, so OpenScanDisk has to succeed
 * before ReadDeviceInfo is called. IsFixedDriveShown reads the bus name stored in DriveTable, so
 * that entry must be filled first.
 */
#include "drive_scan_steps.h"

#include <array>

#include "disk_image_object.h"
#include "globals.h"
#include "ini_reader.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

int32_t ReadScanOption(const QString& key) {
  QString value;
  // Every result but kKeyFound gives 0, so a key with an empty value counts as unset, not as a
  // failure.
  if (IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), key, value) != clsIniReader::kKeyFound)
    return 0;
  return ConvertToWholeNumber(value);
}

}  // namespace

int32_t ReadScanOptions(int32_t& showFixed, int32_t& probeAll) {
  // Both are cleared before the first read because a failing conversion leaves the try block at
  // once.
  showFixed = 0;
  probeAll = 0;
  try {
    showFixed = ReadScanOption(QStringLiteral("SHOWFIXEDDRIVES"));
    probeAll = ReadScanOption(QStringLiteral("SEARCHNOTMOUNTEDDRIVES"));
  } catch (const RuntimeError&) {
    return 1;
  }
  return 0;
}

int32_t OpenScanDisk(int32_t diskNum, VbBoolean& accessible) {
  if (DiskImageObject->OpenDiskImage(diskNum, VbTrue, VbTrue) == 0) {
    accessible = VbTrue;
    return 0;
  }
  // Set before the second attempt, so accessible is VbFalse when the raw open fails too.
  accessible = VbFalse;
  return DiskImageObject->OpenDiskImage(diskNum, VbFalse, VbTrue) == 0 ? 0 : 1;
}

QString BusTypeName(int32_t busType) {
  static const std::array<const char*, 12> kNames = {
      "Unknown", "SCSI", "ATAPI", "ATA", "1394", "SSA", "FIBRE", "USB", "RAID", "iSCSI", "SAS", "SATA"};
  if (busType < 0 || busType >= static_cast<int32_t>(kNames.size())) return QStringLiteral("Unknown");
  return QString::fromLatin1(kNames[static_cast<size_t>(busType)]);
}

int32_t SplitDevicePropertyText(const QString& text, QString& VendorID, QString& ProductID,
                                QString& ProductRevision, QString& SerialNumber) {
  QString* const fields[] = {&VendorID, &ProductID, &ProductRevision, &SerialNumber};
  qsizetype start = 0;
  for (QString* field : fields) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    // The last field needs its line feed too: "V\nP" sets only VendorID and returns 1.
    if (end < 0) return 1;
    *field = TrimSpaces(text.mid(start, end - start));
    start = end + 1;
  }
  return 0;
}

int32_t ReadDeviceInfo(QString& BusType, QString& VendorID, QString& ProductID,
                       QString& ProductRevision, QString& SerialNumber) {
  int32_t busNumber = 0;
  int32_t reserved = 0;
  QString properties;
  if (DiskImageObject->GetDiskDeviceInfo(busNumber, reserved, properties) != 0) return 2;
  BusType = BusTypeName(busNumber);
  return SplitDevicePropertyText(properties, VendorID, ProductID, ProductRevision, SerialNumber);
}

VbBoolean IsFixedDriveShown(int32_t showFixed, int32_t diskNum) {
  try {
    switch (showFixed) {
      case 1: {
        const QString bus = DriveTable[diskNum].BusType.toUpper();
        return ToVbBoolean(bus == QLatin1String("PCMCIA") || bus == QLatin1String("USB"));
      }
      case 2: return VbTrue;
      default: return VbFalse;
    }
  } catch (const RuntimeError&) {
    // A disk number outside DriveTable ends here and counts as not shown.
    return VbFalse;
  }
}
