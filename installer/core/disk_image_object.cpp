/*
 * Forwards the members of clsDiskImage to an automation object: arguments are packed into
 * VARIANTs, sent through Call under a fixed number, and the answer is converted or dropped. Small
 * wrappers on the stack own strings and 64-bit slots during a call. Their destructors hand text
 * and 64-bit outputs to the caller's variables as the method returns, while 32-bit outputs are
 * written in place. A call that fails is thrown as RuntimeError; the library's own result codes
 * are passed back as return values. DiskImageObject creates the object when it is first needed.
 */
#include "disk_image_object.h"

#include "qv/dispatch.h"
#include "runtime_error.h"

// Empty until Get is called, so the program can start even where the library is not registered.
DiskImageObjectHolder DiskImageObject;

namespace {

using qvp::VarBool;
using qvp::VarCy;
using qvp::VarI4;
using qvp::VarRef;

// The values count up from 1 to 34 and must match the object's dispatch table. An entry inserted
// or moved in the middle renumbers those after it, and their calls would reach other members.
enum DiskImageDispId : DISPID {
  kImageFilename = 1,
  kImageService,
  kProgressFuncReset,
  kProgressFunc,
  kSetDiskGeometry,
  kGetDiskNumList,
  kGetDiskInfo,
  kOpenDiskImage,
  kCreateDiskImage,
  kRestoreDiskImage,
  kSaveDiskImage,
  kCopyDiskImage,
  kFlushDiskImage,
  kCloseDiskImage,
  kCopyFilesToDiskImage,
  kGetPartitionInfo,
  kGetVolumeInfo,
  kCheckVolume,
  kSetCurrentVolumeDir,
  kGetCurrentVolumeDir,
  kFindNextVolumeDirEntry,
  kGetVolumeDirEntryInfo,
  kCreateVolumeDir,
  kDeleteVolumeDir,
  kCopyFileToVolume,
  kCopyFileFromVolume,
  kDeleteVolumeFile,
  kPresetPartitionSize,
  kPresetVolumeName,
  kPresetVolumeUndefinedConf,
  kPresetVolumeFatConf,
  kPresetVolumePartition,
  kAdjustLoaderCode,
  kGetDiskDeviceInfo,
};

// A BSTR argument owned for the length of one call.
class BstrArgument {
 public:
  // The length is passed explicitly, so a null character inside the text does not cut it short. An
  // empty text still gives an allocated BSTR, which leaves null to mean failure.
  explicit BstrArgument(const QString& text)
      : value_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()),
                                 static_cast<UINT>(text.size()))) {
    // A null BSTR counts as an empty string in automation, so without this check the object would
    // be given an empty text instead of the real one.
    if (!value_) throw RuntimeError(7, QStringLiteral("Out of memory"));
  }
  ~BstrArgument() { SysFreeString(value_); }
  // A copy would free the same BSTR a second time.
  BstrArgument(const BstrArgument&) = delete;
  BstrArgument& operator=(const BstrArgument&) = delete;
  VARIANT Variant() const { return qvp::VarBstr(value_); }

 private:
  BSTR value_;
};

// An out-parameter slot for a BSTR that the object fills; the text goes to target at the end.
class BstrSlot {
 public:
  // The slot starts out null: the text that target holds now is not shown to the object.
  explicit BstrSlot(QString& target) : target_(target) {}
  ~BstrSlot() {
    // Null means the object stored nothing, and target keeps its old text. An empty but allocated
    // BSTR does replace it. This also runs when the call throws.
    if (value_) {
      // SysStringLen counts UTF-16 units, not bytes, which is what fromUtf16 expects.
      target_ = QString::fromUtf16(reinterpret_cast<const char16_t*>(value_),
                                   static_cast<qsizetype>(SysStringLen(value_)));
      SysFreeString(value_);
    }
  }
  BstrSlot(const BstrSlot&) = delete;
  BstrSlot& operator=(const BstrSlot&) = delete;
  VARIANT Variant() { return VarRef(VT_BSTR, &value_); }

 private:
  QString& target_;
  BSTR value_ = nullptr;
};

