// Lays out one primary partition and a chain of logical partitions from the requests, writing the
// chain from its end back to the MBR so that a failure never leaves a link to nothing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "access/disk_access.h"
#include "boot/disk_loader_code.h"
#include "core/heap_buffer.h"
#include "core/little_endian.h"
#include "partition/partition_entry.h"
#include "partition/partition_table.h"
#include "partition/partition_types.h"
#include "qv/winerror.h"

namespace {

constexpr int64_t kMinPartitionSectors = 256;
// Keeps a partition's sector count within the 32-bit field of its entry.
constexpr int64_t kMaxEntrySectors = 0xFFFFFFFE;
// Reaches up to the first entry, so it takes in the disk signature at byte 440: in the MBR that
// comes with the code.
constexpr uint32_t kMbrCodeBytes = 446;
constexpr uint32_t kCodeSectorBytes = 512;

// Start + Count equals Region, and the next partition's table lies at TableSector + Region.
struct PlannedPartition {
  uint64_t TableSector;  // T: the MBR or this partition's EBR
  uint64_t Start;        // gap from T to the data
  uint64_t Count;        // data sectors
  uint64_t Region;       // sectors from T to the end of the data
};

}  // namespace

// Plans all partitions from the front, writes their tables from the back, then the further code
// sectors, and finally rereads the disk into table. With an empty plan nothing is written, but the
// table is still read.
bool WritePartitionTable(DiskAccess& disk, PartitionTable& table,
                         const PartitionRequest (&requests)[kMaxPartitions], bool bootable) {
  const uint32_t bytesPerSector = disk.BytesPerSector();
  const uint32_t heads = disk.Heads();
  const uint32_t sectorsPerTrack = disk.SectorsPerTrack();
  uint32_t codeSectors = 0;
  const uint8_t* code = nullptr;
  const int64_t sectorsPerCylinder = int64_t(heads) * sectorsPerTrack;
  const int64_t usableSectors = int64_t(disk.UsableSize() / bytesPerSector);
  std::vector<PlannedPartition> plan;
  uint64_t tableSector = 0;
  for (int i = 0; i < kMaxPartitions; ++i) {
    const int64_t size = requests[i].Size;
    // The first request without a size ends the list; later ones are not looked at. Plan and
    // request indexes therefore agree.
    if (size <= 0) break;
    if (i == 0) {
      // The MBR always gets code: a loaded file's, else the built-in one.
      if (!SelectLoaderSlot(disk, LoaderCodeMbr)) return false;
      codeSectors = disk.LoaderCode().SelectedSectors;
      code = disk.LoaderCode().SelectedCode;
    }
    int64_t start = std::max<int64_t>(i == 0 ? codeSectors : 0, 1);
    // Moves on to the next track boundary, even from a boundary. With 63 sectors per track, 1
    // becomes 63, while 63 and 64 both become 126. The gap thus has room for the table and all
    // code sectors.
    start = start + sectorsPerTrack - start % sectorsPerTrack;
    // Rounds up to sectors, then to cylinders: 32 MiB is 65536 sectors, which at 1008 per cylinder
    // become 66 cylinders or 66528 sectors.
    int64_t sectors = size / bytesPerSector + (size % bytesPerSector != 0 ? 1 : 0);
    sectors = (sectors + sectorsPerCylinder - 1) / sectorsPerCylinder * sectorsPerCylinder;
    // The end of the disk may cut a partition off in mid-cylinder.
    sectors = std::min<int64_t>(sectors, usableSectors - int64_t(tableSector));
    sectors = std::min<int64_t>(sectors, kMaxEntrySectors);
    const int64_t count = sectors - start;
    // Also catches a remainder smaller than the gap, where count is negative.
    if (count < kMinPartitionSectors) break;
    plan.push_back({tableSector, uint64_t(start), uint64_t(count), uint64_t(sectors)});
    tableSector += uint64_t(sectors);
  }

  HeapBuffer buffer;
  if (!buffer.Reserve(bytesPerSector, false)) return disk.Fail(ERROR_NOT_ENOUGH_MEMORY);
  uint8_t* sector = buffer.Data();
  auto writeSector = [&](uint64_t number) {
    uint32_t length = bytesPerSector;
    if (!disk.WriteRaw(sector, length, number * bytesPerSector)) return false;
    if (length != bytesPerSector) return disk.Fail(ERROR_GEN_FAILURE);
    return true;
  };
  // Both addresses become FF FF FF once the last sector needs more than 32 bits, even if the first
  // would fit.
  auto fillChs = [&](PartitionEntry& entry, uint64_t first, uint64_t last) {
    if (last > 0xFFFFFFFFull) {
      std::memset(entry.FirstChs, 0xFF, 3);
      std::memset(entry.LastChs, 0xFF, 3);
      return;
    }
    LbaToChs(first, heads, sectorsPerTrack, entry.FirstChs);
    LbaToChs(last, heads, sectorsPerTrack, entry.LastChs);
  };

  // Links inside EBRs count from the first EBR, as the reader expects.
  const uint64_t extendedBase = plan.size() > 1 ? plan[1].TableSector : 0;
  uint64_t chainEnd = 0;  // end of the last partition written so far
  for (size_t i = plan.size(); i-- > 0;) {
    const PlannedPartition& part = plan[i];
    std::memset(sector, 0, bytesPerSector);
    if (i == 0) {
      std::memcpy(sector, code, kMbrCodeBytes);
    } else {
      Put32(sector + kMbrDiskSignatureOffset, kMbrDiskSignature);
    }
    SetBootSignature(sector);

    // Type is left at its default here; PartitionTable::SetType writes it later.
    PartitionEntry entry;
    entry.Status = (i == 0 && bootable) ? kActiveStatus : 0;
    entry.StartSector = uint32_t(part.Start);
    entry.SectorCount = uint32_t(part.Count);
    fillChs(entry, part.TableSector + part.Start, part.TableSector + part.Start + part.Count - 1);
    WritePartitionEntry(sector, 0, entry);

    if (i + 1 < plan.size()) {
      const uint64_t next = part.TableSector + part.Region;
      PartitionEntry link;
      link.Type = LinkTypeFor(requests[i + 1].VolumePartition);
      // With four regions of 66528 sectors, the MBR's link starts at 66528 and spans three
      // regions. The first EBR's link also starts at 66528, counted from itself, and spans two.
      link.StartSector = uint32_t(next - (i == 0 ? 0 : extendedBase));
      link.SectorCount = uint32_t(chainEnd - next);
      fillChs(link, next, chainEnd - 1);
      WritePartitionEntry(sector, 1, link);
    } else {
      // Runs only in the first pass, for the last partition; every link then reaches to this end.
      chainEnd = part.TableSector + part.Region;
    }
    if (!writeSector(part.TableSector)) return false;
  }

  if (!plan.empty()) {
    // Sector 0 went out with the MBR. Each further sector takes 512 bytes of code, and the rest of
    // a larger sector stays zero.
    for (uint32_t n = 1; n < codeSectors; ++n) {
      std::memset(sector, 0, bytesPerSector);
      std::memcpy(sector, code + n * kCodeSectorBytes, kCodeSectorBytes);
      if (!writeSector(n)) return false;
    }
  }
  return table.Read(disk);
}
