// Reads the MBR and the EBR chain behind it into the engine's partition records.
#include <algorithm>

#include "core/heap_buffer.h"
#include "engine/disk_image_engine.h"
#include "partition/partition_entry.h"
#include "partition/partition_types.h"
#include "qv/winerror.h"

namespace {

// A chain that loops, or runs on through tables without partitions, ends after this many tables.
// Real chains hold at most one table per partition, so this leaves ample room.
constexpr uint32_t kMaxTablesVisited = 128;

}  // namespace

bool DiskImageEngine::ReadPartitionTable() {
  for (DiskPartition& record : partitions_) record = DiskPartition();
  partitionCount_ = 0;
  HeapBuffer sector;
  if (!sector.Reserve(bytesPerSector_, true)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }

  uint64_t tableSector = 0;
  uint64_t extendedBase = 0;
  for (uint32_t visited = 0; visited < kMaxTablesVisited; ++visited) {
    const bool isMbr = visited == 0;
    std::fill_n(sector.Data(), bytesPerSector_, uint8_t(0));
    uint32_t length = bytesPerSector_;
    if (!ReadRaw(sector.Data(), length, tableSector * bytesPerSector_)) {
      partitionCount_ = 0;
      return false;
    }
    if (!HasBootSignature(sector.Data())) return true;

    bool haveLink = false;
    uint32_t linkStart = 0;
    const uint32_t entries = isMbr ? kMbrEntryCount : kEbrEntryCount;
    for (uint32_t slot = 0; slot < entries; ++slot) {
      const PartitionEntry entry = ReadPartitionEntry(sector.Data(), slot);
      if (entry.StartSector == 0 || entry.SectorCount == 0) continue;
      if (IsLinkType(entry.Type)) {
        haveLink = true;
        linkStart = entry.StartSector;
        continue;
      }
      DiskPartition& record = partitions_[partitionCount_];
      record.TableSectorOffset = tableSector * bytesPerSector_;
      record.EntrySlot = slot;
      record.Type = entry.Type;
      record.PartitionSize = uint64_t(entry.SectorCount) * bytesPerSector_;
      record.AbsoluteStart = (tableSector + entry.StartSector) * bytesPerSector_;
      // An entry whose gap exceeds its size leaves no room for a volume.
      record.VolumeSize = entry.StartSector < entry.SectorCount
                              ? uint64_t(entry.SectorCount - entry.StartSector) * bytesPerSector_
                              : 0;
      if (++partitionCount_ == kMaxPartitions) return true;
    }
    if (!haveLink) return true;
    tableSector = linkStart + extendedBase;
    if (isMbr) extendedBase = tableSector;
  }
  return true;
}

const DiskPartition* DiskImageEngine::GetPartition(uint32_t index) const {
  return index < partitionCount_ ? &partitions_[index] : nullptr;
}