// An out-parameter slot for a CY that the object fills with a raw 64-bit quantity.
class CySlot {
 public:
  // Unlike BstrSlot, this one starts with the caller's value, so a slot that the object leaves
  // alone is written back unchanged.
  explicit CySlot(int64_t& target) : target_(target) { value_.int64 = target; }
  ~CySlot() { target_ = value_.int64; }
  CySlot(const CySlot&) = delete;
  CySlot& operator=(const CySlot&) = delete;
  // As a currency a CY counts ten-thousandths, so a size of 512 bytes would read as 0.0512. Both
  // ends use the raw int64 and nothing may scale it.
  VARIANT Variant() { return VarRef(VT_CY, &value_); }

 private:
  int64_t& target_;
  CY value_{};
};

// The object writes straight into the caller's variable, so a value may already have changed when
// the call then fails.
VARIANT LongRef(int32_t& value) {
  // VT_I4 by reference points to a LONG; with a wider LONG the object would write past the end of
  // value.
  static_assert(sizeof(int32_t) == sizeof(LONG));
  return VarRef(VT_I4, &value);
}

// Whatever differs from VbFalse goes out as true.
VARIANT Bool(VbBoolean value) { return VarBool(value != VbFalse); }

}  // namespace

// Gives back the one reference that the constructor took over.
clsDiskImage::~clsDiskImage() {
  if (object_) object_->Release();
}

// The returned reference belongs to the caller, who passes it on to the constructor. The steps run
// in order, as CoCreateInstance needs the CLSID found first; the last test catches a reported
// success that delivered no pointer.
IDispatch* clsDiskImage::Create() {
  CLSID clsid{};
  IDispatch* object = nullptr;
  if (CLSIDFromProgID(u"QvDiskImage.DiskImage", &clsid) != S_OK ||
      CoCreateInstance(&clsid, nullptr, CLSCTX_INPROC_SERVER, &IID_IDispatch,
                       reinterpret_cast<void**>(&object)) != S_OK ||
      !object)
    throw RuntimeError(kErrCannotCreateObject, QStringLiteral("ActiveX component can't create object"));
  return object;
}

// The one way to the object for methods and properties alike. The VARIANT returned belongs to the
// caller, who has to clear it, as it may hold a string or an object.
VARIANT clsDiskImage::Call(DISPID id, WORD flags, std::vector<VARIANT> args) {
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = qvp::CallDispatch(object_, id, flags, std::move(args), &result);
  // Only failure codes throw; other success codes than S_OK pass as success. This concerns the
  // call itself, not the DiskImageResult, which arrives in result.
  if (FAILED(hr)) {
    VariantClear(&result);
    // A failing HRESULT is negative as a signed number, so it is made unsigned to show its usual
    // eight hex digits, such as 0x80020003.
    throw RuntimeError(kErrAutomation, QStringLiteral("Automation error 0x%1")
                                           .arg(static_cast<uint32_t>(hr), 8, 16, QLatin1Char('0')));
  }
  return result;
}

// Converts the answer instead of reading lVal directly, since the object may return another
// numeric type.
int32_t clsDiskImage::CallI4(DISPID id, std::vector<VARIANT> args) {
  VARIANT result = Call(id, DISPATCH_METHOD, std::move(args));
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &result, 0, VT_I4);
  // Cleared before the check, so that the throw below leaves nothing behind. The converted value
  // is a plain number and needs no clearing.
  VariantClear(&result);
  if (FAILED(hr)) throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  return converted.lVal;
}

// For members without a result code: the caller learns of a refused call through the exception and
// of nothing else.
void clsDiskImage::CallSub(DISPID id, std::vector<VARIANT> args) {
  VARIANT result = Call(id, DISPATCH_METHOD, std::move(args));
  VariantClear(&result);
}

QString clsDiskImage::ImageFilename() {
  VARIANT result = Call(kImageFilename, DISPATCH_PROPERTYGET, {});
  QString text;
  // No conversion here: an answer that is not a string, or a null one, gives an empty text.
  if (result.vt == VT_BSTR && result.bstrVal)
    text = QString::fromUtf16(reinterpret_cast<const char16_t*>(result.bstrVal),
                              static_cast<qsizetype>(SysStringLen(result.bstrVal)));
  // Only after the copy above, because clearing frees the string.
  VariantClear(&result);
  return text;
}

