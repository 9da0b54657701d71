/*
 * Describes a disk from its record in DriveTable, and compares that record with what the disk
 * reports now. Both functions turn a RuntimeError into an ordinary result, an empty text or false,
 * so the caller needs no handler for it.
 */
#include "target_disk.h"

#include "disk_image_object.h"
#include "drive_record.h"
#include "drive_scan_steps.h"
#include "global_functions.h"
#include "ini_reader.h"
#include "runtime_error.h"

QString DescribeTargetDisk(int32_t diskNum) {
  try {
    const DriveRecord& drive = DriveTable[diskNum];
    QString name = drive.Description;
    // Trimming removes the joining blank when vendor or product is empty. With both empty the name
    // stays empty, and the text reads "Disk 2, <size> MB" without the colon.
    if (name.isEmpty()) name = TrimSpaces(drive.VendorID + QLatin1Char(' ') + drive.ProductID);
    QString text = QStringLiteral("Disk ") + QString::number(diskNum);
    if (!name.isEmpty()) text += QStringLiteral(": ") + name;
    return text + QStringLiteral(", ") + FormatMB(drive.DiskSize) + QStringLiteral(" MB");
  } catch (const RuntimeError&) {
    return QString();  // no record: the notice goes without the target
  }
}

bool TargetDiskMatchesRecord(int32_t diskNum) {
  try {
    const DriveRecord& recorded = DriveTable[diskNum];
    clsDiskImage probe(clsDiskImage::Create());
    if (probe.OpenDiskImage(diskNum, VbFalse, VbTrue) != 0) return false;
    DriveRecord now;
    const int32_t info = probe.GetDiskInfo(now.DiskNum, now.MediaType, now.LogicalDrives, now.DiskSize,
                                           now.TracksPerCylinder, now.SectorsPerTrack,
                                           now.BytesPerSector, now.PartitionCnt);
    int32_t busType = 0;
    int32_t reserved = 0;
    QString properties;
    const int32_t device = probe.GetDiskDeviceInfo(busType, reserved, properties);
    // Closed before the results are judged, so neither return below leaves the disk open.
    probe.CloseDiskImage();
    if (info != 0) return false;
    // The texts as the scan splits them; a disk without them reads as the scan read it.
    if (device == 0)
      SplitDevicePropertyText(properties, now.VendorID, now.ProductID, now.ProductRevision,
                              now.SerialNumber);
    // All three must agree: a card of the same size and product but with another serial number
    // gives false.
    return now.DiskSize == recorded.DiskSize && now.ProductID == recorded.ProductID &&
           now.SerialNumber == recorded.SerialNumber;
  } catch (const RuntimeError&) {
    return false;  // a disk that cannot be checked is not written
  }
}
