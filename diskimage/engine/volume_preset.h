// How the next CreateDiskImage lays out one volume.
#pragma once
#include <cstdint>

#include "partition/partition_types.h"

// Settings for formatting one volume; the defaults ask for FAT on a standard partition, with no
// label, long names or custom FAT values.
enum VolumeFormat : uint32_t { FormatUndefined = 0, FormatFat = 1 };

struct VolumePreset {
  uint32_t Format = FormatFat;
  uint32_t VolumePartition = VolumePartitionStandard;
  char16_t Label[32] = {};
  uint8_t CustomFat = 0;
  uint8_t UseLongNames = 0;
  uint8_t AllowFat32 = 0;
  uint32_t FatNum = 0;
  uint32_t ClusterSize = 0;
  uint32_t RootDirCnt = 0;
};
