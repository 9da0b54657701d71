/*
 * Defines the shared drive table and selection, and computes a disk's free bytes by subtracting
 * its partition sizes.
 */
#include "drive_record.h"

BoundedArray<DriveRecord, kDriveTableSize> DriveTable;
int32_t SelectedDrive = -1;
int32_t SelectedPartition = 0;

int64_t UnpartitionedBytes(const DriveRecord& drive, int32_t leaveOut) {
  int64_t free = drive.DiskSize;
  for (int32_t p = 0; p < drive.PartitionCnt; ++p)
    if (p != leaveOut) free -= drive.Partitions[p].PartitionSize;
  return free;
}
