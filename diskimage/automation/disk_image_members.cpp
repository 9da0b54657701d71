// The member handlers that call the engine: argument conversions, results and out-parameters.
// Out-parameters may be null and are written only when the engine succeeded.
#include "automation/check_result_string.h"
#include "automation/disk_image_object.h"
#include "volume/volume.h"

namespace {

// Turns ANSI handler input into the engine's UTF-16; false when it was not converted.
bool ToWide(const char* ansi, WideString& wide) { return ansi != nullptr && wide.AssignAnsi(ansi); }

// A null slot means the caller does not want the value. The cast keeps the bits of an unsigned
// 32-bit value, so one with its top bit set reads as a negative LONG.
template <typename T, typename V>
void Store(T* slot, V value) {
  if (slot != nullptr) *slot = static_cast<T>(value);
}

// CY serves here as a plain 64-bit carrier, without the currency scale of 10,000. A client that
// reads it as currency sees 1,474,560 bytes as 147.456 and has to multiply by 10,000.
void StoreRaw(CY* slot, int64_t value) {
  if (slot != nullptr) slot->int64 = value;
}

int64_t FileTimeTicks(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4,294,967,301 ticks of 100 nanoseconds.
  return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// A new BSTR of a fixed-size, possibly unterminated text field.
BSTR AllocBounded(const char16_t* text, uint32_t capacity) {
  // The capacity is tested before the character is read, so a field filled to its end is not read
  // past. Four letters and a NUL give length 4; a full 32-character field gives 32.
  uint32_t length = 0;
  while (length < capacity && text[length] != 0) ++length;
  return SysAllocStringLen(text, length);
}

// Stores a new BSTR into a present slot; false when it could not be allocated.
bool StoreString(BSTR* slot, BSTR value) {
  // Takes ownership of value in every case. The slot is tested first, so a failed allocation does
  // not count as an error when nobody asked for the string.
  if (slot == nullptr) {
    SysFreeString(value);
    return true;
  }
  // The slot keeps its old content here, and the handlers report kResultNoMemory.
  if (value == nullptr) return false;
  *slot = value;
  return true;
}

}  // namespace

// Shows the pattern of the plain handlers: signed automation integers are passed on as unsigned
// bits, and Result turns the engine's bool into a code. Success gives 0, and an engine error of 5
// gives 0x80080005.
LONG CDiskImage::SetDiskGeometry(LONG tracksPerCylinder, LONG sectorsPerTrack,
                                 LONG bytesPerSector) {
  return Result(engine_.SetDiskGeometry(static_cast<uint32_t>(tracksPerCylinder),
                                        static_cast<uint32_t>(sectorsPerTrack),
                                        static_cast<uint32_t>(bytesPerSector)));
}

// The list comes back as one 32-bit mask, and listOffs is passed on to the engine. The service
// switch is read at each call, so changing the property affects the next one.
LONG CDiskImage::GetDiskNumList(LONG* diskNumList, LONG listOffs) {
  uint32_t mask = 0;
  if (!engine_.GetDiskNumList(static_cast<uint32_t>(listOffs), mask, imageService_ != 0))
    return Result(false);
  Store(diskNumList, mask);
  return 0;
}

LONG CDiskImage::GetDiskInfo(LONG* diskNum, LONG* mediaType, LONG* logicalDrives, CY* diskSize,
                             LONG* tracksPerCylinder, LONG* sectorsPerTrack, LONG* bytesPerSector,
                             LONG* partitionCnt) {
  int32_t number = 0;
  uint32_t media = 0, drives = 0, heads = 0, sectors = 0, bytes = 0, partitions = 0;
  int64_t deviceSize = 0;
  uint64_t usableSize = 0;
  // Two sizes come back. A device size of 0 with a usable size of 1,474,560 makes the handler
  // report 1,474,560, while a positive device size wins over the usable one.
  if (!engine_.GetDiskInfo(number, media, drives, deviceSize, usableSize, heads, sectors, bytes,
                           partitions))
    return Result(false);
  Store(diskNum, number);
  Store(mediaType, media);
  Store(logicalDrives, drives);
  // Image files have no device size of their own.
  StoreRaw(diskSize, deviceSize > 0 ? deviceSize : static_cast<int64_t>(usableSize));
  Store(tracksPerCylinder, heads);
  Store(sectorsPerTrack, sectors);
  Store(bytesPerSector, bytes);
  Store(partitionCnt, partitions);
  return 0;
}

// The image file name and the service switch are not arguments but properties of the object, so a
// client must set them before this call. The name is empty until it is set.
LONG CDiskImage::OpenDiskImage(LONG diskNum, BOOL volumeAccess, BOOL writeProtect) {
  return Result(engine_.OpenDiskImage(diskNum, volumeAccess != 0, writeProtect != 0,
                                      imageFilename_.GetWide(), imageService_ != 0));
}

// diskSize is taken as the raw 64-bit number in the CY, the counterpart of what StoreRaw writes.
LONG CDiskImage::CreateDiskImage(LONG diskNum, BOOL overwrite, CY diskSize, LONG bootType) {
  return Result(engine_.CreateDiskImage(diskNum, overwrite != 0, diskSize.int64,
                                        static_cast<uint32_t>(bootType), imageFilename_.GetWide(),
                                        imageService_ != 0));
}

// Two file names take part: the one passed here and the ImageFilename property. They go to the
// engine as separate arguments, and their order must be kept.
LONG CDiskImage::RestoreDiskImage(LONG diskNum, BOOL overwrite, const char* filename) {
  WideString name;
  // A null or unconvertible name ends the call before the engine is reached. The fixed code is
  // used because the engine's last error would then belong to some earlier operation.
  if (!ToWide(filename, name)) return kResultNoMemory;
  return Result(engine_.RestoreDiskImage(diskNum, overwrite != 0, name.GetWide(),
                                         imageFilename_.GetWide(), imageService_ != 0));
}

// Works without the ImageFilename property and the service switch, unlike opening, creating and
// restoring.
LONG CDiskImage::SaveDiskImage(const char* filename, LONG compression, BOOL overwrite) {
  WideString name;
  if (!ToWide(filename, name)) return kResultNoMemory;
  return Result(
      engine_.SaveDiskImage(name.GetWide(), static_cast<uint32_t>(compression), overwrite != 0));
}

LONG CDiskImage::CopyDiskImage(LONG diskNum) {
  return Result(engine_.CopyDiskImage(diskNum, imageService_ != 0));
}

LONG CDiskImage::FlushDiskImage() { return Result(engine_.FlushDiskImage()); }

LONG CDiskImage::CloseDiskImage() { return Result(engine_.CloseDiskImage()); }

LONG CDiskImage::CopyFilesToDiskImage(const char* fileList, BOOL overwrite, BOOL skipErrors) {
  // The engine cuts the list while it parses it: this copy is ours to cut.
  WideString list;
  if (!ToWide(fileList, list)) return kResultNoMemory;
  return Result(engine_.CopyFilesToDiskImage(reinterpret_cast<char16_t*>(list.TextBuffer().Data()),
                                             overwrite != 0, skipErrors != 0));
}

LONG CDiskImage::GetPartitionInfo(LONG partitionNum, LONG* partitionType, CY* partitionSize,
                                  CY* volumeSize) {
  uint32_t type = 0;
  uint64_t partitionBytes = 0, volumeBytes = 0;
  // The engine fills locals, not the caller's slots, so a failed query leaves the slots as they
  // were.
  if (!engine_.GetPartitionInfo(static_cast<uint32_t>(partitionNum), type, partitionBytes,
                                volumeBytes))
    return Result(false);
  Store(partitionType, type);
  StoreRaw(partitionSize, static_cast<int64_t>(partitionBytes));
  StoreRaw(volumeSize, static_cast<int64_t>(volumeBytes));
  return 0;
}

LONG CDiskImage::GetVolumeInfo(LONG volumeNum, LONG* format, BSTR* volumename, CY* dataSize,
                               CY* freeSize) {
  VolumeInfoRecord info{};
  if (!engine_.GetVolumeInfo(static_cast<uint32_t>(volumeNum), info)) return Result(false);
  Store(format, info.Format);
  // The number 32 bounds the scan of the label field and must not exceed its size. If the string
  // cannot be allocated, the format has already been stored but the two sizes have not.
  if (!StoreString(volumename, AllocBounded(info.Label, 32))) return kResultNoMemory;
  StoreRaw(dataSize, static_cast<int64_t>(info.DataSize));
  StoreRaw(freeSize, static_cast<int64_t>(info.FreeSize));
  return 0;
}

// A return of 0 says that the check was carried out, not that the volume passed it: the finding is
// in checkResult and the text.
LONG CDiskImage::CheckVolume(LONG volumeNum, LONG* checkResult, BSTR* checkResultString) {
  VolumeCheckRecord record{};
  if (!engine_.CheckVolume(static_cast<uint32_t>(volumeNum), record)) return Result(false);
  Store(checkResult, record.CheckResult);
  // Tested here although StoreString also accepts a null slot, so that the text is not built when
  // nobody wants it.
  if (checkResultString != nullptr &&
      !StoreString(checkResultString, MakeCheckResultString(record)))
    return kResultNoMemory;
  return 0;
}

LONG CDiskImage::SetCurrentVolumeDir(LONG volumeNum, const char* currentPathname) {
  WideString path;
  if (!ToWide(currentPathname, path)) return kResultNoMemory;
  return Result(engine_.SetCurrentVolumeDir(static_cast<uint32_t>(volumeNum), path.GetWide()));
}

LONG CDiskImage::GetCurrentVolumeDir(LONG volumeNum, BSTR* currentPathname) {
  WideString path;
  if (!engine_.GetCurrentVolumeDir(static_cast<uint32_t>(volumeNum), path)) return Result(false);
  // The engine's text lives in a local WideString, so the caller gets its own BSTR copy and has to
  // free it.
  if (!StoreString(currentPathname, SysAllocString(path.GetWide()))) return kResultNoMemory;
  return 0;
}

// No search position is kept in this handler: findFirstEntry tells the engine whether to start
// over or go on. A listing passes true once and then false, with the same volume number.
LONG CDiskImage::FindNextVolumeDirEntry(LONG volumeNum, BOOL findFirstEntry, LONG attributeMask,
                                        BSTR* entryName, LONG* entryAttributes) {
  VolumeEntryInfo entry{};
  if (!engine_.FindNextVolumeDirEntry(static_cast<uint32_t>(volumeNum), findFirstEntry != 0,
                                      static_cast<uint32_t>(attributeMask), entry))
    return Result(false);
  // The name is stored before the attributes, so a failed allocation leaves both slots unwritten.
  if (!StoreString(entryName, AllocBounded(entry.Name, 256))) return kResultNoMemory;
  Store(entryAttributes, entry.Attributes);
  return 0;
}

LONG CDiskImage::GetVolumeDirEntryInfo(LONG volumeNum, const char* pathname,
                                       LONG* entryAttributes, CY* fileSize, CY* creationTime,
                                       CY* lastAccessTime, CY* lastWriteTime) {
  WideString path;
  if (!ToWide(pathname, path)) return kResultNoMemory;
  VolumeEntryInfo entry{};
  if (!engine_.GetVolumeDirEntryInfo(static_cast<uint32_t>(volumeNum), path.GetWide(), entry))
    return Result(false);
  Store(entryAttributes, entry.Attributes);
  StoreRaw(fileSize, static_cast<int64_t>(entry.Size));
  // The three times are handed out as raw FILETIME ticks, counted from the start of 1601 in UTC,
  // and not as automation dates.
  StoreRaw(creationTime, FileTimeTicks(entry.CreationTime));
  StoreRaw(lastAccessTime, FileTimeTicks(entry.LastAccessTime));
  StoreRaw(lastWriteTime, FileTimeTicks(entry.LastWriteTime));
  return 0;
}

LONG CDiskImage::CreateVolumeDir(LONG volumeNum, const char* pathname) {
  WideString path;
  if (!ToWide(pathname, path)) return kResultNoMemory;
  return Result(engine_.CreateVolumeDir(static_cast<uint32_t>(volumeNum), path.GetWide()));
}

LONG CDiskImage::DeleteVolumeDir(LONG volumeNum, const char* pathname) {
  WideString path;
  if (!ToWide(pathname, path)) return kResultNoMemory;
  return Result(engine_.DeleteVolumeDir(static_cast<uint32_t>(volumeNum), path.GetWide()));
}

// Both names must convert before the engine is called, so a failure here starts no copy.
LONG CDiskImage::CopyFileToVolume(LONG volumeNum, const char* sourceFile, const char* pathname,
                                  BOOL overwrite) {
  WideString source, path;
  if (!ToWide(sourceFile, source) || !ToWide(pathname, path)) return kResultNoMemory;
  return Result(engine_.CopyFileToVolume(static_cast<uint32_t>(volumeNum), source.GetWide(),
                                         path.GetWide(), overwrite != 0));
}

// The destination comes before the volume path, so the path inside the volume is the second string
// in both copy directions.
LONG CDiskImage::CopyFileFromVolume(LONG volumeNum, const char* destinationFile,
                                    const char* pathname, BOOL overwrite) {
  WideString destination, path;
  if (!ToWide(destinationFile, destination) || !ToWide(pathname, path)) return kResultNoMemory;
  return Result(engine_.CopyFileFromVolume(static_cast<uint32_t>(volumeNum), destination.GetWide(),
                                           path.GetWide(), overwrite != 0));
}

LONG CDiskImage::DeleteVolumeFile(LONG volumeNum, const char* pathname) {
  WideString path;
  if (!ToWide(pathname, path)) return kResultNoMemory;
  return Result(engine_.DeleteVolumeFile(static_cast<uint32_t>(volumeNum), path.GetWide()));
}

// The Preset handlers return nothing, so a client gets no result code from them. The size is again
// the raw 64-bit number in the CY.
void CDiskImage::PresetPartitionSize(LONG partitionNum, CY partitionSize) {
  engine_.PresetPartitionSize(static_cast<uint32_t>(partitionNum), partitionSize.int64);
}

void CDiskImage::PresetVolumeName(LONG volumeNum, const char* volumename) {
  WideString name;
  // With no result to carry an error, a null or unconvertible name just leaves the engine's preset
  // unchanged.
  if (!ToWide(volumename, name)) return;
  engine_.PresetVolumeName(static_cast<uint32_t>(volumeNum), name.GetWide());
}

void CDiskImage::PresetVolumeUndefinedConf(LONG volumeNum) {
  engine_.PresetVolumeUndefinedConf(static_cast<uint32_t>(volumeNum));
}

// The three flags are reduced to bool, so any non-zero value counts as true, while the three
// numbers pass through without a range check here.
void CDiskImage::PresetVolumeFatConf(LONG volumeNum, BOOL useStandardConf, BOOL useLongNames,
                                     BOOL allowFat32, LONG fatNum, LONG clusterSize,
                                     LONG rootDirCnt) {
  engine_.PresetVolumeFatConf(static_cast<uint32_t>(volumeNum), useStandardConf != 0,
                              useLongNames != 0, allowFat32 != 0, static_cast<uint32_t>(fatNum),
                              static_cast<uint32_t>(clusterSize),
                              static_cast<uint32_t>(rootDirCnt));
}

void CDiskImage::PresetVolumePartition(LONG volumeNum, LONG volumePartition) {
  engine_.PresetVolumePartition(static_cast<uint32_t>(volumeNum),
                                static_cast<uint32_t>(volumePartition));
}

LONG CDiskImage::AdjustLoaderCode(LONG loaderCode, const char* loaderCodeFilename,
                                  const char* oemName, const char* prgName) {
  WideString fileName, oem, program;
  // All three strings are required: a null one gives kResultNoMemory, and the conversions after it
  // are skipped.
  if (!ToWide(loaderCodeFilename, fileName) || !ToWide(oemName, oem) || !ToWide(prgName, program))
    return kResultNoMemory;
  return Result(engine_.AdjustLoaderCode(static_cast<uint32_t>(loaderCode), fileName.GetWide(),
                                         oem.GetWide(), program.GetWide()));
}

// The middle parameter is unnamed because it is not used, yet automation clients still pass it:
// its table row lists three arguments.
LONG CDiskImage::GetDiskDeviceInfo(LONG* busType, LONG*, BSTR* propertyStr) {
  uint32_t bus = 0;
  WideString text;
  if (!engine_.GetDiskDeviceInfo(bus, text)) return Result(false);
  Store(busType, bus);
  // The bus type has already been stored at this point, so it stays written even when the text
  // cannot be allocated.
  if (!StoreString(propertyStr, SysAllocString(text.GetWide()))) return kResultNoMemory;
  return 0;
}
