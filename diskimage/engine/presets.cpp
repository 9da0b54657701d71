// Presets for the disk that the next CreateDiskImage lays out, and the engine's volume objects.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "qv/winerror.h"

namespace {

constexpr int64_t kFirstPartitionSize = 0x1FFFFFFFE00;  // more than any disk: takes the rest
// One less than the label array holds, so a zero always follows the name.
constexpr uint32_t kMaxLabelChars = 31;
constexpr uint32_t kMaxFatNum = 3;
constexpr uint32_t kMaxClusterSize = 0x40000;
constexpr uint32_t kMaxRootDirCnt = 0x7FFF;

// The index is unsigned, so one comparison is enough: -1 passed by a caller arrives as 0xFFFFFFFF
// and is outside too.
bool IsPresetIndex(uint32_t index) { return index < static_cast<uint32_t>(kMaxPartitions); }

}  // namespace

void DiskImageEngine::InitPresets() {
  for (int i = 0; i < kMaxPartitions; ++i) {
    partitionSizePresets_[i] = i == 0 ? kFirstPartitionSize : 0;
    VolumePreset& preset = volumePresets_[i];
    preset = VolumePreset{};
    char label[32];
    // The underscore pads one-digit numbers, so each name has eight characters: VOLUME_9, then
    // VOLUME10.
    std::snprintf(label, sizeof(label), "VOLUME%s%u", i < 10 ? "_" : "", static_cast<unsigned>(i));
    // No terminator is copied; the zeros left by the reset above end the label.
    for (size_t c = 0; label[c] != 0; ++c) preset.Label[c] = static_cast<char16_t>(label[c]);
  }
}

void DiskImageEngine::PresetPartitionSize(uint32_t index, int64_t partitionSize) {
  if (!IsPresetIndex(index)) return;
  partitionSizePresets_[index] = partitionSize;
}

void DiskImageEngine::PresetVolumeName(uint32_t index, const char16_t* volumeName) {
  if (!IsPresetIndex(index)) return;
  char16_t* label = volumePresets_[index].Label;
  // The whole array is cleared first, so a shorter name leaves nothing of a longer one behind, and
  // a null name gives an empty label.
  std::memset(label, 0, sizeof(volumePresets_[index].Label));
  if (volumeName == nullptr) return;
  for (uint32_t i = 0; i < kMaxLabelChars && volumeName[i] != 0; ++i) label[i] = volumeName[i];
}

void DiskImageEngine::PresetVolumeUndefinedConf(uint32_t index) {
  if (!IsPresetIndex(index)) return;
  volumePresets_[index].Format = FormatUndefined;
  // The other FAT values stay stored, but CreateVolume does not use them while this is 0.
  volumePresets_[index].CustomFat = 0;
}

void DiskImageEngine::PresetVolumeFatConf(uint32_t index, bool useStandardConf, bool useLongNames,
                                          bool allowFat32, uint32_t fatNum, uint32_t clusterSize,
                                          uint32_t rootDirCnt) {
  if (!IsPresetIndex(index)) return;
  VolumePreset& preset = volumePresets_[index];
  preset.Format = FormatFat;
  // The remaining arguments are ignored here, and values stored by an earlier custom call are
  // kept.
  if (useStandardConf) {
    preset.CustomFat = 0;
    return;
  }
  preset.CustomFat = 1;
  preset.UseLongNames = useLongNames ? 1 : 0;
  preset.AllowFat32 = allowFat32 ? 1 : 0;
  // A count of 0 becomes 1 and 4 becomes 3. The two sizes below have only an upper limit, so 0
  // passes through unchanged.
  preset.FatNum = fatNum == 0 ? 1 : std::min(fatNum, kMaxFatNum);
  preset.ClusterSize = std::min(clusterSize, kMaxClusterSize);
  preset.RootDirCnt = std::min(rootDirCnt, kMaxRootDirCnt);
}

void DiskImageEngine::PresetVolumePartition(uint32_t index, uint32_t volumePartition) {
  if (!IsPresetIndex(index)) return;
  volumePresets_[index].VolumePartition = volumePartition;
}

// The record is copied as given, without the limits that PresetVolumeFatConf applies.
void DiskImageEngine::PresetVolume(uint32_t index, const VolumePreset& preset) {
  if (!IsPresetIndex(index)) return;
  volumePresets_[index] = preset;
}

// The error is set only on failure; a successful lookup leaves the previous one in place.
Volume* DiskImageEngine::GetVolume(uint32_t volumeNum) {
  Volume* volume = MountedVolume(volumeNum);
  if (volume == nullptr) SetError(ERROR_FILE_NOT_FOUND);
  return volume;
}

// Gives null for an empty slot and for an index outside the table alike, and leaves the error
// alone. The engine keeps ownership.
Volume* DiskImageEngine::MountedVolume(uint32_t volumeNum) const {
  return IsPresetIndex(volumeNum) ? volumes_[volumeNum].get() : nullptr;
}

std::unique_ptr<Volume> DiskImageEngine::CreateVolume(uint32_t format, const VolumePreset& preset) {
  if (format != FormatFat) {
    SetError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  // The non-throwing form lets a failed allocation be reported through the engine's error.
  std::unique_ptr<FatVolume> volume(new (std::nothrow) FatVolume(this));
  if (volume == nullptr) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Both conditions must hold; otherwise the volume keeps the values its constructor gave it.
  if (preset.CustomFat != 0 && preset.Format == format) {
    volume->useLongNames_ = preset.UseLongNames != 0;
    volume->allowFat32_ = preset.AllowFat32 != 0;
    volume->fatNum_ = preset.FatNum;
    volume->clusterSize_ = preset.ClusterSize;
    volume->rootDirCnt_ = preset.RootDirCnt;
  }
  return volume;
}

// A volume already in the slot is destroyed, and a null pointer empties the slot. With an index
// outside the table, the volume passed in is destroyed on return.
void DiskImageEngine::AdoptVolume(uint32_t volumeNum, std::unique_ptr<Volume> volume) {
  if (!IsPresetIndex(volumeNum)) return;
  volumes_[volumeNum] = std::move(volume);
}
