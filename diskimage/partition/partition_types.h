// Partition type bytes: those this library writes for FAT volumes, and the extended-partition links.
#pragma once
#include <cstdint>

// How a volume's partition entry is typed: hidden and/or addressed by LBA.
enum VolumePartitionKind : uint32_t {
  VolumePartitionStandard = 0,
  VolumePartitionHidden = 1,
  VolumePartitionLba = 2,
  VolumePartitionHiddenLba = 3,
};

constexpr uint8_t kLinkTypeChs = 0x05;
constexpr uint8_t kLinkTypeLba = 0x0F;

// True for the two link types the reader follows to the next EBR.
bool IsLinkType(uint32_t type);
// The link type for an EBR that holds a volume of this VolumePartition kind.
uint8_t LinkTypeFor(uint32_t volumePartitionKind);
// The type byte of a FAT volume: fatBits 12, 16 or 32; volumeSectors decides small or large FAT16;
// kinds other than hidden, LBA and hidden LBA count as standard.
uint8_t FatPartitionType(uint32_t fatBits, uint64_t volumeSectors, uint32_t volumePartitionKind);
