// The partitions of a disk's MBR and its chain of extended boot records, numbered as Linux numbers
// them: primary slots 1..4, logical partitions from 5 on.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace qvp {

struct DiskPartition {
  unsigned number = 0;
  uint8_t type = 0;
  uint64_t startByte = 0;
  uint64_t lengthByte = 0;
};

// Reads `length` bytes at `offset`; false when they cannot be read whole.
using DiskSectorReader = std::function<bool(uint64_t offset, void* buffer, size_t length)>;

// Partitions in table order (empty entries and extended containers left out); an unreadable or
// unsigned first sector gives none. Loops in the chain end it.
std::vector<DiskPartition> ReadDiskPartitions(const DiskSectorReader& read,
                                              uint32_t bytesPerSector);

// Types that get a drive letter: FAT12, FAT16 (small and large), FAT32 (CHS and LBA), FAT16 LBA.
bool PartitionTypeGetsLetter(uint8_t type);

}  // namespace qvp
