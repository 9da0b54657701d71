// Image files as disks (open, create, restore onto) and as archives (save).
#include <memory>
#include <new>
#include <utility>

#include "device/direct_disk_device.h"
#include "engine/disk_image_engine.h"
#include "image/image_file_header.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kNoSharing = 0;
const char16_t kNoName[] = u"";

// The ANSI form of a UTF-16 host path; false (error 8) when a non-empty name does not convert.
bool ToAnsiPath(DiskImageEngine& engine, const char16_t* name, WideString& holder,
                const char*& ansi) {
  if (!holder.AssignWide(name != nullptr ? name : kNoName)) return engine.Fail(ERROR_NOT_ENOUGH_MEMORY);
  ansi = holder.GetAnsi();
  if (*ansi == 0 && !holder.IsEmpty()) return engine.Fail(ERROR_NOT_ENOUGH_MEMORY);
  return true;
}

// The refusal a file opened without sharing gives, also where the open itself cannot tell (a
// file system without locks).
bool IsSameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION infoA;
  BY_HANDLE_FILE_INFORMATION infoB;
  if (!GetFileInformationByHandle(a, &infoA) || !GetFileInformationByHandle(b, &infoB)) return false;
  return infoA.dwVolumeSerialNumber == infoB.dwVolumeSerialNumber &&
         infoA.nFileIndexHigh == infoB.nFileIndexHigh && infoA.nFileIndexLow == infoB.nFileIndexLow;
}

// The existing file that name refers to is the given one.
bool NamesFile(const char* name, HANDLE file) {
  HANDLE probe = CreateFileA(name, 0, kNoSharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  const bool same = IsSameFile(probe, file);
  CloseHandle(probe);
  return same;
}

// A new file in the temporary folder that the system deletes when its handle closes.
HANDLE CreateTemporaryImage() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) {
    folder[0] = '\\';
    folder[1] = 0;
  }
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(folder, "IMG", 0, name) == 0) return INVALID_HANDLE_VALUE;
  HANDLE file = CreateFileA(name, kReadWrite, kNoSharing, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    DeleteFileA(name);  // the empty file the name was reserved with
    SetLastError(error);
  }
  return file;
}

// Closes the handle it was given; false (8) when the device object cannot be made.
bool AttachImageFile(DiskImageEngine& engine, HANDLE file) {
  std::unique_ptr<DirectDiskDevice> device(new (std::nothrow) DirectDiskDevice());
  if (device == nullptr) {
    CloseHandle(file);
    return engine.Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  device->AttachFile(file, false);
  // An image file has no device size of its own: the field keeps what the close left.
  engine.AttachDevice(std::move(device), -1, kImageHeaderBytes, engine.DeviceSize());
  return true;
}

// The open disk's geometry and usable size; the low byte of the compression value is the flag.
ImageFileHeader HeaderOfDisk(const DiskImageEngine& engine, uint32_t compression) {
  ImageFileHeader header;
  header.TotalSectors = static_cast<uint32_t>(engine.UsableSize() / engine.BytesPerSector());
  header.Heads = static_cast<uint16_t>(engine.Heads());
  header.SectorsPerTrack = static_cast<uint16_t>(engine.SectorsPerTrack());
  header.BytesPerSector = static_cast<uint16_t>(engine.BytesPerSector());
  header.Compressed = static_cast<uint8_t>(compression & 0xFF);
  return header;
}

// The engine's error is already set; the handle goes with the failure.
bool FailAndClose(HANDLE file) {
  CloseHandle(file);
  return false;
}

}  // namespace

void* DiskImageEngine::ImageDiskHandle() const {
  if (device_ == nullptr || baseOffset_ == 0) return INVALID_HANDLE_VALUE;
  return static_cast<DirectDiskDevice*>(device_.get())->DeviceHandle;
}

