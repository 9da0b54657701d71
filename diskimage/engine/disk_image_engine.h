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
  // A new, unopened device object; null when it cannot be made.
  std::unique_ptr<DiskDevice> CreateDevice(bool useService);
  bool OpenDevice(int32_t diskNum, bool useService, uint64_t sizeLimit, bool volumeAccess,
                  bool writeProtect);
  // OpenDevice on a device object the caller made (null fails with 8).
  bool OpenWithDevice(std::unique_ptr<DiskDevice> device, int32_t diskNum, uint64_t sizeLimit,
                      bool volumeAccess, bool writeProtect);
  // Takes a device that is already open as the disk, without asking it anything: an image file
  // behind its header, or a disk made up in memory. Geometry and usable size stay as they are;
  // there are no partitions until the table is read.
  void AttachDevice(std::unique_ptr<DiskDevice> device, int32_t diskNum, uint64_t baseOffset,
                    int64_t deviceSize);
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
  // What the last open found out about the device, kept until the close (the disk number beyond).
  int32_t DiskNum() const { return diskNum_; }
  uint64_t BaseOffset() const { return baseOffset_; }
  int64_t DeviceSize() const { return deviceSize_; }
  uint32_t DriveMask() const { return driveMask_; }
  uint32_t MediaType() const { return mediaType_; }
  uint32_t BusType() const { return busType_; }
  const WideString& PropertyText() const { return propertyText_; }
  uint32_t Cylinders() const { return cylinders_; }
  ProgressCallback GetProgressCallback() const { return progressCallback_; }
  void* GetProgressContext() const { return progressContext_; }
  // The running totals of ReportProgress.
  uint64_t OverallTotal() const { return overallTotal_; }
  uint64_t PhaseTotal() const { return phaseTotal_; }
  uint64_t AccumulatedProgress() const { return accumulated_; }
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
  // The whole volume preset as given, without the limits the other presets apply.
  void PresetVolume(uint32_t index, const VolumePreset& preset);
  // The presets' initial values (labels VOLUME_0 ... VOLUME23); called by the constructor.
  void InitPresets();
  // The presets of index (below 24).
  int64_t PartitionSizePreset(uint32_t index) const { return partitionSizePresets_[index]; }
  const VolumePreset& GetVolumePreset(uint32_t index) const { return volumePresets_[index]; }
  // The mounted volume of that number, or null with error 2.
  Volume* GetVolume(uint32_t volumeNum);
  // The same without touching the last error.
  Volume* MountedVolume(uint32_t volumeNum) const;
  // A new, unmounted volume of that format configured from the preset; null with 11 or 8.
  std::unique_ptr<Volume> CreateVolume(uint32_t format, const VolumePreset& preset);
  // Makes a volume mounted by hand the volume of that number (below 24); one already there goes
  // without being unmounted.
  void AdoptVolume(uint32_t volumeNum, std::unique_ptr<Volume> volume);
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
  // False (32) when the image file named would be the restore's own source, by any of its names.
  bool CheckRestoreTarget(const char16_t* imageFilename, const char16_t* fileName);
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

 private:
  // ---- Image files ----
  // The open image file's handle, or INVALID_HANDLE_VALUE when the disk is a device.
  void* ImageDiskHandle() const;

  // The open disk (device, partitions, geometry), its loader code slots, the last error and the
  // progress, then the presets and volumes of its partitions.
  uint64_t baseOffset_ = 0;
  int32_t diskNum_ = -1;
  std::unique_ptr<DiskDevice> device_;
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
  std::unique_ptr<Volume> volumes_[kMaxPartitions];
  VolumePreset volumePresets_[kMaxPartitions];
};
