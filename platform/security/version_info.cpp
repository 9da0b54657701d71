/*
 * Reports a fixed Windows version, 5.1 build 2600 with an empty service pack string, once the
 * caller has set the record size.
 */
#include <cstring>

#include "qv/sysinfo.h"
#include "qv/win.h"

extern "C" QVAPI BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size must match exactly, so a longer record is refused too.
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 2600;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}
