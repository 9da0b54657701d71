// The Windows version the layer reports.
#pragma once
#include "qv/wintypes.h"

#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA;

#ifdef __cplusplus
static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA layout");
#endif

QV_EXTERN_C_BEGIN
// Version 5.1, build 2600, NT platform, no service-pack text. The record size must be 148
// (ERROR_INSUFFICIENT_BUFFER otherwise).
QVAPI BOOL GetVersionExA(OSVERSIONINFOA* info);
QV_EXTERN_C_END
