// The 16-byte entries of an MBR or EBR sector and the fixed places around them.
#pragma once
#include <cstdint>

constexpr uint32_t kPartitionEntryOffset = 446;
constexpr uint32_t kPartitionEntryBytes = 16;
constexpr uint32_t kBootSignatureOffset = 510;
constexpr uint32_t kMbrEntryCount = 4;
// EBRs carry their partition in entry 0 and the link to the next EBR in entry 1.
constexpr uint32_t kEbrEntryCount = 2;
constexpr uint8_t kActiveStatus = 0x80;

struct PartitionEntry {
  uint8_t Status = 0;
  uint8_t FirstChs[3] = {};
  uint8_t Type = 0;
  uint8_t LastChs[3] = {};
  uint32_t StartSector = 0;
  uint32_t SectorCount = 0;
};

PartitionEntry ReadPartitionEntry(const uint8_t* sector, uint32_t slot);
void WritePartitionEntry(uint8_t* sector, uint32_t slot, const PartitionEntry& entry);
bool HasBootSignature(const uint8_t* sector);
void SetBootSignature(uint8_t* sector);
// The 3-byte cylinder/head/sector form of an absolute sector under that geometry; false with all
// bytes 0xFF when the sector lies beyond what the form can hold.
bool LbaToChs(uint64_t sector, uint32_t heads, uint32_t sectorsPerTrack, uint8_t chs[3]);
