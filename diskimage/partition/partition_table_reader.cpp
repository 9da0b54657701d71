// Reads the MBR and the EBR chain behind it into the partition records.
#include <algorithm>

#include "access/disk_access.h"
#include "core/heap_buffer.h"
#include "partition/partition_entry.h"
#include "partition/partition_table.h"
#include "partition/partition_types.h"
#include "qv/winerror.h"

namespace {

// A chain that loops, or runs on through tables without partitions, ends after this many tables.
// Real chains hold at most one table per partition, so this leaves ample room.
constexpr uint32_t kMaxTablesVisited = 128;

}  // namespace

bool PartitionTable::Add(const DiskPartition& record) {
  if (count_ == uint32_t(kMaxPartitions)) return false;
  records_[count_++] = record;
  return true;
}

void PartitionTable::Clear() {
  for (DiskPartition& record : records_) record = DiskPartition();
  count_ = 0;
}

bool PartitionTable::Read(DiskAccess& disk) {
  Clear();
  const uint32_t bytesPerSector = disk.BytesPerSector();
  HeapBuffer sector;
  if (!sector.Reserve(bytesPerSector, true)) return disk.Fail(ERROR_NOT_ENOUGH_MEMORY);

  uint64_t tableSector = 0;
  uint64_t extendedBase = 0;
  for (uint32_t visited = 0; visited < kMaxTablesVisited; ++visited) {
    const bool isMbr = visited == 0;
    std::fill_n(sector.Data(), bytesPerSector, uint8_t(0));
    uint32_t length = bytesPerSector;
    if (!disk.ReadRaw(sector.Data(), length, tableSector * bytesPerSector)) {
      count_ = 0;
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
      DiskPartition& record = records_[count_];
      record.TableSectorOffset = tableSector * bytesPerSector;
      record.EntrySlot = slot;
      record.Type = entry.Type;
      record.PartitionSize = uint64_t(entry.SectorCount) * bytesPerSector;
      record.AbsoluteStart = (tableSector + entry.StartSector) * bytesPerSector;
      // An entry whose gap exceeds its size leaves no room for a volume.
      record.VolumeSize = entry.StartSector < entry.SectorCount
                              ? uint64_t(entry.SectorCount - entry.StartSector) * bytesPerSector
                              : 0;
      if (++count_ == uint32_t(kMaxPartitions)) return true;
    }
    if (!haveLink) return true;
    tableSector = linkStart + extendedBase;
    if (isMbr) extendedBase = tableSector;
  }
  return true;
}
