// The library's automation object: one engine, the image file name, the service switch and the
// progress state, served to clients through IDispatch by DISPID. The member handlers below are
// shared by the dispatch table and the flat exports; string inputs arrive as ANSI text (null when
// their conversion ran out of memory).
#pragma once
#include <atomic>
#include <cstdint>

#include "core/wide_string.h"
#include "engine/disk_image_engine.h"
#include "qv/oleauto.h"

// 0, or 0x80080000 | the engine's last error.
using DiskImageResultCode = LONG;
constexpr DiskImageResultCode kResultFacility = static_cast<LONG>(0x80080000u);
constexpr DiskImageResultCode kResultNoMemory = static_cast<LONG>(0x80080008u);

class CDiskImage final : public IDispatch {
 public:
  CDiskImage();
  ~CDiskImage();
  CDiskImage(const CDiskImage&) = delete;
  CDiskImage& operator=(const CDiskImage&) = delete;

  // IUnknown: the object deletes itself when its last reference goes.
  HRESULT QueryInterface(const IID& iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // IDispatch over the dispatch table; no type information is handed out.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID locale, void** typeInfo) override;
  HRESULT GetIDsOfNames(const IID& iid, LPOLESTR* names, UINT count, LCID locale,
                        DISPID* ids) override;
  HRESULT Invoke(DISPID member, const IID& iid, LCID locale, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // ---- Member handlers, in DISPID order ----
  BSTR GetImageFilename();
  void SetImageFilename(const char* imageFilename);
  BOOL GetImageService();
  void SetImageService(BOOL imageService);
  void ProgressFuncReset();
  LONG ProgressFunc(LONG cancelFunc);
  LONG SetDiskGeometry(LONG tracksPerCylinder, LONG sectorsPerTrack, LONG bytesPerSector);
  LONG GetDiskNumList(LONG* diskNumList, LONG listOffs);
  LONG GetDiskInfo(LONG* diskNum, LONG* mediaType, LONG* logicalDrives, CY* diskSize,
                   LONG* tracksPerCylinder, LONG* sectorsPerTrack, LONG* bytesPerSector,
                   LONG* partitionCnt);
  LONG OpenDiskImage(LONG diskNum, BOOL volumeAccess, BOOL writeProtect);
  LONG CreateDiskImage(LONG diskNum, BOOL overwrite, CY diskSize, LONG bootType);
  LONG RestoreDiskImage(LONG diskNum, BOOL overwrite, const char* filename);
  LONG SaveDiskImage(const char* filename, LONG compression, BOOL overwrite);
  LONG CopyDiskImage(LONG diskNum);
  LONG FlushDiskImage();
  LONG CloseDiskImage();
  LONG CopyFilesToDiskImage(const char* fileList, BOOL overwrite, BOOL skipErrors);
  LONG GetPartitionInfo(LONG partitionNum, LONG* partitionType, CY* partitionSize,
                        CY* volumeSize);
  LONG GetVolumeInfo(LONG volumeNum, LONG* format, BSTR* volumename, CY* dataSize, CY* freeSize);
  LONG CheckVolume(LONG volumeNum, LONG* checkResult, BSTR* checkResultString);
  LONG SetCurrentVolumeDir(LONG volumeNum, const char* currentPathname);
  LONG GetCurrentVolumeDir(LONG volumeNum, BSTR* currentPathname);
  LONG FindNextVolumeDirEntry(LONG volumeNum, BOOL findFirstEntry, LONG attributeMask,
                              BSTR* entryName, LONG* entryAttributes);
  LONG GetVolumeDirEntryInfo(LONG volumeNum, const char* pathname, LONG* entryAttributes,
                             CY* fileSize, CY* creationTime, CY* lastAccessTime,
                             CY* lastWriteTime);
  LONG CreateVolumeDir(LONG volumeNum, const char* pathname);
  LONG DeleteVolumeDir(LONG volumeNum, const char* pathname);
  LONG CopyFileToVolume(LONG volumeNum, const char* sourceFile, const char* pathname,
                        BOOL overwrite);
  LONG CopyFileFromVolume(LONG volumeNum, const char* destinationFile, const char* pathname,
                          BOOL overwrite);
  LONG DeleteVolumeFile(LONG volumeNum, const char* pathname);
  void PresetPartitionSize(LONG partitionNum, CY partitionSize);
  void PresetVolumeName(LONG volumeNum, const char* volumename);
  void PresetVolumeUndefinedConf(LONG volumeNum);
  void PresetVolumeFatConf(LONG volumeNum, BOOL useStandardConf, BOOL useLongNames,
                           BOOL allowFat32, LONG fatNum, LONG clusterSize, LONG rootDirCnt);
  void PresetVolumePartition(LONG volumeNum, LONG volumePartition);
  LONG AdjustLoaderCode(LONG loaderCode, const char* loaderCodeFilename, const char* oemName,
                        const char* prgName);
  // reserved is neither read nor written.
  LONG GetDiskDeviceInfo(LONG* busType, LONG* reserved, BSTR* propertyStr);

  // Whether the service control manager knows the disk-access service.
  static bool IsServiceInstalled();

  DiskImageEngine& Engine() { return engine_; }

 private:
  // Engine callback: keeps the percentage and asks to stop while the cancel flag is set.
  static bool OnProgress(void* context, uint64_t position, uint64_t total);
  void OnFinalRelease();
  // 0 when ok, else the facility code with the engine's last error.
  LONG Result(bool ok) const;

  DiskImageEngine engine_;
  // Written by the running operation and read by another thread, or the other way round.
  std::atomic<int32_t> percentage_{0};
  std::atomic<int32_t> cancelFlag_{0};
  WideString imageFilename_;
  uint8_t imageService_ = 0;
  std::atomic<ULONG> references_{1};
};
