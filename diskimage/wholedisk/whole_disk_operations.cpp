// Opening, creating, restoring, saving, copying, flushing and closing whole disks and image files.
#include <memory>
#include <new>

#include "engine/disk_image_engine.h"
#include "qv/winerror.h"

bool DiskImageEngine::OpenDiskImage(int32_t diskNum, bool volumeAccess, bool writeProtect,
                                    const char16_t* imageFilename, bool imageService) {
  CloseAll();
  const bool opened = diskNum < 0 ? OpenImageFile(imageFilename)
                                  : OpenDevice(diskNum, imageService, 0, volumeAccess, writeProtect);
  if (!opened) return false;
  if (!MountAll()) {
    // The disk stays open; the next open, create, restore or close closes it.
    UnmountAll(false);
    return false;
  }
  return true;
}

bool DiskImageEngine::CreateDiskImage(int32_t diskNum, bool overwrite, int64_t diskSize,
                                      uint32_t bootType, const char16_t* imageFilename,
                                      bool imageService) {
  if (!ApplyBootType(bootType)) return false;
  CloseAll();
  // A negative size would leave an image file without end to clear, and is no size for a disk.
  if (diskSize < 0) return Fail(ERROR_INVALID_PARAMETER);
  const bool opened =
      diskNum < 0 ? CreateImageFile(imageFilename, overwrite, diskSize)
                  : OpenDevice(diskNum, imageService, static_cast<uint64_t>(diskSize), true, false);
  if (!opened) return false;
  const bool bootable = bootType != 0;
  if (!ClearDisk(true) || !WritePartitions(bootable)) return false;
  if (!FormatAll(bootable)) {
    UnmountAll(false);
    return false;
  }
  return true;
}

bool DiskImageEngine::RestoreDiskImage(int32_t diskNum, bool overwrite, const char16_t* fileName,
                                       const char16_t* imageFilename, bool imageService) {
  CloseAll();
  // Creating the target first would empty an image file that is its own source.
  if (diskNum < 0 && !CheckRestoreTarget(imageFilename, fileName)) return false;
  const bool opened = diskNum < 0 ? CreateImageFile(imageFilename, overwrite, -1)
                                  : OpenDevice(diskNum, imageService, 0, true, false);
  if (!opened) return false;
  if (!RestoreImageFile(fileName)) return false;
  if (!MountAll()) {
    UnmountAll(false);
    return false;
  }
  return true;
}

bool DiskImageEngine::SaveDiskImage(const char16_t* fileName, uint32_t compression,
                                    bool overwrite) {
  if (!IsOpen()) return Fail(ERROR_NOT_READY);
  if (!FlushAll()) return false;
  return SaveImageFile(fileName, compression, overwrite);
}

bool DiskImageEngine::CopyDiskImage(int32_t diskNum, bool imageService) {
  if (!IsOpen()) return Fail(ERROR_NOT_READY);
  if (diskNum < 0 || diskNum == diskNum_) return Fail(ERROR_INVALID_PARAMETER);
  if (!FlushAll()) return false;
  // Closes the target and gives its volumes back when it goes.
  const std::unique_ptr<DiskImageEngine> target(new (std::nothrow) DiskImageEngine());
  if (target == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  bool copied = target->SetGeometry(heads_, sectorsPerTrack_, bytesPerSector_) &&
                target->OpenDevice(diskNum, imageService, 0, true, false);
  if (!copied) {
    Fail(target->GetError());
  } else {
    copied = CopyTo(*target);
  }
  return copied;
}

bool DiskImageEngine::FlushDiskImage() {
  if (!IsOpen()) return Fail(ERROR_NOT_READY);
  return FlushAll();
}

bool DiskImageEngine::CloseDiskImage() { return CloseAll(); }