void clsDiskImage::SetImageFilename(const QString& value) {
  BstrArgument text(value);
  VARIANT result = Call(kImageFilename, DISPATCH_PROPERTYPUT, {text.Variant()});
  VariantClear(&result);
}

VbBoolean clsDiskImage::ImageService() {
  VARIANT result = Call(kImageService, DISPATCH_PROPERTYGET, {});
  VARIANT converted;
  VariantInit(&converted);
  const HRESULT hr = VariantChangeType(&converted, &result, 0, VT_BOOL);
  VariantClear(&result);
  if (FAILED(hr)) throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
  // Maps the automation boolean, where true is -1, to the program's own two values.
  return converted.boolVal ? VbTrue : VbFalse;
}

void clsDiskImage::SetImageService(VbBoolean value) {
  VARIANT result = Call(kImageService, DISPATCH_PROPERTYPUT, {Bool(value)});
  VariantClear(&result);
}

void clsDiskImage::ProgressFuncReset() { CallSub(kProgressFuncReset, {}); }

int32_t clsDiskImage::ProgressFunc(VbBoolean CancelFunc) {
  return CallI4(kProgressFunc, {Bool(CancelFunc)});
}

int32_t clsDiskImage::SetDiskGeometry(int32_t TracksPerCylinder, int32_t SectorsPerTrack,
                                      int32_t BytesPerSector) {
  return CallI4(kSetDiskGeometry,
                {VarI4(TracksPerCylinder), VarI4(SectorsPerTrack), VarI4(BytesPerSector)});
}

int32_t clsDiskImage::GetDiskNumList(int32_t& DiskNumList, int32_t ListOffs) {
  return CallI4(kGetDiskNumList, {LongRef(DiskNumList), VarI4(ListOffs)});
}

int32_t clsDiskImage::GetDiskInfo(int32_t& DiskNum, int32_t& MediaType, int32_t& LogicalDrives,
                                  int64_t& DiskSize, int32_t& TracksPerCylinder,
                                  int32_t& SectorsPerTrack, int32_t& BytesPerSector,
                                  int32_t& PartitionCnt) {
  // Has to be a named local that outlives the call: DiskSize receives its value when the slot is
  // destroyed, after CallI4 has finished or thrown.
  CySlot size(DiskSize);
  return CallI4(kGetDiskInfo, {LongRef(DiskNum), LongRef(MediaType), LongRef(LogicalDrives),
                               size.Variant(), LongRef(TracksPerCylinder), LongRef(SectorsPerTrack),
                               LongRef(BytesPerSector), LongRef(PartitionCnt)});
}

int32_t clsDiskImage::OpenDiskImage(int32_t DiskNum, VbBoolean VolumeAccess, VbBoolean WriteProtect) {
  return CallI4(kOpenDiskImage, {VarI4(DiskNum), Bool(VolumeAccess), Bool(WriteProtect)});
}

int32_t clsDiskImage::CreateDiskImage(int32_t DiskNum, VbBoolean Overwrite, int64_t DiskSize,
                                      int32_t BootType) {
  return CallI4(kCreateDiskImage, {VarI4(DiskNum), Bool(Overwrite), VarCy(DiskSize), VarI4(BootType)});
}

int32_t clsDiskImage::RestoreDiskImage(int32_t DiskNum, VbBoolean Overwrite, const QString& Filename) {
  BstrArgument name(Filename);
  return CallI4(kRestoreDiskImage, {VarI4(DiskNum), Bool(Overwrite), name.Variant()});
}

int32_t clsDiskImage::SaveDiskImage(const QString& Filename, int32_t Compression, VbBoolean Overwrite) {
  BstrArgument name(Filename);
  return CallI4(kSaveDiskImage, {name.Variant(), VarI4(Compression), Bool(Overwrite)});
}

