/* The disk image library's identifiers and its plain exports, usable from C and C++.
 *
 * The automation class "QvDiskImage.DiskImage" (coclass DiskImage, dispinterface IDiskImage) is
 * reached through CoCreateInstance; the DI_ functions below drive one process-wide object without
 * COM. Call DI_Initialize first and DI_Deinitialize last; changes not flushed with
 * DI_FlushDiskImage or DI_CloseDiskImage are lost when the object goes.
 *
 * Strings going in are NUL-terminated UTF-16 (a null pointer counts as ""); they pass through the
 * ANSI code page, so characters it cannot show are lost. Strings coming out are BSTRs the caller
 * frees with SysFreeString. Every out-pointer may be null. Results are 0 on success, else
 * 0x80080000 | the Windows error code.
 */
#ifndef QV_DISKIMAGE_FLAT_QVDISKIMAGE_H
#define QV_DISKIMAGE_FLAT_QVDISKIMAGE_H

#include "qv/oleauto.h"

#define QV_DISKIMAGE_PROGID "QvDiskImage.DiskImage"

/* {6F1C2A40-93B7-4E25-A8D1-5C0E7B3F9A12} */
#define QV_CLSID_DISKIMAGE_INIT \
  {0x6F1C2A40, 0x93B7, 0x4E25, {0xA8, 0xD1, 0x5C, 0x0E, 0x7B, 0x3F, 0x9A, 0x12}}
/* {6F1C2A41-93B7-4E25-A8D1-5C0E7B3F9A12} */
#define QV_IID_IDISKIMAGE_INIT \
  {0x6F1C2A41, 0x93B7, 0x4E25, {0xA8, 0xD1, 0x5C, 0x0E, 0x7B, 0x3F, 0x9A, 0x12}}
/* {6F1C2A42-93B7-4E25-A8D1-5C0E7B3F9A12} */
#define QV_LIBID_QVDISKIMAGE_INIT \
  {0x6F1C2A42, 0x93B7, 0x4E25, {0xA8, 0xD1, 0x5C, 0x0E, 0x7B, 0x3F, 0x9A, 0x12}}

/* A member's result: 0, or 0x80080000 | a Windows error code. */
typedef int32_t DiskImageResult;

#define QV_DISKIMAGE_RESULT(code) ((DiskImageResult)(0x80080000u | (uint32_t)(code)))

QV_EXTERN_C_BEGIN

/* Inside the library and its tests only (not exported): clients name the class by its ProgID or
 * build the identifiers from the _INIT macros above. */
extern const CLSID CLSID_DiskImage;
extern const IID IID_IDiskImage;
extern const GUID LIBID_QvDiskImage;

/* The type library "QvDiskImage" in its source form (ODL text, NUL-terminated); not exported. */
extern const char QvDiskImageTypeLibrary[];

/* COM entry points. */
QVAPI HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);
QVAPI HRESULT DllCanUnloadNow(void);
QVAPI HRESULT DllRegisterServer(void);
QVAPI HRESULT DllUnregisterServer(void);

/* The global object. */
QVAPI DiskImageResult DI_Initialize(void);
QVAPI void DI_Deinitialize(void);

QVAPI BSTR DI_GetImageFilename(void);
QVAPI void DI_SetImageFilename(const WCHAR* imageFilename);
QVAPI int32_t DI_GetImageService(void);
QVAPI void DI_SetImageService(int32_t imageService);
QVAPI void DI_ProgressFuncReset(void);
/* May be called from a second thread while a long call runs: a nonzero cancelFunc makes the running
 * operation fail with 0x800804C7 at its next progress report. Returns the percentage 0..100. */
QVAPI int32_t DI_ProgressFunc(int32_t cancelFunc);

QVAPI DiskImageResult DI_SetDiskGeometry(int32_t tracksPerCylinder, int32_t sectorsPerTrack,
                                         int32_t bytesPerSector);
QVAPI DiskImageResult DI_GetDiskNumList(int32_t* diskNumList, int32_t listOffs);
QVAPI DiskImageResult DI_GetDiskInfo(int32_t* diskNum, int32_t* mediaType, int32_t* logicalDrives,
                                     int64_t* diskSize, int32_t* tracksPerCylinder,
                                     int32_t* sectorsPerTrack, int32_t* bytesPerSector,
                                     int32_t* partitionCnt);
