// One partition of the open disk, as found in the MBR or the EBR chain.
#pragma once
#include <cstdint>

struct DiskPartition {
  uint64_t TableSectorOffset = 0;  // byte offset of the sector holding this partition's entry
  uint32_t EntrySlot = 0;          // 0..3 within that sector
  uint32_t Type = 0;               // partition type byte
  uint64_t PartitionSize = 0;      // sector count x bytes per sector
  uint64_t AbsoluteStart = 0;      // (table sector + start sector) x bytes per sector
  uint64_t VolumeSize = 0;         // (sector count - start sector) x bytes per sector
};
