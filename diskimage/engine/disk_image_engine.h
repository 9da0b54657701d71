// The working object of the disk image library: the open disk device, its geometry and partitions,
// the mounted volumes, the presets for new disks, the boot code slots, the last error and progress.
// Operations return a success flag; on failure GetError() holds a Windows error code.
// Each subsystem defines its operations in its own source file; keep declarations in its section.
#pragma once
#include <cstdint>
#include <memory>

#include "boot/loader_code_table.h"
#include "core/wide_string.h"
#include "engine/volume_preset.h"
#include "partition/disk_partition.h"

class DiskDevice;
class Volume;

constexpr int kMaxPartitions = 24;

// Receives (context, position, total); returns false to cancel.
using ProgressCallback = bool (*)(void* context, uint64_t position, uint64_t total);

enum ProgressMode : uint32_t { ProgressReport = 0, ProgressNewPhase = 1, ProgressNewOperation = 2 };

class DiskImageEngine {
 public:
  DiskImageEngine();
  ~DiskImageEngine();
  DiskImageEngine(const DiskImageEngine&) = delete;
  DiskImageEngine& operator=(const DiskImageEngine&) = delete;

  // ---- Engine frame ----
  uint32_t SetError(uint32_t code);
  uint32_t GetError() const { return lastError_; }
  // Stores the thread's last Windows error (1 when it is 0); always returns false for tail calls.
  bool FailWithLastError();
  // Stores code (1 when it is 0); always returns false for tail calls.
  bool Fail(uint32_t code) {
    SetError(code);
    return false;
  }
  bool SetGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack, uint32_t bytesPerSector);
  bool SetDiskGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack,
                       uint32_t bytesPerSector);
  bool SetUsableSize(int64_t size);
  bool LbaToChs(uint64_t sector, uint8_t chs[3]) const;
  DiskDevice* CreateDevice(bool useService);
  bool OpenDevice(int32_t diskNum, bool useService, uint64_t sizeLimit, bool volumeAccess,
                  bool writeProtect);
  bool CloseDevice();
  bool ReadRaw(void* buffer, uint32_t& length, uint64_t offset);
  bool WriteRaw(const void* buffer, uint32_t& length, uint64_t offset);
  bool CopyTo(DiskImageEngine& target);
  bool ReportProgress(uint64_t value, uint32_t mode);
  void SetProgressCallback(ProgressCallback callback, void* context);
  bool GetDiskNumList(uint32_t listOffs, uint32_t& mask, bool useService);
  bool GetDiskInfo(int32_t& diskNum, uint32_t& mediaType, uint32_t& driveMask, int64_t& deviceSize,
                   uint64_t& usableSize, uint32_t& heads, uint32_t& sectorsPerTrack,
                   uint32_t& bytesPerSector, uint32_t& partitionCount);
  bool GetDiskDeviceInfo(uint32_t& busType, WideString& propertyText);
  bool IsOpen() const { return device_ != nullptr; }

  // ---- Partition tables ----
  bool ReadPartitionTable();
  // The record of partition index, or null when there is none.
  const DiskPartition* GetPartition(uint32_t index) const;
  bool WritePartitions(bool bootable);
  bool ClearDisk(bool zeroRest);
  bool SetPartitionType(uint32_t index, uint32_t type);

  // ---- Boot and loader code ----
  // The LoaderCodeTable operations with their error code kept as the last error.
  bool SelectSlot(uint32_t loaderCode);
  bool ApplyBootType(uint32_t bootType);
  bool AdjustLoaderCode(uint32_t loaderCode, const char16_t* fileName, const char16_t* oemName,
                        const char16_t* prgName);

  // ---- Volumes and presets ----

  // ---- File list copy ----

  // ---- Image files ----

  // ---- Whole-disk operations ----

  // Fields, in the order of the engine's data model. Public so each subsystem's source file and the
  // tests can reach them; only the engine's own operations change them.
  uint64_t baseOffset_ = 0;
  int32_t diskNum_ = -1;
  DiskDevice* device_ = nullptr;  // owned
  DiskPartition partitions_[kMaxPartitions];
  uint32_t partitionCount_ = 0;
  uint32_t driveMask_ = 0;
  uint32_t mediaType_ = 0;
  int64_t deviceSize_ = 0;
  uint32_t busType_ = 0;
  WideString propertyText_;
  uint64_t usableSize_ = 0;
  uint32_t cylinders_ = 0;
  uint32_t heads_ = 32;
  uint32_t sectorsPerTrack_ = 63;
  uint32_t bytesPerSector_ = 512;
  LoaderCodeTable loaderCode_;
  uint32_t lastError_ = 0;
  ProgressCallback progressCallback_ = nullptr;
  void* progressContext_ = nullptr;
  uint64_t phaseTotal_ = 0;
  uint64_t overallTotal_ = 0;
  uint64_t accumulated_ = 0;
  int64_t partitionSizePresets_[kMaxPartitions] = {0x1FFFFFFFE00};
  Volume* volumes_[kMaxPartitions] = {};  // owned
  VolumePreset volumePresets_[kMaxPartitions];
};
