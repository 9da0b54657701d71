// The loops over all volumes that the whole-disk operations share.
#include <memory>
#include <utility>

#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "volume/volume.h"

bool DiskImageEngine::MountAll() {
  for (uint32_t i = 0; i < partitions_.Count(); ++i) {
    if (!IsFatPartitionType(partitions_.Get(i)->Type)) continue;
    std::unique_ptr<Volume> volume = CreateVolume(FormatFat, volumePresets_[i]);
    if (volume == nullptr || !volume->Mount(i)) return false;
    volumes_[i] = std::move(volume);
  }
  return true;
}

bool DiskImageEngine::FormatAll(bool bootable) {
  bool bootableLeft = bootable;
  for (uint32_t i = 0; i < partitions_.Count(); ++i) {
    const VolumePreset& preset = volumePresets_[i];
    if (preset.Format == FormatUndefined) continue;
    std::unique_ptr<Volume> volume = CreateVolume(preset.Format, preset);
    if (volume == nullptr) return false;
    // On failure the boot area written so far stays on the disk; the unflushed rest is dropped.
    if (!volume->Mount(i) || !volume->Format(preset.Label, preset.VolumePartition, bootableLeft)) {
      return false;
    }
    bootableLeft = false;
    volumes_[i] = std::move(volume);
  }
  return true;
}

bool DiskImageEngine::FlushAll() {
  bool flushed = true;
  for (const std::unique_ptr<Volume>& volume : volumes_) {
    if (volume != nullptr && !volume->Flush()) flushed = false;
  }
  return flushed;
}

bool DiskImageEngine::UnmountAll(bool flush) {
  bool unmounted = true;
  for (std::unique_ptr<Volume>& slot : volumes_) {
    // Out of its slot first: the volume is gone whatever its flush and unmount answer.
    const std::unique_ptr<Volume> volume = std::move(slot);
    if (volume == nullptr) continue;
    if (flush && !volume->Flush()) unmounted = false;
    if (!volume->Unmount()) unmounted = false;
  }
  return unmounted;
}

bool DiskImageEngine::CloseAll() {
  const bool unmounted = UnmountAll(true);
  const bool closed = CloseDevice();
  return unmounted && closed;
}
