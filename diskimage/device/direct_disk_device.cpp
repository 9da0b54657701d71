/*
 * Drives a disk through Windows handles: one for the disk itself and one for each volume locked on
 * it. Opening locks the disk's lettered volumes first and then opens the drive, so that mounted
 * file systems stay out of the way. Reads and writes move the handle's file pointer before each
 * transfer, which means two threads must not share a device without their own locking. Closing
 * releases the disk handle and then the volume locks.
 */
#include "device/direct_disk_device.h"

#include <cstdio>

#include "core/wide_string.h"
#include "device/device_queries.h"

namespace {

// A volume that stays busy costs 10 tries with a 250 ms pause after each, about 2.5 seconds,
// before the lock is given up.
constexpr int kLockTries = 10;
constexpr DWORD kLockRetryMs = 250;
constexpr uint32_t kPropertyTextBytes = 2053;

// Seeks to a 64-bit offset from the beginning; a failure leaves the system's error.
bool SeekTo(HANDLE file, uint64_t offset) {
  LONG high = static_cast<LONG>(offset >> 32);
  // 0xFFFFFFFF is both the failure value and a valid low half, for example of offset 0x1FFFFFFFF.
  // Only the last error tells them apart, so it must be cleared before the call.
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(file, static_cast<LONG>(offset & 0xFFFFFFFFu), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

bool HasLetter(DWORD drives, int index) { return (drives >> index) & 1u; }

}  // namespace

DirectDiskDevice::DirectDiskDevice() {
  // An empty slot is INVALID_HANDLE_VALUE, not zero; UnlockAllVolumes would close whatever else it
  // finds here.
  for (HANDLE& lock : VolumeLocks) lock = INVALID_HANDLE_VALUE;
}

bool DirectDiskDevice::GetDiskNumList(uint32_t& mask, uint32_t first) {
  DWORD drives = GetLogicalDrives();
  if (drives == 0) return false;
  uint32_t found = 0;
  // The search starts at C:, so A: and B: are never asked. The bits are gathered in a local, and
  // mask keeps its old value when the drives cannot be listed.
  for (int index = 'C' - 'A'; index < 26; ++index) {
    if (HasLetter(drives, index))
      found |= DriveLetterDiskBit(first, static_cast<char>('A' + index));
  }
  mask = found;
  return true;
}

bool DirectDiskDevice::LockDiskVolumes(uint32_t diskNum, bool lock, uint32_t& driveMask) {
  driveMask = 0;
  DWORD drives = GetLogicalDrives();
  if (drives == 0) return false;
  for (int index = 'C' - 'A'; index < 26; ++index) {
    char letter = static_cast<char>('A' + index);
    // With diskNum as the window's first disk, bit 0 means exactly this disk. For disk 1, a letter
    // on disk 3 gives bit 2 and is passed over.
    if (!HasLetter(drives, index) || (DriveLetterDiskBit(diskNum, letter) & 1u) == 0) continue;
    // The letter is reported before any locking, so the mask also names volumes that are not
    // locked or cannot be opened.
    driveMask |= 1u << index;
    if (!lock) continue;
    char path[8];
    std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
    HANDLE volume = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) continue;  // cannot be in our way
    bool locked = false;
    for (int attempt = 0; attempt < kLockTries && !locked; ++attempt) {
      DWORD returned = 0;
      locked =
          DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
      if (!locked) Sleep(kLockRetryMs);
    }
    if (!locked) {
      // This frees the volumes locked earlier in the loop. The current one is not in VolumeLocks
      // yet and needs its own CloseHandle.
      UnlockAllVolumes();
      CloseHandle(volume);
      return false;
    }
    // The handle has to stay open, since Windows drops a volume lock when its handle is closed.
    VolumeLocks[index] = volume;
  }
  return true;
}

void DirectDiskDevice::UnlockAllVolumes() {
  for (HANDLE& slot : VolumeLocks) {
    if (slot == INVALID_HANDLE_VALUE) continue;
    HANDLE volume = slot;
    slot = INVALID_HANDLE_VALUE;
    DWORD returned = 0;
    DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
    CloseHandle(volume);
  }
}

bool DirectDiskDevice::Open(uint32_t diskNum, bool lockVolumes, bool writeProtect,
                            uint32_t& driveMask) {
  WriteProtected = writeProtect;
  if (!LockDiskVolumes(diskNum, lockVolumes, driveMask)) {
    // Whatever made the locking fail, the caller sees this one code; UnlockAllVolumes may have
    // changed the last error meanwhile.
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  char path[32];
  std::snprintf(path, sizeof path, "\\\\.\\PhysicalDrive%u", diskNum);
  // MAXIMUM_ALLOWED asks for whatever access the caller can get, so write protection rests on
  // WriteProtected. If this open fails, the volume locks remain until Close, so Close is due after
  // a failed Open too.
  DeviceHandle =
      CreateFileA(path, MAXIMUM_ALLOWED, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  return DeviceHandle != INVALID_HANDLE_VALUE;
}

bool DirectDiskDevice::Close() {
  if (DeviceHandle != INVALID_HANDLE_VALUE) {
    CloseHandle(DeviceHandle);
    DeviceHandle = INVALID_HANDLE_VALUE;
  }
  UnlockAllVolumes();
  return true;
}

bool DirectDiskDevice::Read(void* buffer, uint32_t& count, uint64_t offset) {
  // A failed seek leaves count as it was; once ReadFile has run, count holds the bytes read, even
  // on failure.
  if (!SeekTo(DeviceHandle, offset)) return false;
  DWORD done = 0;
  BOOL ok = ReadFile(DeviceHandle, buffer, count, &done, nullptr);
  count = done;
  return ok;
}

bool DirectDiskDevice::Write(const void* buffer, uint32_t& count, uint64_t offset) {
  if (WriteProtected) {
    SetLastError(ERROR_WRITE_PROTECT);
    return false;
  }
  if (!SeekTo(DeviceHandle, offset)) return false;
  DWORD done = 0;
  BOOL ok = WriteFile(DeviceHandle, buffer, count, &done, nullptr);
  count = done;
  return ok;
}

bool DirectDiskDevice::GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType,
                               WideString& text) {
  int64_t diskSize = 0;
  uint32_t media = 0;
  if (!QueryDiskSize(DeviceHandle, media, diskSize)) return false;
  uint32_t bus = 0;
  text.AssignAnsi("");
  // Other media types are not asked for their property and report bus type 0 with an empty text. A
  // failed property query ends the same way and does not fail the call, because the size is
  // already known.
  if (media == RemovableMedia || media == FixedMedia) {
    char property[kPropertyTextBytes] = {};
    if (QueryStorageProperty(DeviceHandle, bus, property, sizeof property)) {
      property[sizeof property - 1] = 0;
      text.AssignAnsi(property);
    }
  }
  size = diskSize;
  mediaType = media;
  busType = bus;
  return true;
}

void DirectDiskDevice::AttachFile(HANDLE file, bool writeProtect) {
  // Closing first releases the previous handle and its volume locks, which would otherwise be lost
  // when the new handle replaces it.
  Close();
  DeviceHandle = file;
  WriteProtected = writeProtect;
}
