// FILETIME arithmetic shared by the time and file functions.
#pragma once
#include <time.h>

#include "qv/wintypes.h"

namespace qvp {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr LONGLONG kUnixEpochSeconds = 11644473600LL;

inline ULONGLONG FileTimeTicks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

inline FILETIME FileTimeFromTicks(ULONGLONG ticks) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// Times before 1601 come out as 0.
FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);

}  // namespace qvp
