// Process tokens and privileges. A privilege is held when the process has the Linux capability that
// stands for it (see platform/README.md, "Privileges"); enabling it is kept per process.
#pragma once
#include "qv/wintypes.h"

#define TOKEN_QUERY 0x0008u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED 0x00000002u
#define SE_PRIVILEGE_REMOVED 0x00000004u

#define SE_SHUTDOWN_NAME "SeShutdownPrivilege"

typedef struct _LUID {
  DWORD LowPart;
  LONG HighPart;
} LUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
} LUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];  // PrivilegeCount entries follow
} TOKEN_PRIVILEGES;

#ifdef __cplusplus
static_assert(sizeof(TOKEN_PRIVILEGES) == 16, "TOKEN_PRIVILEGES layout");
#endif

QV_EXTERN_C_BEGIN
// The pseudo-handle of the calling process (it needs no closing).
QVAPI HANDLE GetCurrentProcess(void);
// Only the calling process's token can be opened.
QVAPI BOOL OpenProcessToken(HANDLE process, DWORD desiredAccess, HANDLE* token);
// systemName NULL or "" is the local system; names compare without regard to case.
QVAPI BOOL LookupPrivilegeValueA(LPCSTR systemName, LPCSTR name, LUID* luid);
// As on Windows: TRUE with last error 0 when every privilege was adjusted, TRUE with
// ERROR_NOT_ALL_ASSIGNED when the process does not hold some of them; previousState receives the
// privileges that changed.
QVAPI BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAll, TOKEN_PRIVILEGES* newState,
                                 DWORD bufferLength, TOKEN_PRIVILEGES* previousState,
                                 DWORD* returnLength);
QV_EXTERN_C_END