int32_t clsDiskImage::CopyDiskImage(int32_t DiskNum) { return CallI4(kCopyDiskImage, {VarI4(DiskNum)}); }
int32_t clsDiskImage::FlushDiskImage() { return CallI4(kFlushDiskImage, {}); }
int32_t clsDiskImage::CloseDiskImage() { return CallI4(kCloseDiskImage, {}); }

int32_t clsDiskImage::CopyFilesToDiskImage(const QString& FileList, VbBoolean Overwrite,
                                           VbBoolean SkipErrors) {
  BstrArgument list(FileList);
  return CallI4(kCopyFilesToDiskImage, {list.Variant(), Bool(Overwrite), Bool(SkipErrors)});
}

int32_t clsDiskImage::GetPartitionInfo(int32_t PartitionNum, int32_t& PartitionType,
                                       int64_t& PartitionSize, int64_t& VolumeSize) {
  // Each 64-bit output needs a slot of its own, as the object fills both in one call.
  CySlot partition(PartitionSize);
  CySlot volume(VolumeSize);
  return CallI4(kGetPartitionInfo,
                {VarI4(PartitionNum), LongRef(PartitionType), partition.Variant(), volume.Variant()});
}

int32_t clsDiskImage::GetVolumeInfo(int32_t VolumeNum, int32_t& Format, QString& Volumename,
                                    int64_t& DataSize, int64_t& FreeSize) {
  BstrSlot name(Volumename);
  CySlot data(DataSize);
  CySlot free(FreeSize);
  return CallI4(kGetVolumeInfo, {VarI4(VolumeNum), LongRef(Format), name.Variant(), data.Variant(),
                                 free.Variant()});
}

int32_t clsDiskImage::CheckVolume(int32_t VolumeNum, int32_t& CheckResult, QString& CheckResultString) {
  BstrSlot text(CheckResultString);
  return CallI4(kCheckVolume, {VarI4(VolumeNum), LongRef(CheckResult), text.Variant()});
}

int32_t clsDiskImage::SetCurrentVolumeDir(int32_t VolumeNum, const QString& CurrentPathname) {
  BstrArgument path(CurrentPathname);
  return CallI4(kSetCurrentVolumeDir, {VarI4(VolumeNum), path.Variant()});
}

int32_t clsDiskImage::GetCurrentVolumeDir(int32_t VolumeNum, QString& CurrentPathname) {
  BstrSlot path(CurrentPathname);
  return CallI4(kGetCurrentVolumeDir, {VarI4(VolumeNum), path.Variant()});
}

int32_t clsDiskImage::FindNextVolumeDirEntry(int32_t VolumeNum, VbBoolean FindFirstEntry,
                                             int32_t AttributeMask, QString& EntryName,
                                             int32_t& EntryAttributes) {
  // The name found before is not handed in. If the object stores no name, EntryName keeps that
  // older one, so a filled EntryName alone is no proof of a further entry.
  BstrSlot name(EntryName);
  return CallI4(kFindNextVolumeDirEntry, {VarI4(VolumeNum), Bool(FindFirstEntry), VarI4(AttributeMask),
                                          name.Variant(), LongRef(EntryAttributes)});
}

int32_t clsDiskImage::GetVolumeDirEntryInfo(int32_t VolumeNum, const QString& Pathname,
                                            int32_t& EntryAttributes, int64_t& FileSize,
                                            int64_t& CreationTime, int64_t& LastAccessTime,
                                            int64_t& LastWriteTime) {
  BstrArgument path(Pathname);
  CySlot size(FileSize);
  // The three times travel as raw 64-bit values like the size; no unit or time zone is converted
  // here.
  CySlot created(CreationTime);
  CySlot accessed(LastAccessTime);
  CySlot written(LastWriteTime);
  return CallI4(kGetVolumeDirEntryInfo,
                {VarI4(VolumeNum), path.Variant(), LongRef(EntryAttributes), size.Variant(),
                 created.Variant(), accessed.Variant(), written.Variant()});
}

int32_t clsDiskImage::CreateVolumeDir(int32_t VolumeNum, const QString& Pathname) {
  BstrArgument path(Pathname);
  return CallI4(kCreateVolumeDir, {VarI4(VolumeNum), path.Variant()});
}

