// Clearing a disk before a new layout, and setting a partition's type byte after formatting.
#include <algorithm>
#include <cstring>

#include "core/heap_buffer.h"
#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"
#include "partition/partition_entry.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

constexpr uint32_t kClearChunkBytes = 0x80000;
constexpr uint32_t kTypeByteInEntry = 4;

bool SetFileEnd(HANDLE file, uint64_t end) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(end);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

}  // namespace

bool DiskImageEngine::ClearDisk(bool zeroRest) {
  HeapBuffer buffer;
  if (!buffer.Reserve(bytesPerSector_, true)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  SetBootSignature(buffer.Data());
  uint32_t length = bytesPerSector_;
  if (!WriteRaw(buffer.Data(), length, 0)) return false;
  if (length != bytesPerSector_) {
    SetError(ERROR_GEN_FAILURE);
    return false;
  }
  if (!zeroRest) return true;

  uint32_t chunkBytes = kClearChunkBytes;
  HeapBuffer zeros;
  if (!zeros.ReserveRounded(chunkBytes, bytesPerSector_, true)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!ReportProgress(usableSize_, ProgressNewPhase)) {
    SetError(ERROR_CANCELLED);
    return false;
  }
  // An image file reads zeros where nothing was written: it is cut behind sector 0 and then
  // lengthened as far as the clearing got, so that its unwritten parts stay sparse. A disk gets
  // its zeros written.
  auto* file = diskNum_ < 0 ? dynamic_cast<DirectDiskDevice*>(device_) : nullptr;
  HANDLE imageFile = file != nullptr ? file->DeviceHandle : nullptr;
  uint64_t position = bytesPerSector_;
  auto lengthenImageFile = [&]() {
    if (SetFileEnd(imageFile, baseOffset_ + position)) return true;
    SetError(GetLastError() != 0 ? GetLastError() : ERROR_GEN_FAILURE);
    return false;
  };
  if (imageFile != nullptr && !lengthenImageFile()) return false;
  while (position < usableSize_) {
    const uint32_t chunk = uint32_t(std::min<uint64_t>(chunkBytes, usableSize_ - position));
    if (imageFile == nullptr) {
      length = chunk;
      if (!WriteRaw(zeros.Data(), length, position)) return false;
      if (length != chunk) {
        SetError(ERROR_GEN_FAILURE);
        return false;
      }
    }
    position += chunk;
    if (!ReportProgress(position, ProgressReport)) {
      if (imageFile != nullptr) lengthenImageFile();
      SetError(ERROR_CANCELLED);
      return false;
    }
  }
  return imageFile == nullptr || lengthenImageFile();
}

bool DiskImageEngine::SetPartitionType(uint32_t index, uint32_t type) {
  if (index >= partitionCount_) {
    SetError(ERROR_INTERNAL_ERROR);
    return false;
  }
  DiskPartition& record = partitions_[index];
  HeapBuffer buffer;
  if (!buffer.Reserve(bytesPerSector_, true)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  uint8_t* sector = buffer.Data();
  uint32_t length = bytesPerSector_;
  if (!ReadRaw(sector, length, record.TableSectorOffset)) return false;
  if (!HasBootSignature(sector) || record.EntrySlot >= kMbrEntryCount) {
    SetError(ERROR_SECTOR_NOT_FOUND);
    return false;
  }
  sector[kPartitionEntryOffset + record.EntrySlot * kPartitionEntryBytes + kTypeByteInEntry] =
      uint8_t(type);
  length = bytesPerSector_;
  if (!WriteRaw(sector, length, record.TableSectorOffset)) return false;
  if (length != bytesPerSector_) {
    SetError(ERROR_GEN_FAILURE);
    return false;
  }
  record.Type = type;
  return true;
}