QVAPI DiskImageResult DI_OpenDiskImage(int32_t diskNum, int32_t volumeAccess, int32_t writeProtect);
QVAPI DiskImageResult DI_CreateDiskImage(int32_t diskNum, int32_t overwrite, int64_t diskSize,
                                         int32_t bootType);
QVAPI DiskImageResult DI_RestoreDiskImage(int32_t diskNum, int32_t overwrite,
                                          const WCHAR* filename);
QVAPI DiskImageResult DI_SaveDiskImage(const WCHAR* filename, int32_t compression,
                                       int32_t overwrite);
QVAPI DiskImageResult DI_CopyDiskImage(int32_t diskNum);
QVAPI DiskImageResult DI_FlushDiskImage(void);
QVAPI DiskImageResult DI_CloseDiskImage(void);
QVAPI DiskImageResult DI_CopyFilesToDiskImage(const WCHAR* fileList, int32_t overwrite,
                                              int32_t skipErrors);
QVAPI DiskImageResult DI_GetPartitionInfo(int32_t partitionNum, int32_t* partitionType,
                                          int64_t* partitionSize, int64_t* volumeSize);
QVAPI DiskImageResult DI_GetVolumeInfo(int32_t volumeNum, int32_t* format, BSTR* volumename,
                                       int64_t* dataSize, int64_t* freeSize);
QVAPI DiskImageResult DI_CheckVolume(int32_t volumeNum, int32_t* checkResult,
                                     BSTR* checkResultString);
QVAPI DiskImageResult DI_SetCurrentVolumeDir(int32_t volumeNum, const WCHAR* currentPathname);
QVAPI DiskImageResult DI_GetCurrentVolumeDir(int32_t volumeNum, BSTR* currentPathname);
QVAPI DiskImageResult DI_FindNextVolumeDirEntry(int32_t volumeNum, int32_t findFirstEntry,
                                                int32_t attributeMask, BSTR* entryName,
                                                int32_t* entryAttributes);
/* Times are FILETIME ticks (100 ns since 1601). */
QVAPI DiskImageResult DI_GetVolumeDirEntryInfo(int32_t volumeNum, const WCHAR* pathname,
                                               int32_t* entryAttributes, int64_t* fileSize,
                                               int64_t* creationTime, int64_t* lastAccessTime,
                                               int64_t* lastWriteTime);
QVAPI DiskImageResult DI_CreateVolumeDir(int32_t volumeNum, const WCHAR* pathname);
QVAPI DiskImageResult DI_DeleteVolumeDir(int32_t volumeNum, const WCHAR* pathname);
QVAPI DiskImageResult DI_CopyFileToVolume(int32_t volumeNum, const WCHAR* sourceFile,
                                          const WCHAR* pathname, int32_t overwrite);
QVAPI DiskImageResult DI_CopyFileFromVolume(int32_t volumeNum, const WCHAR* destinationFile,
                                            const WCHAR* pathname, int32_t overwrite);
QVAPI DiskImageResult DI_DeleteVolumeFile(int32_t volumeNum, const WCHAR* pathname);
QVAPI void DI_PresetPartitionSize(int32_t partitionNum, int64_t partitionSize);
QVAPI void DI_PresetVolumeName(int32_t volumeNum, const WCHAR* volumename);
QVAPI void DI_PresetVolumeUndefinedConf(int32_t volumeNum);
QVAPI void DI_PresetVolumeFatConf(int32_t volumeNum, int32_t useStandardConf, int32_t useLongNames,
                                  int32_t allowFat32, int32_t fatNum, int32_t clusterSize,
                                  int32_t rootDirCnt);
QVAPI void DI_PresetVolumePartition(int32_t volumeNum, int32_t volumePartition);
QVAPI DiskImageResult DI_AdjustLoaderCode(int32_t loaderCode, const WCHAR* loaderCodeFilename,
                                          const WCHAR* oemName, const WCHAR* prgName);
/* reserved is not used. */
QVAPI DiskImageResult DI_GetDiskDeviceInfo(int32_t* busType, int32_t reserved, BSTR* propertyStr);

QV_EXTERN_C_END

#endif
