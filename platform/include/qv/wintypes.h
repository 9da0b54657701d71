// Basic Windows-style types and constants of the platform layer.
// Written for this project; sizes follow the Windows ABI the rest of the system expects.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
// Keeps a marked function exported even when the library is built with hidden visibility as its
// default.
#define QVAPI __attribute__((visibility("default")))
#else
#define QVAPI
#endif

#ifdef __cplusplus
#define QV_EXTERN_C_BEGIN extern "C" {
#define QV_EXTERN_C_END }
#else
#define QV_EXTERN_C_BEGIN
#define QV_EXTERN_C_END
#endif

typedef uint8_t BYTE;
typedef uint8_t BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits, because a plain long has 64 on 64-bit Linux and would change every record that
// holds one.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int32_t BOOL;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef int32_t HRESULT;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
#ifdef __cplusplus
// UTF-16 units of two bytes; wchar_t has four on Linux.
typedef char16_t WCHAR;
#else
typedef uint16_t WCHAR;
#endif
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define MAX_PATH 260
// All bits set, not null, so a test against nullptr does not detect it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Two views of the same eight bytes. On a little-endian machine QuadPart 0x100000002 reads as
// HighPart 1 and LowPart 2.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

// Aligned to four bytes only; join the halves by shifting rather than reading through a 64-bit
// pointer.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES;
