// Named events, mutexes and shared memory, and waiting on them. Named objects are shared between
// processes and live while a handle (or a mapped view) refers to them; their names are scoped to the
// emulated machine when QVPLAT_MACHINE is set (see platform/README.md, "Named objects").
#pragma once
#include "qv/wintypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

QV_EXTERN_C_BEGIN
// A null or empty name makes an object of this process alone. An existing name answers a handle to
// that object with ERROR_ALREADY_EXISTS (its creation arguments are then ignored); a name held by an
// object of another kind fails with ERROR_INVALID_HANDLE.
QVAPI HANDLE CreateEventA(SECURITY_ATTRIBUTES* security, BOOL manualReset, BOOL initialState,
                          LPCSTR name);
QVAPI HANDLE OpenEventA(DWORD access, BOOL inheritHandle, LPCSTR name);
QVAPI BOOL SetEvent(HANDLE event);
QVAPI BOOL ResetEvent(HANDLE event);

QVAPI HANDLE CreateMutexA(SECURITY_ATTRIBUTES* security, BOOL initialOwner, LPCSTR name);
QVAPI HANDLE OpenMutexA(DWORD access, BOOL inheritHandle, LPCSTR name);
// Only the owning thread may release (ERROR_NOT_OWNER otherwise).
QVAPI BOOL ReleaseMutex(HANDLE mutex);

// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended without releasing it), WAIT_TIMEOUT, or
// WAIT_FAILED with the last error set.
QVAPI DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

// Only memory-backed sections (file = INVALID_HANDLE_VALUE) with a nonzero size are offered.
QVAPI HANDLE CreateFileMappingA(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect,
                                DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCSTR name);
QVAPI HANDLE OpenFileMappingA(DWORD access, BOOL inheritHandle, LPCSTR name);
// bytes 0 maps from the offset to the end; the offset must be a multiple of 65536. A view keeps its
// section alive after the mapping handle is closed.
QVAPI LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                           size_t bytes);
QVAPI BOOL UnmapViewOfFile(LPCVOID baseAddress);
QV_EXTERN_C_END
