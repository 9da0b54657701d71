#include "refresh/refresh_volume.h"

#include "qv/owned.h"

extern "C" QVAPI INT RefreshVolume(LPCSTR drive) {
  if (!drive) return 0;
  qvp::OwnedHandle volume(OpenVolumeForRefresh(drive[0]));
  if (!volume) return 0;
  if (!EnablePrivilege(SE_SHUTDOWN_NAME, true)) return 0;
  // A volume that stays locked after a failed unlock is released when its handle closes.
  if (!LockVolumeRetry(volume.Get()) || !DismountVolume(volume.Get()) ||
      !UnlockVolumeRetry(volume.Get())) {
    return 0;
  }
  return volume.CloseNow() ? 1 : 0;
}
