// Reaches a physical disk through "\\.\PhysicalDriveN", or an image file whose handle is attached.
#pragma once
#include "device/disk_device.h"
#include "qv/win.h"

class DirectDiskDevice : public DiskDevice {
 public:
  DirectDiskDevice();

  bool GetDiskNumList(uint32_t& mask, uint32_t first) override;
  bool Open(uint32_t diskNum, bool lockVolumes, bool writeProtect, uint32_t& driveMask) override;
  bool Close() override;
  bool Read(void* buffer, uint32_t& count, uint64_t offset) override;
  bool Write(const void* buffer, uint32_t& count, uint64_t offset) override;
  bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) override;

  // Works on an already open file from now on; the device owns the handle and closes it.
  void AttachFile(HANDLE file, bool writeProtect);

  // Finds the lettered volumes of the disk (their bits go into driveMask) and, with lock, locks
  // each one that can be opened. False when there are no drives or a volume stays busy.
  bool LockDiskVolumes(uint32_t diskNum, bool lock, uint32_t& driveMask);
  void UnlockAllVolumes();

  HANDLE VolumeLocks[26];
  HANDLE DeviceHandle = INVALID_HANDLE_VALUE;
  bool WriteProtected = true;
};
