// A small file-backed registry: keys with a default value and named REG_SZ / REG_DWORD values.
// It lives in the emulated machine's folder when QVPLAT_MACHINE is set, else in a root-owned system
// location; writes are atomic (temporary file and rename) and serialised with a file lock.
#pragma once
#include "qv/wintypes.h"

typedef HANDLE HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0
#define REG_SZ 1
#define REG_DWORD 4

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

QV_EXTERN_C_BEGIN
// Registry functions return a Windows error code (ERROR_SUCCESS on success), as on Windows.
QVAPI LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                           REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result,
                           LPDWORD disposition);
QVAPI LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
QVAPI LONG RegCloseKey(HKEY key);
// name NULL or "" is the key's default value.
QVAPI LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                          DWORD size);
QVAPI LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, BYTE* data,
                            LPDWORD size);
QVAPI LONG RegDeleteValueA(HKEY key, LPCSTR name);
// Deletes a key that has no subkeys.
QVAPI LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
QVAPI LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                         LPSTR className, LPDWORD classSize, FILETIME* lastWrite);
QV_EXTERN_C_END
