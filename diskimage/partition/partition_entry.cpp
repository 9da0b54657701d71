#include "partition/partition_entry.h"

#include <cstring>

uint32_t ReadLe32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

void WriteLe32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

PartitionEntry ReadPartitionEntry(const uint8_t* sector, uint32_t slot) {
  const uint8_t* raw = sector + kPartitionEntryOffset + slot * kPartitionEntryBytes;
  PartitionEntry entry;
  entry.Status = raw[0];
  std::memcpy(entry.FirstChs, raw + 1, 3);
  entry.Type = raw[4];
  std::memcpy(entry.LastChs, raw + 5, 3);
  entry.StartSector = ReadLe32(raw + 8);
  entry.SectorCount = ReadLe32(raw + 12);
  return entry;
}

void WritePartitionEntry(uint8_t* sector, uint32_t slot, const PartitionEntry& entry) {
  uint8_t* raw = sector + kPartitionEntryOffset + slot * kPartitionEntryBytes;
  raw[0] = entry.Status;
  std::memcpy(raw + 1, entry.FirstChs, 3);
  raw[4] = entry.Type;
  std::memcpy(raw + 5, entry.LastChs, 3);
  WriteLe32(raw + 8, entry.StartSector);
  WriteLe32(raw + 12, entry.SectorCount);
}

bool HasBootSignature(const uint8_t* sector) {
  return sector[kBootSignatureOffset] == 0x55 && sector[kBootSignatureOffset + 1] == 0xAA;
}

void SetBootSignature(uint8_t* sector) {
  sector[kBootSignatureOffset] = 0x55;
  sector[kBootSignatureOffset + 1] = 0xAA;
}
