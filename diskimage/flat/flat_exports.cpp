// The plain exports: each converts its arguments and calls the member handler of the same name on
// the one process-wide object. Without that object (before DI_Initialize) the exports answer 6
// (ERROR_INVALID_HANDLE) and change nothing.
#include <atomic>
#include <new>

#include "automation/ansi_argument.h"
#include "automation/disk_image_object.h"
#include "flat/qvdiskimage.h"
#include "qv/winerror.h"

namespace {

// Read by DI_ProgressFunc on a second thread while a long call runs on the first.
std::atomic<CDiskImage*> globalObject{nullptr};

// Used by the exports that return a DiskImageResult. The others have no room for an error code:
// they return 0 or null, or do nothing.
constexpr DiskImageResult kNoObject = QV_DISKIMAGE_RESULT(ERROR_INVALID_HANDLE);

// Loads the pointer without taking a reference, so the object must not be released by
// DI_Deinitialize while an export still works with it.
CDiskImage* Global() { return globalObject.load(); }

// An int64 out-parameter filled through the handler's CY slot.
class RawOut {
 public:
  // A null target is allowed and means that the caller does not want this value.
  explicit RawOut(int64_t* target) : target_(target) {}
  // Runs when the export returns, after the handler has finished, and stores the value whether the
  // handler succeeded or failed. If Slot was not called, the target is left alone.
  ~RawOut() {
    if (target_ != nullptr && written_) *target_ = value_.int64;
  }
  // A copy would write to the same target a second time when it is destroyed.
  RawOut(const RawOut&) = delete;
  RawOut& operator=(const RawOut&) = delete;
  CY* Slot() {
    // Null is passed on as null, so the handler sees the missing out-parameter as it would without
    // the wrapper.
    if (target_ == nullptr) return nullptr;
    written_ = true;
    // Starting from the caller's value keeps it intact when the handler writes nothing: a target
    // holding -1 goes in as -1 and comes back as -1.
    value_.int64 = *target_;
    return &value_;
  }

 private:
  int64_t* target_;
  CY value_{};
  bool written_ = false;
};

// Stores the integer unscaled. Read as currency, a CY counts ten-thousandths, so Raw(512) would
// show as 0.0512; here only the int64 member matters.
CY Raw(int64_t value) {
  CY cy;
  cy.int64 = value;
  return cy;
}

// The text as the handlers take it, or the memory failure when it cannot be converted.
#define QV_ANSI(name, text)                    \
  AnsiArgument name(text);                     \
  if (name.Get() == nullptr) return kResultNoMemory

}  // namespace

// A second call releases the current object and starts with a new one, so settings held by the old
// object are gone. If the allocation fails, no object is left and later exports answer as if
// DI_Initialize had not been called.
DiskImageResult DI_Initialize(void) {
  DI_Deinitialize();
  CDiskImage* created = new (std::nothrow) CDiskImage;
  if (created == nullptr) return kResultNoMemory;
  globalObject = created;
  return 0;
}

// The exchange takes the pointer out in one atomic step, so two calls cannot release the same
// object twice, and exports that start afterwards find none. Calling it without an object does
// nothing.
void DI_Deinitialize(void) {
  CDiskImage* object = globalObject.exchange(nullptr);
  if (object != nullptr) object->Release();
}

BSTR DI_GetImageFilename(void) {
  CDiskImage* object = Global();
  return object != nullptr ? object->GetImageFilename() : nullptr;
}

void DI_SetImageFilename(const WCHAR* imageFilename) {
  CDiskImage* object = Global();
  if (object == nullptr) return;
  // QV_ANSI cannot be used here because it returns a result code from the export, and this one
  // returns void. A null from a failed conversion therefore goes to the handler.
  AnsiArgument name(imageFilename);
  object->SetImageFilename(name.Get());
}

int32_t DI_GetImageService(void) {
  CDiskImage* object = Global();
  return object != nullptr ? object->GetImageService() : 0;
}

void DI_SetImageService(int32_t imageService) {
  if (CDiskImage* object = Global()) object->SetImageService(imageService);
}

void DI_ProgressFuncReset(void) {
  if (CDiskImage* object = Global()) object->ProgressFuncReset();
}

// Returns the handler's plain number, so a missing object gives 0 and not kNoObject.
int32_t DI_ProgressFunc(int32_t cancelFunc) {
  CDiskImage* object = Global();
  return object != nullptr ? object->ProgressFunc(cancelFunc) : 0;
}

DiskImageResult DI_SetDiskGeometry(int32_t tracksPerCylinder, int32_t sectorsPerTrack,
                                   int32_t bytesPerSector) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->SetDiskGeometry(tracksPerCylinder, sectorsPerTrack, bytesPerSector);
}

