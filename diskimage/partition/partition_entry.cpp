/*
 * Converts partition entries between their 16 raw bytes in a table sector and a PartitionEntry,
 * tests and sets the sector's signature, and packs a sector number into the 3-byte form.
 */
#include "partition/partition_entry.h"

#include <cstring>

#include "core/little_endian.h"

PartitionEntry ReadPartitionEntry(const uint8_t* sector, uint32_t slot) {
  // The slot is not checked: slot 3 starts at 446 + 48 = 494 and ends right before the signature
  // at 510, so a higher one would run into it.
  const uint8_t* raw = sector + kPartitionEntryOffset + slot * kPartitionEntryBytes;
  PartitionEntry entry;
  entry.Status = raw[0];
  std::memcpy(entry.FirstChs, raw + 1, 3);
  entry.Type = raw[4];
  std::memcpy(entry.LastChs, raw + 5, 3);
  entry.StartSector = Le32(raw + 8);
  entry.SectorCount = Le32(raw + 12);
  return entry;
}

void WritePartitionEntry(uint8_t* sector, uint32_t slot, const PartitionEntry& entry) {
  uint8_t* raw = sector + kPartitionEntryOffset + slot * kPartitionEntryBytes;
  raw[0] = entry.Status;
  std::memcpy(raw + 1, entry.FirstChs, 3);
  raw[4] = entry.Type;
  std::memcpy(raw + 5, entry.LastChs, 3);
  Put32(raw + 8, entry.StartSector);
  Put32(raw + 12, entry.SectorCount);
}

bool HasBootSignature(const uint8_t* sector) {
  return sector[kBootSignatureOffset] == 0x55 && sector[kBootSignatureOffset + 1] == 0xAA;
}

void SetBootSignature(uint8_t* sector) {
  sector[kBootSignatureOffset] = 0x55;
  sector[kBootSignatureOffset + 1] = 0xAA;
}

bool LbaToChs(uint64_t sector, uint32_t heads, uint32_t sectorsPerTrack, uint8_t chs[3]) {
  // Widened before multiplying so the product cannot wrap; neither factor may be 0, as both are
  // divided by.
  const uint64_t sectorsPerCylinder = uint64_t{heads} * sectorsPerTrack;
  const uint64_t cylinder = sector / sectorsPerCylinder;
  const uint64_t rest = sector % sectorsPerCylinder;
  const uint64_t head = rest / sectorsPerTrack;
  const uint64_t sectorInTrack = rest % sectorsPerTrack + 1;
  if (cylinder <= 1023 && head <= 255 && sectorInTrack <= 63) {
    chs[0] = static_cast<uint8_t>(head);
    // Cylinder bits 8 and 9 go above the 6-bit sector number. With 16/63, sector 1000000 is
    // cylinder 992, head 1, sector 2, giving 01 C2 E0.
    chs[1] = static_cast<uint8_t>(((cylinder >> 2) & 0xC0) | sectorInTrack);
    chs[2] = static_cast<uint8_t>(cylinder & 0xFF);
    return true;
  }
  chs[0] = chs[1] = chs[2] = 0xFF;
  return false;
}