int32_t clsDiskImage::DeleteVolumeDir(int32_t VolumeNum, const QString& Pathname) {
  BstrArgument path(Pathname);
  return CallI4(kDeleteVolumeDir, {VarI4(VolumeNum), path.Variant()});
}

int32_t clsDiskImage::CopyFileToVolume(int32_t VolumeNum, const QString& SourceFile,
                                       const QString& Pathname, VbBoolean Overwrite) {
  BstrArgument source(SourceFile);
  // Should this allocation throw, source is already complete and its destructor frees the first
  // string.
  BstrArgument path(Pathname);
  return CallI4(kCopyFileToVolume, {VarI4(VolumeNum), source.Variant(), path.Variant(), Bool(Overwrite)});
}

int32_t clsDiskImage::CopyFileFromVolume(int32_t VolumeNum, const QString& DestinationFile,
                                         const QString& Pathname, VbBoolean Overwrite) {
  BstrArgument destination(DestinationFile);
  BstrArgument path(Pathname);
  return CallI4(kCopyFileFromVolume,
                {VarI4(VolumeNum), destination.Variant(), path.Variant(), Bool(Overwrite)});
}

int32_t clsDiskImage::DeleteVolumeFile(int32_t VolumeNum, const QString& Pathname) {
  BstrArgument path(Pathname);
  return CallI4(kDeleteVolumeFile, {VarI4(VolumeNum), path.Variant()});
}

void clsDiskImage::PresetPartitionSize(int32_t PartitionNum, int64_t PartitionSize) {
  CallSub(kPresetPartitionSize, {VarI4(PartitionNum), VarCy(PartitionSize)});
}

void clsDiskImage::PresetVolumeName(int32_t VolumeNum, const QString& Volumename) {
  BstrArgument name(Volumename);
  CallSub(kPresetVolumeName, {VarI4(VolumeNum), name.Variant()});
}

void clsDiskImage::PresetVolumeUndefinedConf(int32_t VolumeNum) {
  CallSub(kPresetVolumeUndefinedConf, {VarI4(VolumeNum)});
}

void clsDiskImage::PresetVolumeFatConf(int32_t VolumeNum, VbBoolean UseStandardConf,
                                       VbBoolean UseLongNames, VbBoolean AllowFat32, int32_t FatNum,
                                       int32_t ClusterSize, int32_t RootDirCnt) {
  // The arguments are matched by position, so the three booleans and three numbers must keep this
  // order; a swap would still compile.
  CallSub(kPresetVolumeFatConf, {VarI4(VolumeNum), Bool(UseStandardConf), Bool(UseLongNames),
                                 Bool(AllowFat32), VarI4(FatNum), VarI4(ClusterSize), VarI4(RootDirCnt)});
}

void clsDiskImage::PresetVolumePartition(int32_t VolumeNum, int32_t VolumePartition) {
  CallSub(kPresetVolumePartition, {VarI4(VolumeNum), VarI4(VolumePartition)});
}

int32_t clsDiskImage::AdjustLoaderCode(int32_t LoaderCode, const QString& LoaderCodeFilename,
                                       const QString& OemName, const QString& PrgName) {
  BstrArgument file(LoaderCodeFilename);
  BstrArgument oem(OemName);
  BstrArgument program(PrgName);
  return CallI4(kAdjustLoaderCode, {VarI4(LoaderCode), file.Variant(), oem.Variant(), program.Variant()});
}

int32_t clsDiskImage::GetDiskDeviceInfo(int32_t& BusType, int32_t& Reserved, QString& PropertyStr) {
  // Only the text needs a slot. Reserved is passed by reference like BusType, so its present value
  // reaches the object too.
  BstrSlot text(PropertyStr);
  return CallI4(kGetDiskDeviceInfo, {LongRef(BusType), LongRef(Reserved), text.Variant()});
}

clsDiskImage& DiskImageObjectHolder::Get() {
  // When Create throws, the holder stays empty and the next call tries again. After Release a new
  // object is made, and references returned earlier are no longer valid.
  if (!object_) object_ = std::make_unique<clsDiskImage>(clsDiskImage::Create());
  return *object_;
}
