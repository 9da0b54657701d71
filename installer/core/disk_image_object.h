// The disk image library's automation object "QvDiskImage.DiskImage", called by DISPID only: the
// installer never links the library. Each member returns the library's DiskImageResult (0 =
// success) or nothing, as the object's dispatch table says. A call that the object itself refuses,
// and an object that cannot be created, are run-time failures (RuntimeError) of the caller.
#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "qv/oleauto.h"
#include "vb_boolean.h"

inline constexpr int kErrCannotCreateObject = 429;
inline constexpr int kErrAutomation = 440;

class clsDiskImage {
 public:
  // Takes over one reference.
  explicit clsDiskImage(IDispatch* object) : object_(object) {}
  ~clsDiskImage();
  clsDiskImage(const clsDiskImage&) = delete;
  clsDiskImage& operator=(const clsDiskImage&) = delete;

  // Created through the registered ProgID; throws RuntimeError 429 when that fails.
  static IDispatch* Create();

  QString ImageFilename();
  void SetImageFilename(const QString& value);
  VbBoolean ImageService();
  void SetImageService(VbBoolean value);
  void ProgressFuncReset();
  int32_t ProgressFunc(VbBoolean CancelFunc);
  int32_t SetDiskGeometry(int32_t TracksPerCylinder, int32_t SectorsPerTrack, int32_t BytesPerSector);
  int32_t GetDiskNumList(int32_t& DiskNumList, int32_t ListOffs);
  int32_t GetDiskInfo(int32_t& DiskNum, int32_t& MediaType, int32_t& LogicalDrives, int64_t& DiskSize,
                      int32_t& TracksPerCylinder, int32_t& SectorsPerTrack, int32_t& BytesPerSector,
                      int32_t& PartitionCnt);
  int32_t OpenDiskImage(int32_t DiskNum, VbBoolean VolumeAccess, VbBoolean WriteProtect);
  int32_t CreateDiskImage(int32_t DiskNum, VbBoolean Overwrite, int64_t DiskSize, int32_t BootType);
  int32_t RestoreDiskImage(int32_t DiskNum, VbBoolean Overwrite, const QString& Filename);
  int32_t SaveDiskImage(const QString& Filename, int32_t Compression, VbBoolean Overwrite);
  int32_t CopyDiskImage(int32_t DiskNum);
  int32_t FlushDiskImage();
  int32_t CloseDiskImage();
  int32_t CopyFilesToDiskImage(const QString& FileList, VbBoolean Overwrite, VbBoolean SkipErrors);
  int32_t GetPartitionInfo(int32_t PartitionNum, int32_t& PartitionType, int64_t& PartitionSize,
                           int64_t& VolumeSize);
  int32_t GetVolumeInfo(int32_t VolumeNum, int32_t& Format, QString& Volumename, int64_t& DataSize,
                        int64_t& FreeSize);
  int32_t CheckVolume(int32_t VolumeNum, int32_t& CheckResult, QString& CheckResultString);
  int32_t SetCurrentVolumeDir(int32_t VolumeNum, const QString& CurrentPathname);
  int32_t GetCurrentVolumeDir(int32_t VolumeNum, QString& CurrentPathname);
  int32_t FindNextVolumeDirEntry(int32_t VolumeNum, VbBoolean FindFirstEntry, int32_t AttributeMask,
                                 QString& EntryName, int32_t& EntryAttributes);
  int32_t GetVolumeDirEntryInfo(int32_t VolumeNum, const QString& Pathname, int32_t& EntryAttributes,
                                int64_t& FileSize, int64_t& CreationTime, int64_t& LastAccessTime,
                                int64_t& LastWriteTime);
  int32_t CreateVolumeDir(int32_t VolumeNum, const QString& Pathname);
  int32_t DeleteVolumeDir(int32_t VolumeNum, const QString& Pathname);
  int32_t CopyFileToVolume(int32_t VolumeNum, const QString& SourceFile, const QString& Pathname,
                           VbBoolean Overwrite);
  int32_t CopyFileFromVolume(int32_t VolumeNum, const QString& DestinationFile,
                             const QString& Pathname, VbBoolean Overwrite);
  int32_t DeleteVolumeFile(int32_t VolumeNum, const QString& Pathname);
  void PresetPartitionSize(int32_t PartitionNum, int64_t PartitionSize);
  void PresetVolumeName(int32_t VolumeNum, const QString& Volumename);
  void PresetVolumeUndefinedConf(int32_t VolumeNum);
  void PresetVolumeFatConf(int32_t VolumeNum, VbBoolean UseStandardConf, VbBoolean UseLongNames,
                           VbBoolean AllowFat32, int32_t FatNum, int32_t ClusterSize,
                           int32_t RootDirCnt);
  void PresetVolumePartition(int32_t VolumeNum, int32_t VolumePartition);
  int32_t AdjustLoaderCode(int32_t LoaderCode, const QString& LoaderCodeFilename,
                           const QString& OemName, const QString& PrgName);
  int32_t GetDiskDeviceInfo(int32_t& BusType, int32_t& Reserved, QString& PropertyStr);

 private:
  VARIANT Call(DISPID id, WORD flags, std::vector<VARIANT> args);
  int32_t CallI4(DISPID id, std::vector<VARIANT> args);
  void CallSub(DISPID id, std::vector<VARIANT> args);

  IDispatch* object_;
};

// The program's one disk image object, created on first use and kept for the program's life.
class DiskImageObjectHolder {
 public:
  clsDiskImage* operator->() { return &Get(); }
  clsDiskImage& Get();
  bool Exists() const { return object_ != nullptr; }
  // Drops the object (tests that change the machine between cases).
  void Release() { object_.reset(); }

 private:
  std::unique_ptr<clsDiskImage> object_;
};

extern DiskImageObjectHolder DiskImageObject;
