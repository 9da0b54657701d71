/*
 * Maps a volume's FAT width, size and kind to its partition type byte, and its kind to the type of
 * the link leading to it. The two kind predicates compare whole values, so unknown kinds fall
 * through to standard.
 */
#include "partition/partition_types.h"

namespace {

bool IsLbaKind(uint32_t kind) {
  return kind == VolumePartitionLba || kind == VolumePartitionHiddenLba;
}

bool IsHiddenKind(uint32_t kind) {
  return kind == VolumePartitionHidden || kind == VolumePartitionHiddenLba;
}

}  // namespace

bool IsLinkType(uint32_t type) { return type == kLinkTypeChs || type == kLinkTypeLba; }

uint8_t LinkTypeFor(uint32_t volumePartitionKind) {
  return IsLbaKind(volumePartitionKind) ? kLinkTypeLba : kLinkTypeChs;
}

uint8_t FatPartitionType(uint32_t fatBits, uint64_t volumeSectors, uint32_t volumePartitionKind) {
  const bool hidden = IsHiddenKind(volumePartitionKind);
  const bool lba = IsLbaKind(volumePartitionKind);
  uint8_t type;
  if (fatBits == 12) {
    type = 0x01;
  } else if (fatBits == 16 && volumeSectors <= 0xFFFF) {
    // Small FAT16 volumes, like FAT12 ones, ignore the LBA kind.
    type = 0x04;
  } else if (fatBits == 16) {
    type = lba ? 0x0E : 0x06;
  } else {
    type = lba ? 0x0C : 0x0B;
  }
  // Hidden sets one bit: 0x0C becomes 0x1C.
  return hidden ? uint8_t(type | 0x10) : type;
}
