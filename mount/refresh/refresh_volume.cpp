#include "refresh/refresh_volume.h"

extern "C" QVAPI INT RefreshVolume(LPCSTR drive) {
  if (!drive) return 0;
  HANDLE volume = OpenVolumeForRefresh(drive[0]);
  if (volume == INVALID_HANDLE_VALUE) return 0;
  if (!EnablePrivilege(SE_SHUTDOWN_NAME, true)) {
    CloseHandle(volume);
    return 0;
  }
  // A volume that stays locked after a failed unlock is released when its handle closes.
  if (!LockVolumeRetry(volume) || !DismountVolume(volume) || !UnlockVolumeRetry(volume)) {
    CloseHandle(volume);
    return 0;
  }
  return CloseHandle(volume) ? 1 : 0;
}
