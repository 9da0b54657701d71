// Ticks, sleeping and file times (FILETIME: 100 ns units since 1601-01-01 UTC).
#pragma once
#include "qv/wintypes.h"

QV_EXTERN_C_BEGIN
QVAPI DWORD GetTickCount(void);
// Wide enough not to wrap in practice, unlike the DWORD count, which returns to 0 after 2^32 ms,
// about 49.7 days.
QVAPI ULONGLONG GetTickCount64(void);
QVAPI void Sleep(DWORD milliseconds);
QVAPI void GetSystemTimeAsFileTime(FILETIME* ft);
QVAPI void GetSystemTime(SYSTEMTIME* st);
QVAPI void GetLocalTime(SYSTEMTIME* st);
QVAPI BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
QVAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
QVAPI BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
QVAPI BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
// The DOS form starts at 1980 and counts seconds in steps of two, so finer time is lost in it.
QVAPI BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* fatDate, WORD* fatTime);
QVAPI BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* ft);
QV_EXTERN_C_END