DiskImageResult DI_GetDiskNumList(int32_t* diskNumList, int32_t listOffs) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->GetDiskNumList(diskNumList, listOffs);
}

DiskImageResult DI_GetDiskInfo(int32_t* diskNum, int32_t* mediaType, int32_t* logicalDrives,
                               int64_t* diskSize, int32_t* tracksPerCylinder,
                               int32_t* sectorsPerTrack, int32_t* bytesPerSector,
                               int32_t* partitionCnt) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // Must be a named local: it has to outlive the handler call, and its destructor then copies the
  // size to diskSize. The 32-bit out-parameters need no conversion and go straight through.
  RawOut size(diskSize);
  return object->GetDiskInfo(diskNum, mediaType, logicalDrives, size.Slot(), tracksPerCylinder,
                             sectorsPerTrack, bytesPerSector, partitionCnt);
}

DiskImageResult DI_OpenDiskImage(int32_t diskNum, int32_t volumeAccess, int32_t writeProtect) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->OpenDiskImage(diskNum, volumeAccess, writeProtect);
}

DiskImageResult DI_CreateDiskImage(int32_t diskNum, int32_t overwrite, int64_t diskSize,
                                   int32_t bootType) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // The size keeps its integer value inside the CY: 96 MiB arrives as int64 100663296.
  return object->CreateDiskImage(diskNum, overwrite, Raw(diskSize), bootType);
}

DiskImageResult DI_RestoreDiskImage(int32_t diskNum, int32_t overwrite, const WCHAR* filename) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // Expands to a declaration and an if that may return, so it has to stand as a statement of its
  // own in the body. It comes after the object check, so a missing object is reported ahead of a
  // failed conversion.
  QV_ANSI(name, filename);
  return object->RestoreDiskImage(diskNum, overwrite, name.Get());
}

DiskImageResult DI_SaveDiskImage(const WCHAR* filename, int32_t compression, int32_t overwrite) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(name, filename);
  return object->SaveDiskImage(name.Get(), compression, overwrite);
}

DiskImageResult DI_CopyDiskImage(int32_t diskNum) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->CopyDiskImage(diskNum);
}

DiskImageResult DI_FlushDiskImage(void) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->FlushDiskImage();
}

DiskImageResult DI_CloseDiskImage(void) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->CloseDiskImage();
}

DiskImageResult DI_CopyFilesToDiskImage(const WCHAR* fileList, int32_t overwrite,
                                        int32_t skipErrors) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(list, fileList);
  return object->CopyFilesToDiskImage(list.Get(), overwrite, skipErrors);
}

DiskImageResult DI_GetPartitionInfo(int32_t partitionNum, int32_t* partitionType,
                                    int64_t* partitionSize, int64_t* volumeSize) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // Locals are destroyed in reverse order, so volumeSize is stored before partitionSize. If a
  // caller passes the same address for both, the partition size is what remains.
  RawOut partition(partitionSize), volume(volumeSize);
  return object->GetPartitionInfo(partitionNum, partitionType, partition.Slot(), volume.Slot());
}

DiskImageResult DI_GetVolumeInfo(int32_t volumeNum, int32_t* format, BSTR* volumename,
                                 int64_t* dataSize, int64_t* freeSize) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // Only the two int64 values need a slot; the format and the BSTR pointer are handed over
  // unchanged. Inside this body the name free means the local, not the C library function.
  RawOut data(dataSize), free(freeSize);
  return object->GetVolumeInfo(volumeNum, format, volumename, data.Slot(), free.Slot());
}

DiskImageResult DI_CheckVolume(int32_t volumeNum, int32_t* checkResult, BSTR* checkResultString) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->CheckVolume(volumeNum, checkResult, checkResultString);
}

DiskImageResult DI_SetCurrentVolumeDir(int32_t volumeNum, const WCHAR* currentPathname) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(path, currentPathname);
  return object->SetCurrentVolumeDir(volumeNum, path.Get());
}

DiskImageResult DI_GetCurrentVolumeDir(int32_t volumeNum, BSTR* currentPathname) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->GetCurrentVolumeDir(volumeNum, currentPathname);
}

DiskImageResult DI_FindNextVolumeDirEntry(int32_t volumeNum, int32_t findFirstEntry,
                                          int32_t attributeMask, BSTR* entryName,
                                          int32_t* entryAttributes) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->FindNextVolumeDirEntry(volumeNum, findFirstEntry, attributeMask, entryName,
                                        entryAttributes);
}

