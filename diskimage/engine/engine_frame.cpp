// The engine's state, geometry rules, device lifetime, raw transfers, disk copy, errors and
// progress.
#include <memory>
#include <new>
#include <utility>

#include "core/heap_buffer.h"
#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"
#include "partition/partition_entry.h"
#include "qv/winerror.h"
#include "volume/volume.h"

namespace {

// 512 KiB is a multiple of each sector size that IsValidSectorSize accepts, for example 128
// sectors of 4096 bytes.
constexpr uint32_t kCopyChunkBytes = 0x80000;
// A usable size must hold a cylinder and the sectors the smallest layout needs behind it.
constexpr uint64_t kMinSectorsBeyondCylinder = 258;

bool IsValidSectorSize(uint32_t bytes) {
  return bytes == 512 || bytes == 1024 || bytes == 2048 || bytes == 4096;
}

}  // namespace

DiskImageEngine::DiskImageEngine() { InitPresets(); }

DiskImageEngine::~DiskImageEngine() {
  // Unflushed volume changes are lost on purpose: destruction must not write to the disk.
  for (std::unique_ptr<Volume>& volume : volumes_) volume.reset();
  CloseDevice();
}

// Code 0 becomes 1, so a failure whose system error was left at 0 can't be mistaken for success.
uint32_t DiskImageEngine::SetError(uint32_t code) {
  lastError_ = code == 0 ? 1 : code;
  return lastError_;
}

// Call this directly after the failing call: another system call in between may replace the
// thread's last error.
bool DiskImageEngine::FailWithLastError() {
  SetError(GetLastError());
  return false;
}

// Only the low 16 bits of each argument count, so 65,552 heads mean 16. If heads or sectors are 0,
// both are replaced: 0 x 17 becomes 32 x 63. The fields are assigned after the checks, so a
// refused geometry leaves the old one in force.
bool DiskImageEngine::SetGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack,
                                  uint32_t bytesPerSector) {
  uint32_t heads = tracksPerCylinder & 0xFFFF;
  uint32_t sectors = sectorsPerTrack & 0xFFFF;
  uint32_t bytes = bytesPerSector & 0xFFFF;
  if (heads == 0 || sectors == 0) {
    heads = 32;
    sectors = 63;
  }
  if (bytes == 0) bytes = 512;
  if (!IsValidSectorSize(bytes) || heads > 256 || sectors > 63) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  heads_ = heads;
  sectorsPerTrack_ = sectors;
  bytesPerSector_ = bytes;
  return true;
}

bool DiskImageEngine::SetDiskGeometry(uint32_t tracksPerCylinder, uint32_t sectorsPerTrack,
                                      uint32_t bytesPerSector) {
  // The usable size and cylinder count were worked out from the geometry at open time and would no
  // longer match a new one.
  if (IsOpen()) return Fail(ERROR_ACCESS_DENIED);
  return SetGeometry(tracksPerCylinder, sectorsPerTrack, bytesPerSector);
}

