// The open disk's partitions in table order, and the operations that read, lay out and change the
// MBR and EBR chain through a DiskAccess. Failures return false with the disk's last error set.
#pragma once
#include <cstdint>

#include "partition/disk_partition.h"
#include "qv/wintypes.h"

class DiskAccess;

constexpr int kMaxPartitions = 24;

class PartitionTable {
 public:
  uint32_t Count() const { return count_; }
  // The record of partition index, or null past the count.
  const DiskPartition* Get(uint32_t index) const {
    return index < count_ ? &records_[index] : nullptr;
  }
  DiskPartition* Get(uint32_t index) { return index < count_ ? &records_[index] : nullptr; }
  // Appends a record; false when all kMaxPartitions are taken.
  bool Add(const DiskPartition& record);
  // Forgets every record.
  void Clear();

  // Replaces the records with the MBR's and the EBR chain's; a disk without a valid MBR has none.
  // A failed read leaves no records.
  bool Read(DiskAccess& disk);
  // Rewrites the type byte of partition index in its table sector and in its record.
  bool SetType(DiskAccess& disk, uint32_t index, uint32_t type);

 private:
  DiskPartition records_[kMaxPartitions];
  uint32_t count_ = 0;
};

// One partition the layout asks for: its size in bytes (0 or less ends the list) and the
// VolumePartitionKind of its volume, which picks the link type of the EBR that leads to it.
struct PartitionRequest {
  int64_t Size = 0;
  uint32_t VolumePartition = 0;
};

// Lays out one primary partition and a chain of logical ones, written from the chain's end back to
// the MBR so that a failure never leaves a link to nothing, then reads the new table into table.
// The MBR gets the loader code table's MBR slot; bootable marks the primary partition active.
bool WritePartitionTable(DiskAccess& disk, PartitionTable& table,
                         const PartitionRequest (&requests)[kMaxPartitions], bool bootable);

// Writes an empty MBR; zeroRest clears the rest of the usable size as well. imageFile is the host
// file behind an image disk (null for a disk): it is cut and lengthened instead of written, its
// disk starting at imageBase.
bool ClearDisk(DiskAccess& disk, bool zeroRest, HANDLE imageFile, uint64_t imageBase);
