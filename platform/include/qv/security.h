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

// ---- Token groups and well-known SIDs (the installer's administrator check) ----
// The process token holds the groups Everyone (S-1-1-0), BUILTIN\Users (S-1-5-32-545), one
// S-1-22-2-<gid> per Linux group of the process, and BUILTIN\Administrators (S-1-5-32-544) when
// the effective user is root or a member of the group "disk". Threads have no token of their own.
typedef void* PSID;

typedef struct _SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
} SID_IDENTIFIER_AUTHORITY;

typedef struct _SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
} SID_AND_ATTRIBUTES;

typedef struct _TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];  // GroupCount entries follow, then the SIDs they point at
} TOKEN_GROUPS;

typedef enum _TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenGroups = 2 } TOKEN_INFORMATION_CLASS;

#define SE_GROUP_MANDATORY 0x00000001u
#define SE_GROUP_ENABLED_BY_DEFAULT 0x00000002u
#define SE_GROUP_ENABLED 0x00000004u
#define SECURITY_BUILTIN_DOMAIN_RID 32u
#define DOMAIN_ALIAS_RID_ADMINS 544u
#define DOMAIN_ALIAS_RID_USERS 545u

QV_EXTERN_C_BEGIN
// The pseudo-handle of the calling thread (it needs no closing).
QVAPI HANDLE GetCurrentThread(void);
// Fails with ERROR_NO_TOKEN: no thread impersonates.
QVAPI BOOL OpenThreadToken(HANDLE thread, DWORD desiredAccess, BOOL openAsSelf, HANDLE* token);
// Only TokenGroups, on a token opened with TOKEN_QUERY. A buffer too small (or null) fails with
// ERROR_INSUFFICIENT_BUFFER and returnLength set to the size needed.
QVAPI BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass,
                               LPVOID information, DWORD informationLength, DWORD* returnLength);
QVAPI BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount,
                                    DWORD subAuthority0, DWORD subAuthority1, DWORD subAuthority2,
                                    DWORD subAuthority3, DWORD subAuthority4, DWORD subAuthority5,
                                    DWORD subAuthority6, DWORD subAuthority7, PSID* sid);
QVAPI BOOL IsValidSid(PSID sid);
QVAPI BOOL EqualSid(PSID sid1, PSID sid2);
QVAPI PSID FreeSid(PSID sid);
QV_EXTERN_C_END
