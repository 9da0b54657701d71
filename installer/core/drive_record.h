// What the installer knows about one physical disk: its geometry, identification, partitions and
// their volumes, and the CompactFlash card type recognised for it. Fresh records hold zeros,
// false and empty texts.
#pragma once
#include <QString>
#include <cstdint>

#include "bounded_array.h"
#include "vb_boolean.h"

inline constexpr int kMaxRecordPartitions = 11;
inline constexpr int kDriveTableSize = 256;
// The scan looks at these disk numbers only.
inline constexpr int kScannedDiskCount = 32;

inline constexpr int32_t kMediaTypeNone = 0;
inline constexpr int32_t kMediaTypeRemovable = 11;
inline constexpr int32_t kMediaTypeFixed = 12;

struct VolumeRecord {
  int32_t Format = 0;  // 0 no file system known, 1 FAT
  QString Volumename;
  int64_t DataSize = 0;
  int64_t FreeSize = 0;
  VbBoolean Defined = VbFalse;
};

struct PartitionRecord {
  int32_t PartitionType = 0;
  int64_t PartitionSize = 0;
  int64_t VolumeSize = 0;
  QString DataDir;
  QString TargetDir;
  VbBoolean HasVolume = VbFalse;
  VbBoolean Hidden = VbFalse;
};

struct DriveRecord {
  VbBoolean ManualGeometry = VbFalse;
  int32_t ManualTracksPerCylinder = 0;
  int32_t ManualSectorsPerTrack = 0;
  int32_t ManualBytesPerSector = 0;
  int32_t CFSizeMB = 0;
  VbBoolean Accessible = VbFalse;
  int32_t DiskNum = 0;
  int32_t MediaType = 0;
  int32_t LogicalDrives = 0;
  int64_t DiskSize = 0;
  int32_t TracksPerCylinder = 0;
  int32_t SectorsPerTrack = 0;
  int32_t BytesPerSector = 0;
  int32_t PartitionCnt = 0;
  QString BusType;
  QString VendorID;
  QString ProductID;
  QString ProductRevision;
  QString SerialNumber;
  BoundedArray<VolumeRecord, kMaxRecordPartitions> Volumes;
  BoundedArray<PartitionRecord, kMaxRecordPartitions> Partitions;
  int32_t AutoDetectGeometryMethod = 0;  // 0 none, 1 by vendor and product, 2 by size
  QString Description;
};

// One record per disk number, for the program's life.
extern BoundedArray<DriveRecord, kDriveTableSize> DriveTable;
// Disk number of the selected drive node; -1 = none.
extern int32_t SelectedDrive;
// 0-based index of the selected line of the partition list.
extern int32_t SelectedPartition;

// The drive's size less the sizes of its partitions 0..PartitionCnt-1, leaving out the partition
// with the index leaveOut (-1: none); negative when the partitions add up to more than the disk.
// A partition count beyond the record's entries raises "Subscript out of range".
int64_t UnpartitionedBytes(const DriveRecord& drive, int32_t leaveOut);
