/*
 * Reads the four primary entries from the first sector, then follows the chain of extended boot
 * records through the first extended entry found. Sector positions become byte ranges in 64-bit
 * arithmetic, as 32-bit products would overflow from 4 GiB on. A chain that breaks off keeps the
 * partitions found before it.
 */
#include "disk_partition_table.h"

#include <set>

namespace qvp {

namespace {
// Start and count are in sectors; what start is relative to depends on the table the entry came
// from.
struct RawEntry {
  uint8_t type;
  uint32_t start;
  uint32_t count;
};

// Assembled byte by byte, so host byte order and alignment do not matter: 00 08 00 00 gives 2048.
uint32_t Little32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

bool ReadTableSector(const DiskSectorReader& read, uint64_t offset, RawEntry (&entries)[4]) {
  uint8_t sector[512];
  if (!read(offset, sector, sizeof sector)) return false;
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = sector + 0x1BE + 16 * i;
    entries[i] = {e[4], Little32(e + 8), Little32(e + 12)};
  }
  return true;
}

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

// Enough for any real chain; a longer one is corrupt.
constexpr int kMaxLogicalPartitions = 128;
}  // namespace

bool PartitionTypeGetsLetter(uint8_t type) {
  switch (type) {
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E:
      return true;
    default:
      return false;
  }
}

std::vector<DiskPartition> ReadDiskPartitions(const DiskSectorReader& read,
                                              uint32_t bytesPerSector) {
  std::vector<DiskPartition> partitions;
  RawEntry primary[4];
  if (!ReadTableSector(read, 0, primary)) return partitions;
  const uint64_t sector = bytesPerSector;
  uint64_t extendedStart = 0;
  for (unsigned i = 0; i < 4; ++i) {
    const RawEntry& e = primary[i];
    if (e.type == 0 || e.count == 0) continue;
    if (IsExtended(e.type)) {
      if (extendedStart == 0) extendedStart = e.start;
      continue;
    }
    // The number is the slot's, so an empty slot before it leaves a gap.
    partitions.push_back({i + 1, e.type, e.start * sector, uint64_t{e.count} * sector});
  }
  if (extendedStart == 0) return partitions;

  std::set<uint64_t> visited;
  uint64_t ebr = extendedStart;
  unsigned number = 5;
  for (int step = 0; step < kMaxLogicalPartitions && visited.insert(ebr).second; ++step) {
    RawEntry logical[4];
    if (!ReadTableSector(read, ebr * sector, logical)) break;
    if (logical[0].type != 0 && logical[0].count != 0 && !IsExtended(logical[0].type))
      partitions.push_back({number++, logical[0].type, (ebr + logical[0].start) * sector,
                            uint64_t{logical[0].count} * sector});
    if (!IsExtended(logical[1].type) || logical[1].start == 0) break;
    // Links count from the start of the extended partition, but a logical partition counts from
    // its own boot record. With extendedStart 10000, a start of 63 in the first record gives
    // sector 10063, and a link of 5000 leads to 15000.
    ebr = extendedStart + logical[1].start;
  }
  return partitions;
}

}  // namespace qvp
