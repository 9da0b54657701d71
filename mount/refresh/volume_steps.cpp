/*
 * Carries out the single steps of a refresh, which RefreshVolume runs on one handle in the order
 * open, lock, dismount, unlock. Locking and unlocking share a retry loop; the dismount is tried
 * once.
 */
#include <cstdio>

#include "refresh/refresh_volume.h"

namespace {

constexpr int kTries = 20;
constexpr DWORD kPauseMs = 500;

bool RetryControl(HANDLE volume, DWORD code) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    DWORD returned = 0;
    if (DeviceIoControl(volume, code, nullptr, 0, nullptr, 0, &returned, nullptr)) return true;
    // Also follows the last failed try, so giving up takes 20 x 500 ms = 10 s.
    Sleep(kPauseMs);
  }
  return false;
}

}  // namespace

void PrintLastError(const char* text) {
  // Read before any output, so that printing cannot change the code it reports.
  DWORD code = GetLastError();
  std::printf("Error %d: %s\n", int(code), text);
  std::fflush(stdout);
}

HANDLE OpenVolumeForRefresh(char letter) {
  char root[8];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  UINT type = GetDriveTypeA(root);
  if (type > DRIVE_RAMDISK) {
    std::printf("Cannot eject.  Drive type is incorrect.\n");
    std::fflush(stdout);
    return INVALID_HANDLE_VALUE;
  }
  DWORD access;
  switch (type) {
    case DRIVE_REMOVABLE:
    case DRIVE_FIXED:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    // A CD-ROM is opened for reading only, as write access can be refused there.
    case DRIVE_CDROM:
      access = GENERIC_READ;
      break;
    default:  // unknown, no root folder, network, RAM disk
      return INVALID_HANDLE_VALUE;
  }
  char device[16];
  // Without a closing backslash the name means the volume itself, not its root folder.
  std::snprintf(device, sizeof device, "\\\\.\\%c:", letter);
  HANDLE volume = CreateFileA(device, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (volume == INVALID_HANDLE_VALUE) PrintLastError("CreateFile");
  return volume;
}

bool LockVolumeRetry(HANDLE volume) { return RetryControl(volume, FSCTL_LOCK_VOLUME); }

bool DismountVolume(HANDLE volume) {
  DWORD returned = 0;
  return DeviceIoControl(volume, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned,
                         nullptr) != FALSE;
}

bool UnlockVolumeRetry(HANDLE volume) { return RetryControl(volume, FSCTL_UNLOCK_VOLUME); }