// Rounds down to whole cylinders. With 16 x 63 x 512, 100 MiB is 204,800 sectors, or 203 cylinders
// of 1008 sectors, which gives 104,767,488 bytes. Call it again after a geometry change, as the
// stored values are not recalculated.
bool DiskImageEngine::SetUsableSize(int64_t size) {
  const int64_t sectorsPerCylinder = int64_t{heads_} * sectorsPerTrack_;
  const int64_t sectors = size / static_cast<int64_t>(bytesPerSector_);
  const int64_t cylinders = sectors / sectorsPerCylinder;
  const int64_t usableSectors = cylinders * sectorsPerCylinder;
  // The upper limit keeps sector and cylinder numbers within 32 bits. The lower one also catches
  // zero and negative sizes; with 32 x 63 it asks for 2274 sectors, hence two cylinders.
  if (usableSectors > int64_t{0xFFFFFFFF} ||
      usableSectors < sectorsPerCylinder + static_cast<int64_t>(kMinSectorsBeyondCylinder)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  usableSize_ = static_cast<uint64_t>(usableSectors) * bytesPerSector_;
  cylinders_ = static_cast<uint32_t>(cylinders);
  return true;
}

bool DiskImageEngine::LbaToChs(uint64_t sector, uint8_t chs[3]) const {
  // The leading :: selects the free function; without it the member of the same name would hide
  // it.
  return ::LbaToChs(sector, heads_, sectorsPerTrack_, chs);
}

std::unique_ptr<DiskDevice> DiskImageEngine::CreateDevice(bool useService) {
  if (useService) return std::unique_ptr<DiskDevice>(CreateServiceDiskDevice());
  // The nothrow form returns null when memory runs out, which the callers test for and turn into
  // an error code.
  return std::unique_ptr<DiskDevice>(new (std::nothrow) DirectDiskDevice());
}

bool DiskImageEngine::OpenDevice(int32_t diskNum, bool useService, uint64_t sizeLimit,
                                 bool volumeAccess, bool writeProtect) {
  return OpenWithDevice(CreateDevice(useService), diskNum, sizeLimit, volumeAccess, writeProtect);
}

// Takes ownership of the device and leaves the engine either open or closed, with no state
// between. The geometry must be set beforehand, since the usable size is rounded to it.
bool DiskImageEngine::OpenWithDevice(std::unique_ptr<DiskDevice> device, int32_t diskNum,
                                     uint64_t sizeLimit, bool volumeAccess, bool writeProtect) {
  device_ = std::move(device);
  if (device_ == nullptr) {
    CloseDevice();
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  int64_t size = 0;
  uint32_t mediaType = 0;
  uint32_t busType = 0;
  if (!device_->Open(static_cast<uint32_t>(diskNum), volumeAccess, writeProtect, driveMask_) ||
      !device_->GetInfo(size, mediaType, busType, propertyText_)) {
    // The error is fetched before CloseDevice and stored after it, because closing can change both
    // the thread's last error and the engine's own.
    uint32_t error = GetLastError();
    CloseDevice();
    SetError(error);
    return false;
  }
  mediaType_ = mediaType;
  busType_ = busType;
  // An earlier AttachDevice may have left an offset behind; an opened disk is addressed from its
  // first byte.
  baseOffset_ = 0;
  diskNum_ = diskNum;
  partitions_.Clear();
  deviceSize_ = size;
  // Tested here so that an empty disk gets its own error instead of the invalid parameter that
  // SetUsableSize would report.
  if (size == 0) {
    CloseDevice();
    SetError(ERROR_DISK_CORRUPT);
    return false;
  }
  uint64_t usable = static_cast<uint64_t>(size);
  // A limit of 0 means none, and a limit above the device size has no effect.
  if (sizeLimit != 0 && sizeLimit < usable) usable = sizeLimit;
  if (!SetUsableSize(static_cast<int64_t>(usable))) {
    CloseDevice();
    return false;
  }
  // A disk without a valid MBR simply has no partitions; raw access never reads them.
  if (volumeAccess) ReadPartitionTable();
  return true;
}

// Also succeeds when nothing is open, so failure paths can call it freely. The state is cleared
// even if the device reports a close error. Disk number, geometry and usable size are kept and can
// still be read afterwards.
bool DiskImageEngine::CloseDevice() {
  bool closed = true;
  if (device_ != nullptr) {
    if (!device_->Close()) closed = FailWithLastError();
    device_.reset();
  }
  deviceSize_ = 0;
  partitions_.Clear();
  driveMask_ = 0;
  mediaType_ = 0;
  busType_ = 0;
  propertyText_.AssignAnsi("");
  return closed;
}

// Takes a device that is ready for use: neither Open nor GetInfo is called. The usable size stays
// as it was, so the caller sets it separately.
void DiskImageEngine::AttachDevice(std::unique_ptr<DiskDevice> device, int32_t diskNum,
                                   uint64_t baseOffset, int64_t deviceSize) {
  device_ = std::move(device);
  diskNum_ = diskNum;
  baseOffset_ = baseOffset;
  deviceSize_ = deviceSize;
  partitions_.Clear();
}

// Offsets are relative to baseOffset_: with a base of 32, offset 524,288 reaches the device as
// 524,320. The device may lower length, so callers must compare it with what they asked for. The
// usable size is not checked here.
bool DiskImageEngine::ReadRaw(void* buffer, uint32_t& length, uint64_t offset) {
  if (device_ == nullptr) return Fail(ERROR_NOT_READY);
  if (!device_->Read(buffer, length, offset + baseOffset_)) return FailWithLastError();
  return true;
}

bool DiskImageEngine::WriteRaw(const void* buffer, uint32_t& length, uint64_t offset) {
  if (device_ == nullptr) return Fail(ERROR_NOT_READY);
  if (!device_->Write(buffer, length, offset + baseOffset_)) return FailWithLastError();
  return true;
}

// Copies the usable bytes from this engine to the target, each side adding its own base offset.
// The geometries may differ, as only byte sizes are compared. A failure or cancel midway leaves
// the chunks already written in the target.
bool DiskImageEngine::CopyTo(DiskImageEngine& target) {
  if (usableSize_ > target.UsableSize()) return Fail(ERROR_DISK_FULL);
  HeapBuffer buffer;
  uint32_t bufferSize = kCopyChunkBytes;
  if (!buffer.ReserveRounded(bufferSize, bytesPerSector_, false)) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!ReportProgress(usableSize_, ProgressNewPhase)) return Fail(ERROR_CANCELLED);
  for (uint64_t position = 0; position < usableSize_;) {
    const uint64_t remaining = usableSize_ - position;
    const uint32_t chunk = remaining < bufferSize ? static_cast<uint32_t>(remaining) : bufferSize;
    uint32_t count = chunk;
    if (!ReadRaw(buffer.Data(), count, position)) return false;
    // WriteRaw records its error in the target, while callers ask this engine; ReadRaw above has
    // already recorded its own here.
    if (!target.WriteRaw(buffer.Data(), count, position)) return Fail(target.GetError());
    // Both transfers update count, so one comparison after the write catches a short read as well
    // as a short write.
    if (count != chunk) return Fail(ERROR_INTERNAL_ERROR);
    position += chunk;
    if (!ReportProgress(position, ProgressReport)) return Fail(ERROR_CANCELLED);
  }
  return true;
}

// Turns phase values into a position within the whole operation. With an overall total of 300 and
// phases of 100 and 200, a report of 50 in the second phase gives 150 of 300; without an overall
// total it gives 50 of 200.
bool DiskImageEngine::ReportProgress(uint64_t value, uint32_t mode) {
  if (mode == ProgressNewOperation) {
    overallTotal_ = value;
    phaseTotal_ = 0;
    accumulated_ = 0;
    return true;
  }
  uint64_t position = value;
  if (mode == ProgressNewPhase) {
    // The previous phase counts as finished in full, whatever position it last reported.
    accumulated_ += phaseTotal_;
    phaseTotal_ = value;
    position = 0;
  }
  uint64_t total = phaseTotal_;
  if (overallTotal_ != 0) {
    position += accumulated_;
    total = overallTotal_;
  }
  if (position > total) position = total;
  // With nothing to measure or nobody listening the answer is true, which callers read as
  // permission to go on.
  if (total == 0 || progressCallback_ == nullptr) return true;
  return progressCallback_(progressContext_, position, total);
}

// The context is passed back untouched and not owned, so it must outlive the operations that
// report to it.
void DiskImageEngine::SetProgressCallback(ProgressCallback callback, void* context) {
  progressCallback_ = callback;
  progressContext_ = context;
}

bool DiskImageEngine::GetDiskNumList(uint32_t listOffs, uint32_t& mask, bool useService) {
  if (IsOpen()) return Fail(ERROR_ACCESS_DENIED);
  const std::unique_ptr<DiskDevice> device = CreateDevice(useService);
  if (device == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const bool listed = device->GetDiskNumList(mask, listOffs);
  // The error is fetched while the temporary device still exists, before its destructor can
  // disturb it.
  if (!listed) FailWithLastError();
  return listed;
}

bool DiskImageEngine::GetDiskInfo(int32_t& diskNum, uint32_t& mediaType, uint32_t& driveMask,
                                  int64_t& deviceSize, uint64_t& usableSize, uint32_t& heads,
                                  uint32_t& sectorsPerTrack, uint32_t& bytesPerSector,
                                  uint32_t& partitionCount) {
  // Usable size and geometry outlive a close, so without this test a closed engine would return
  // stale values.
  if (!IsOpen()) return Fail(ERROR_NOT_READY);
  diskNum = diskNum_;
  mediaType = mediaType_;
  driveMask = driveMask_;
  deviceSize = deviceSize_;
  usableSize = usableSize_;
  heads = heads_;
  sectorsPerTrack = sectorsPerTrack_;
  bytesPerSector = bytesPerSector_;
  partitionCount = partitions_.Count();
  return true;
}

bool DiskImageEngine::GetDiskDeviceInfo(uint32_t& busType, WideString& propertyText) {
  if (!IsOpen()) return Fail(ERROR_NOT_READY);
  busType = busType_;
  if (!propertyText.AssignWide(propertyText_.GetWide())) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}
