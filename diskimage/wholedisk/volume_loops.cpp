// The loops over all volumes that the whole-disk operations share.
#include "engine/disk_image_engine.h"
#include "fat/fat_volume.h"
#include "volume/volume.h"

bool DiskImageEngine::MountAll() {
  for (uint32_t i = 0; i < partitions_.Count(); ++i) {
    if (!IsFatPartitionType(partitions_.Get(i)->Type)) continue;
    Volume* volume = CreateVolume(FormatFat, volumePresets_[i]);
    if (volume == nullptr) return false;
    if (!volume->Mount(i)) {
      DestroyVolume(volume);
      return false;
    }
    volumes_[i] = volume;
  }
  return true;
}

bool DiskImageEngine::FormatAll(bool bootable) {
  bool bootableLeft = bootable;
  for (uint32_t i = 0; i < partitions_.Count(); ++i) {
    const VolumePreset& preset = volumePresets_[i];
    if (preset.Format == FormatUndefined) continue;
    Volume* volume = CreateVolume(preset.Format, preset);
    if (volume == nullptr) return false;
    if (!volume->Mount(i) || !volume->Format(preset.Label, preset.VolumePartition, bootableLeft)) {
      // The boot area written so far stays on the disk; the unflushed rest is dropped.
      DestroyVolume(volume);
      return false;
    }
    bootableLeft = false;
    volumes_[i] = volume;
  }
  return true;
}

bool DiskImageEngine::FlushAll() {
  bool flushed = true;
  for (Volume* volume : volumes_) {
    if (volume != nullptr && !volume->Flush()) flushed = false;
  }
  return flushed;
}

bool DiskImageEngine::UnmountAll(bool flush) {
  bool unmounted = true;
  for (Volume*& slot : volumes_) {
    Volume* volume = slot;
    if (volume == nullptr) continue;
    slot = nullptr;
    if (flush && !volume->Flush()) unmounted = false;
    if (!volume->Unmount()) unmounted = false;
    DestroyVolume(volume);
  }
  return unmounted;
}

bool DiskImageEngine::CloseAll() {
  const bool unmounted = UnmountAll(true);
  const bool closed = CloseDevice();
  return unmounted && closed;
}
