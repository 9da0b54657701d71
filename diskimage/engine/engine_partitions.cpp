// The engine's partition operations on the open disk and its partition records.
#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"

bool DiskImageEngine::ReadPartitionTable() { return partitions_.Read(*this); }

const DiskPartition* DiskImageEngine::GetPartition(uint32_t index) const {
  return partitions_.Get(index);
}

bool DiskImageEngine::WritePartitions(bool bootable) {
  PartitionRequest requests[kMaxPartitions];
  for (int i = 0; i < kMaxPartitions; ++i) {
    requests[i].Size = partitionSizePresets_[i];
    requests[i].VolumePartition = volumePresets_[i].VolumePartition;
  }
  return WritePartitionTable(*this, partitions_, requests, bootable);
}

bool DiskImageEngine::ClearDisk(bool zeroRest) {
  // An image file is cleared by cutting and lengthening the file rather than writing zeros.
  auto* file = diskNum_ < 0 ? dynamic_cast<DirectDiskDevice*>(device_.get()) : nullptr;
  HANDLE imageFile = file != nullptr ? file->DeviceHandle : nullptr;
  return ::ClearDisk(*this, zeroRest, imageFile, baseOffset_);
}

bool DiskImageEngine::SetPartitionType(uint32_t index, uint32_t type) {
  return partitions_.SetType(*this, index, type);
}
