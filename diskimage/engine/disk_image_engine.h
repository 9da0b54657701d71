// The working object of the disk image library: the open disk device, its geometry and partitions,
// the mounted volumes, the presets for new disks, the boot code slots, the last error and progress.
// Operations return a success flag; on failure GetError() holds a Windows error code.
// Each subsystem defines its operations in its own source file; keep declarations in its section.
#pragma once
#include <cstdint>
#include <memory>

#include "access/disk_access.h"
#include "boot/loader_code_table.h"
#include "core/wide_string.h"
#include "engine/volume_preset.h"
#include "partition/partition_table.h"

class DiskDevice;
class Volume;
struct VolumeEntryInfo;
struct VolumeInfoRecord;
struct VolumeCheckRecord;

// Receives (context, position, total); returns false to cancel.
using ProgressCallback = bool (*)(void* context, uint64_t position, uint64_t total);

class DiskImageEngine final : public DiskAccess {
 public:
  DiskImageEngine();
  ~DiskImageEngine();
  DiskImageEngine(const DiskImageEngine&) = delete;
  DiskImageEngine& operator=(const DiskImageEngine&) = delete;

  // ---- Engine frame ----
  uint32_t SetError(uint32_t code) override;
  uint32_t GetError() const override { return lastError_; }
  void ClearError() override { lastError_ = 0; }
  // Stores the thread's last Windows error (1 when it is 0); always returns false for tail calls.
  bool FailWithLastError();
  bool SetGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack, uint32_t bytesPerSector);
  bool SetDiskGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack,
                       uint32_t bytesPerSector);
  bool SetUsableSize(int64_t size);
  bool LbaToChs(uint64_t sector, uint8_t chs[3]) const;
  DiskDevice* CreateDevice(bool useService);
  bool OpenDevice(int32_t diskNum, bool useService, uint64_t sizeLimit, bool volumeAccess,
                  bool writeProtect);
  bool CloseDevice();
  bool ReadRaw(void* buffer, uint32_t& length, uint64_t offset) override;
  bool WriteRaw(const void* buffer, uint32_t& length, uint64_t offset) override;
  bool CopyTo(DiskImageEngine& target);
  bool ReportProgress(uint64_t value, uint32_t mode) override;
  void SetProgressCallback(ProgressCallback callback, void* context);
  bool GetDiskNumList(uint32_t listOffs, uint32_t& mask, bool useService);
  bool GetDiskInfo(int32_t& diskNum, uint32_t& mediaType, uint32_t& driveMask, int64_t& deviceSize,
                   uint64_t& usableSize, uint32_t& heads, uint32_t& sectorsPerTrack,
                   uint32_t& bytesPerSector, uint32_t& partitionCount);
  bool GetDiskDeviceInfo(uint32_t& busType, WideString& propertyText);
  bool IsOpen() const { return device_ != nullptr; }
  LoaderCodeTable& LoaderCode() override { return loaderCode_; }
  uint32_t BytesPerSector() const override { return bytesPerSector_; }
  uint32_t Heads() const override { return heads_; }
  uint32_t SectorsPerTrack() const override { return sectorsPerTrack_; }
  uint64_t UsableSize() const override { return usableSize_; }

  // ---- Partition tables ----
  bool ReadPartitionTable();
  const DiskPartition* GetPartition(uint32_t index) const override;
  bool WritePartitions(bool bootable);
  bool ClearDisk(bool zeroRest);
  bool SetPartitionType(uint32_t index, uint32_t type) override;
  // The records read by the last ReadPartitionTable or WritePartitions.
  const PartitionTable& Partitions() const { return partitions_; }
  PartitionTable& Partitions() { return partitions_; }

  // ---- Boot and loader code ----
  // The LoaderCodeTable operations with their error code kept as the last error.
  bool SelectSlot(uint32_t loaderCode);
  bool ApplyBootType(uint32_t bootType);
  bool AdjustLoaderCode(uint32_t loaderCode, const char16_t* fileName, const char16_t* oemName,
                        const char16_t* prgName);

  // ---- Volumes and presets ----
  // Presets for the next CreateDiskImage; an index of 24 or more is ignored.
  void PresetPartitionSize(uint32_t index, int64_t partitionSize);
  void PresetVolumeName(uint32_t index, const char16_t* volumeName);
  void PresetVolumeUndefinedConf(uint32_t index);
  void PresetVolumeFatConf(uint32_t index, bool useStandardConf, bool useLongNames, bool allowFat32,
                           uint32_t fatNum, uint32_t clusterSize, uint32_t rootDirCnt);
  void PresetVolumePartition(uint32_t index, uint32_t volumePartition);
  // The presets' initial values (labels VOLUME_0 ... VOLUME23); called by the constructor.
  void InitPresets();
  // The mounted volume of that number, or null with error 2.
  Volume* GetVolume(uint32_t volumeNum);
  // A new, unmounted volume of that format configured from the preset; null with 11 or 8.
  Volume* CreateVolume(uint32_t format, const VolumePreset& preset);
  static void DestroyVolume(Volume* volume);
  // Volume commands: paths on a volume are UTF-16 with "\"; host paths are converted to ANSI.
  bool GetPartitionInfo(uint32_t partitionNum, uint32_t& partitionType, uint64_t& partitionSize,
                        uint64_t& volumeSize);
  bool GetVolumeInfo(uint32_t volumeNum, VolumeInfoRecord& info);
  bool CheckVolume(uint32_t volumeNum, VolumeCheckRecord& record);
  bool SetCurrentVolumeDir(uint32_t volumeNum, const char16_t* path);
  bool GetCurrentVolumeDir(uint32_t volumeNum, WideString& path);
  bool FindNextVolumeDirEntry(uint32_t volumeNum, bool findFirstEntry, uint32_t attributeMask,
                              VolumeEntryInfo& entry);
  bool GetVolumeDirEntryInfo(uint32_t volumeNum, const char16_t* pathname, VolumeEntryInfo& entry);
  bool CreateVolumeDir(uint32_t volumeNum, const char16_t* pathname);
  bool DeleteVolumeDir(uint32_t volumeNum, const char16_t* pathname);
  bool CopyFileToVolume(uint32_t volumeNum, const char16_t* sourceFile, const char16_t* pathname,
                        bool overwrite);
  bool CopyFileFromVolume(uint32_t volumeNum, const char16_t* destinationFile,
                          const char16_t* pathname, bool overwrite);
  bool DeleteVolumeFile(uint32_t volumeNum, const char16_t* pathname);
  // modifiers: an attribute modifier text (may be null); createDirs creates missing directories.
  bool CopyHostFile(uint32_t volumeNum, const char16_t* sourceFile, const char16_t* pathname,
                    const char16_t* modifiers, bool overwrite, bool createDirs);

  // ---- File list copy ----
  // fileList is cut in place while it is parsed: callers pass their own copy.
  bool CopyFilesToDiskImage(char16_t* fileList, bool overwrite, bool skipErrors);

  // ---- Image files ----
  // A disk kept in a host file behind its header; names are UTF-16 host paths, an empty or null
  // image name makes a temporary file that vanishes when the disk is closed. size < 0 creates the
  // file for a restore: no header and no usable size yet.
  bool OpenImageFile(const char16_t* fileName);
  bool CreateImageFile(const char16_t* fileName, bool overwrite, int64_t size);
  bool RestoreImageFile(const char16_t* fileName);
  bool SaveImageFile(const char16_t* fileName, uint32_t compression, bool overwrite);
  // The whole usable size between a file (positioned behind its header) and the disk.
  bool CopyFileToDisk(void* file, bool compressed);
  bool CopyDiskToFile(void* file, uint32_t compression);

  // ---- Whole-disk operations ----
  // imageFilename names the file used when diskNum is negative; imageService reaches physical
  // disks through the disk-access service.
  bool MountAll();
  bool FormatAll(bool bootable);
  bool FlushAll();
  bool UnmountAll(bool flush);
  bool CloseAll();
  bool OpenDiskImage(int32_t diskNum, bool volumeAccess, bool writeProtect,
                     const char16_t* imageFilename, bool imageService);
  bool CreateDiskImage(int32_t diskNum, bool overwrite, int64_t diskSize, uint32_t bootType,
                       const char16_t* imageFilename, bool imageService);
  bool RestoreDiskImage(int32_t diskNum, bool overwrite, const char16_t* fileName,
                        const char16_t* imageFilename, bool imageService);
  bool SaveDiskImage(const char16_t* fileName, uint32_t compression, bool overwrite);
  bool CopyDiskImage(int32_t diskNum, bool imageService);
  bool FlushDiskImage();
  bool CloseDiskImage();

  // Fields, in the order of the engine's data model. Public so each subsystem's source file and the
  // tests can reach them; only the engine's own operations change them.
  uint64_t baseOffset_ = 0;
  int32_t diskNum_ = -1;
  DiskDevice* device_ = nullptr;  // owned
  PartitionTable partitions_;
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