bool DiskImageEngine::OpenImageFile(const char16_t* fileName) {
  WideString holder;
  const char* name = nullptr;
  if (!ToAnsiPath(*this, fileName, holder, name)) return false;
  HANDLE file = CreateFileA(name, kReadWrite, kNoSharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  ImageFileHeader header;
  if (!ReadImageHeader(*this, file, header)) return FailAndClose(file);
  // A compressed payload is no sector data: used as a disk it would be misread and destroyed.
  if (header.Compressed != 0) {
    Fail(ERROR_INVALID_DATA);
    return FailAndClose(file);
  }
  if (!SetGeometry(header.Heads, header.SectorsPerTrack, header.BytesPerSector) ||
      !SetUsableSize(static_cast<int64_t>(uint64_t{header.TotalSectors} * header.BytesPerSector))) {
    return FailAndClose(file);
  }
  // A file without its tail (a save that ended early) would read zeros where its data was.
  LARGE_INTEGER length;
  if (!GetFileSizeEx(file, &length)) {
    FailWithLastError();
    return FailAndClose(file);
  }
  if (static_cast<uint64_t>(length.QuadPart) < kImageHeaderBytes + usableSize_) {
    Fail(ERROR_INVALID_DATA);
    return FailAndClose(file);
  }
  if (!AttachImageFile(*this, file)) return false;
  ReadPartitionTable();
  return true;
}

bool DiskImageEngine::CreateImageFile(const char16_t* fileName, bool overwrite, int64_t size) {
  WideString holder;
  const char* name = nullptr;
  if (!ToAnsiPath(*this, fileName, holder, name)) return false;
  HANDLE file = *name != 0 ? CreateFileA(name, kReadWrite, kNoSharing, nullptr,
                                         overwrite ? CREATE_ALWAYS : CREATE_NEW, 0, nullptr)
                           : CreateTemporaryImage();
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  if (size >= 0) {
    if (!SetUsableSize(size)) return FailAndClose(file);
    if (!WriteImageHeader(*this, file, HeaderOfDisk(*this, 0))) return FailAndClose(file);
  } else {
    usableSize_ = 0;
    cylinders_ = 0;
  }
  if (!AttachImageFile(*this, file)) return false;
  if (size >= 0) ClearDisk(false);
  return true;
}

bool DiskImageEngine::RestoreImageFile(const char16_t* fileName) {
  WideString holder;
  const char* name = nullptr;
  if (!ToAnsiPath(*this, fileName, holder, name)) return false;
  HANDLE source = CreateFileA(name, GENERIC_READ, kNoSharing, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FailWithLastError();
  const HANDLE target = ImageDiskHandle();
  if (target != INVALID_HANDLE_VALUE && IsSameFile(source, target)) {
    Fail(ERROR_SHARING_VIOLATION);
    return FailAndClose(source);
  }
  ImageFileHeader header;
  if (!ReadImageHeader(*this, source, header)) return FailAndClose(source);
  const uint64_t imageBytes = uint64_t{header.TotalSectors} * header.BytesPerSector;
  if (diskNum_ >= 0 && imageBytes > usableSize_) {
    Fail(ERROR_DISK_FULL);
    return FailAndClose(source);
  }
  if (!SetGeometry(header.Heads, header.SectorsPerTrack, header.BytesPerSector) ||
      !SetUsableSize(static_cast<int64_t>(imageBytes))) {
    return FailAndClose(source);
  }
  const bool copied = CopyFileToDisk(source, header.Compressed != 0);
  CloseHandle(source);
  if (!copied) return false;
  if (target != INVALID_HANDLE_VALUE) {
    header.Compressed = 0;
    if (!WriteImageHeader(*this, target, header)) return false;
    SetImageFileSize(*this, target, usableSize_);
  }
  ReadPartitionTable();
  return true;
}

bool DiskImageEngine::CheckRestoreTarget(const char16_t* imageFilename, const char16_t* fileName) {
  WideString targetHolder;
  WideString sourceHolder;
  const char* target = nullptr;
  const char* source = nullptr;
  if (!ToAnsiPath(*this, imageFilename, targetHolder, target) || !ToAnsiPath(*this, fileName, sourceHolder, source))
    return false;
  if (*target == 0) return true;  // a temporary image is nobody's source
  HANDLE probe = CreateFileA(source, 0, kNoSharing, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return true;  // the restore itself reports a missing source
  const bool same = NamesFile(target, probe);
  CloseHandle(probe);
  return same ? Fail(ERROR_SHARING_VIOLATION) : true;
}

bool DiskImageEngine::SaveImageFile(const char16_t* fileName, uint32_t compression, bool overwrite) {
  WideString holder;
  const char* name = nullptr;
  if (!ToAnsiPath(*this, fileName, holder, name)) return false;
  const HANDLE disk = ImageDiskHandle();
  if (disk != INVALID_HANDLE_VALUE && NamesFile(name, disk)) return Fail(ERROR_SHARING_VIOLATION);
  HANDLE file = CreateFileA(name, GENERIC_WRITE, kNoSharing, nullptr,
                            overwrite ? CREATE_ALWAYS : CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailWithLastError();
  const bool saved = WriteImageHeader(*this, file, HeaderOfDisk(*this, compression)) &&
                     CopyDiskToFile(file, compression);
  CloseHandle(file);
  return saved;
}