DiskImageResult DI_GetVolumeDirEntryInfo(int32_t volumeNum, const WCHAR* pathname,
                                         int32_t* entryAttributes, int64_t* fileSize,
                                         int64_t* creationTime, int64_t* lastAccessTime,
                                         int64_t* lastWriteTime) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // Converted before the RawOut locals exist, so a failure here returns with all the caller's
  // values untouched.
  QV_ANSI(path, pathname);
  // Each slot is independent: a caller who wants only the size can pass null for the three times,
  // and the handler then gets three null slots. The times travel as plain int64 values, just like
  // the size.
  RawOut size(fileSize), created(creationTime), accessed(lastAccessTime), written(lastWriteTime);
  return object->GetVolumeDirEntryInfo(volumeNum, path.Get(), entryAttributes, size.Slot(),
                                       created.Slot(), accessed.Slot(), written.Slot());
}

DiskImageResult DI_CreateVolumeDir(int32_t volumeNum, const WCHAR* pathname) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(path, pathname);
  return object->CreateVolumeDir(volumeNum, path.Get());
}

DiskImageResult DI_DeleteVolumeDir(int32_t volumeNum, const WCHAR* pathname) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(path, pathname);
  return object->DeleteVolumeDir(volumeNum, path.Get());
}

DiskImageResult DI_CopyFileToVolume(int32_t volumeNum, const WCHAR* sourceFile,
                                    const WCHAR* pathname, int32_t overwrite) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(source, sourceFile);
  // If this second conversion fails, the early return destroys the first converted text, and the
  // handler is not called.
  QV_ANSI(path, pathname);
  return object->CopyFileToVolume(volumeNum, source.Get(), path.Get(), overwrite);
}

// The host file comes before the volume path, as in DI_CopyFileToVolume, although the data flows
// the other way. Swapping the two would compile, since both have the same type.
DiskImageResult DI_CopyFileFromVolume(int32_t volumeNum, const WCHAR* destinationFile,
                                      const WCHAR* pathname, int32_t overwrite) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(destination, destinationFile);
  QV_ANSI(path, pathname);
  return object->CopyFileFromVolume(volumeNum, destination.Get(), path.Get(), overwrite);
}

DiskImageResult DI_DeleteVolumeFile(int32_t volumeNum, const WCHAR* pathname) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  QV_ANSI(path, pathname);
  return object->DeleteVolumeFile(volumeNum, path.Get());
}

// Without an object the preset is dropped without notice and not kept for later, so DI_Initialize
// has to come first. The same holds for the other preset exports.
void DI_PresetPartitionSize(int32_t partitionNum, int64_t partitionSize) {
  if (CDiskImage* object = Global()) object->PresetPartitionSize(partitionNum, Raw(partitionSize));
}

void DI_PresetVolumeName(int32_t volumeNum, const WCHAR* volumename) {
  CDiskImage* object = Global();
  if (object == nullptr) return;
  // The converted text lives until the end of the export and so covers the handler call. As in
  // DI_SetImageFilename, a failed conversion reaches the handler as null.
  AnsiArgument name(volumename);
  object->PresetVolumeName(volumeNum, name.Get());
}

void DI_PresetVolumeUndefinedConf(int32_t volumeNum) {
  if (CDiskImage* object = Global()) object->PresetVolumeUndefinedConf(volumeNum);
}

void DI_PresetVolumeFatConf(int32_t volumeNum, int32_t useStandardConf, int32_t useLongNames,
                            int32_t allowFat32, int32_t fatNum, int32_t clusterSize,
                            int32_t rootDirCnt) {
  if (CDiskImage* object = Global())
    object->PresetVolumeFatConf(volumeNum, useStandardConf, useLongNames, allowFat32, fatNum,
                                clusterSize, rootDirCnt);
}

void DI_PresetVolumePartition(int32_t volumeNum, int32_t volumePartition) {
  if (CDiskImage* object = Global()) object->PresetVolumePartition(volumeNum, volumePartition);
}

DiskImageResult DI_AdjustLoaderCode(int32_t loaderCode, const WCHAR* loaderCodeFilename,
                                    const WCHAR* oemName, const WCHAR* prgName) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  // All three texts are converted before the handler runs, so a failure in any of them returns the
  // memory error with no loader code adjusted.
  QV_ANSI(fileName, loaderCodeFilename);
  QV_ANSI(oem, oemName);
  QV_ANSI(program, prgName);
  return object->AdjustLoaderCode(loaderCode, fileName.Get(), oem.Get(), program.Get());
}

// The second parameter has no name and its value is ignored; it only holds its place in the
// signature. The handler receives a null pointer in that position.
DiskImageResult DI_GetDiskDeviceInfo(int32_t* busType, int32_t, BSTR* propertyStr) {
  CDiskImage* object = Global();
  if (object == nullptr) return kNoObject;
  return object->GetDiskDeviceInfo(busType, nullptr, propertyStr);
}
