// Ticks, sleeping, system and local time, FILETIME and DOS date/time conversions.
#include <errno.h>
#include <time.h>

#include "file_time_conversion.h"
#include "qv/timeapi.h"
#include "qv/winerror.h"

namespace qvp {

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  // Moves the count from the 1970 epoch to the 1601 epoch. A tick is 100 ns, so tv_sec 0 becomes
  // 116444736000000000 ticks and nanoseconds below a full tick are dropped.
  LONGLONG seconds = static_cast<LONGLONG>(ts.tv_sec) + kUnixEpochSeconds;
  if (seconds < 0) return FileTimeFromTicks(0);
  return FileTimeFromTicks(static_cast<ULONGLONG>(seconds) * kTicksPerSecond +
                           static_cast<ULONGLONG>(ts.tv_nsec) / 100);
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  ULONGLONG ticks = FileTimeTicks(ft);
  struct timespec ts;
  // The quotient is made signed before the subtraction, so times before 1970 give a negative
  // tv_sec: 0 ticks becomes -11644473600. tv_nsec comes from the remainder and stays non-negative.
  ts.tv_sec = static_cast<time_t>(static_cast<LONGLONG>(ticks / kTicksPerSecond) - kUnixEpochSeconds);
  ts.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * 100);
  return ts;
}

}  // namespace qvp

namespace {

using qvp::FileTimeFromTicks;
using qvp::FileTimeTicks;
using qvp::kTicksPerSecond;

constexpr ULONGLONG kTicksPerDay = 86400ULL * kTicksPerSecond;
// FILETIMEs from here on do not convert (the sign bit of the 64-bit count).
constexpr ULONGLONG kMaxFileTimeTicks = 0x7FFFFFFFFFFFFFFFULL;

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, because it indexes the table directly.
unsigned DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the given date (proleptic Gregorian calendar).
ULONGLONG DaysSince1601(unsigned year, unsigned month, unsigned day) {
  // Needs year >= 1601, as the subtraction is unsigned. 1601 starts a 400-year cycle, so plain
  // divisions count the leap days of the full years passed. For 2000-02-29, y is 399: 145635 + 99
  // - 3 + 0 = 145731, then 31 for January and 28 for the day give 145790.
  ULONGLONG y = year - 1601;
  ULONGLONG days = y * 365 + y / 4 - y / 100 + y / 400;
  for (unsigned m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

bool FieldsValid(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                 unsigned second, unsigned ms) {
  // The month is checked before DaysInMonth runs, which keeps its table index in range. All of
  // year 30827 still lies below the sign bit of the tick count.
  return year >= 1601 && year <= 30827 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month) && hour < 24 && minute < 60 && second < 60 && ms < 1000;
}

ULONGLONG TicksFromFields(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                          unsigned second, unsigned ms) {
  // The ULL factors keep the sum in 64 bits; a 32-bit count of seconds would overflow after about
  // 136 years.
  ULONGLONG seconds = DaysSince1601(year, month, day) * 86400ULL + hour * 3600ULL + minute * 60ULL + second;
  return seconds * kTicksPerSecond + ms * 10000ULL;
}

void FieldsFromTicks(ULONGLONG ticks, SYSTEMTIME* st) {
  ULONGLONG days = ticks / kTicksPerDay;
  ULONGLONG rest = ticks % kTicksPerDay;
  // Sunday is 0, so day 0 must give 1. Day 145790 (2000-02-29) gives 145791 % 7 = 2, a Tuesday.
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  unsigned year = 1601;
  // Whole 400-year cycles first, then single years.
  year += static_cast<unsigned>(days / 146097) * 400;
  // 400 Gregorian years have 146097 days, and leap years repeat with that cycle, so the loop below
  // runs at most 399 times.
  days %= 146097;
  while (days >= (IsLeapYear(year) ? 366u : 365u)) {
    days -= IsLeapYear(year) ? 366 : 365;
    ++year;
  }
  unsigned month = 1;
  // days is a zero-based index into the year here. It is smaller than the year's length, so the
  // loop stops by December, and what remains is the zero-based day of the month.
  while (days >= DaysInMonth(year, month)) {
    days -= DaysInMonth(year, month);
    ++month;
  }
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(days + 1);
  // 10000 ticks make a millisecond; any finer part is lost in a SYSTEMTIME.
  ULONGLONG ms = rest / 10000;
  st->wHour = static_cast<WORD>(ms / 3600000);
  st->wMinute = static_cast<WORD>(ms / 60000 % 60);
  st->wSecond = static_cast<WORD>(ms / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(ms % 1000);
}

// The offset of local time from UTC now, in ticks (Windows applies today's offset to every time).
LONGLONG CurrentLocalBiasTicks() {
  time_t now = time(nullptr);
  struct tm local;
  // If the local time cannot be determined, the offset is 0 and local time equals UTC.
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_gmtoff is positive east of UTC, so the arithmetic stays signed for zones to the west.
  return static_cast<LONGLONG>(local.tm_gmtoff) * static_cast<LONGLONG>(kTicksPerSecond);
}

bool ShiftFileTime(const FILETIME* from, FILETIME* to, LONGLONG shift) {
  if (from == nullptr || to == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  LONGLONG ticks = static_cast<LONGLONG>(FileTimeTicks(*from));
  // Refuses counts with the sign bit set and shifts that would go below 1601: with a shift of -2
  // hours, anything under 72000000000 ticks fails. The source is read before the target is
  // written, so both may be the same FILETIME.
  if (ticks < 0 || (shift < 0 && ticks < -shift)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *to = FileTimeFromTicks(static_cast<ULONGLONG>(ticks + shift));
  return true;
}

// CLOCK_MONOTONIC does not jump when the wall clock is set, so differences between two readings
// stay meaningful.
ULONGLONG MonotonicMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 1000000ULL;
}

}  // namespace

extern "C" {

QVAPI ULONGLONG GetTickCount64(void) { return MonotonicMilliseconds(); }

// The low 32 bits wrap to 0 after 4294967296 ms, about 49.7 days; unsigned subtraction of two
// readings still works across one wrap.
QVAPI DWORD GetTickCount(void) { return static_cast<DWORD>(MonotonicMilliseconds()); }

QVAPI void Sleep(DWORD milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // On a signal, nanosleep stores the unslept time in left, so the next round sleeps the remainder
  // and not the full time again.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

QVAPI void GetSystemTimeAsFileTime(FILETIME* ft) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  *ft = qvp::FileTimeFromTimespec(now);
}

QVAPI void GetSystemTime(SYSTEMTIME* st) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  FieldsFromTicks(FileTimeTicks(now), st);
}

QVAPI void GetLocalTime(SYSTEMTIME* st) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  st->wYear = static_cast<WORD>(local.tm_year + 1900);
  st->wMonth = static_cast<WORD>(local.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  st->wDay = static_cast<WORD>(local.tm_mday);
  st->wHour = static_cast<WORD>(local.tm_hour);
  st->wMinute = static_cast<WORD>(local.tm_min);
  // tm_sec can be 60 in a leap second, which FieldsValid would refuse.
  st->wSecond = static_cast<WORD>(local.tm_sec > 59 ? 59 : local.tm_sec);
  st->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

QVAPI BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  // The null checks come first because FileTimeTicks reads through the pointer.
  if (ft == nullptr || st == nullptr || FileTimeTicks(*ft) > kMaxFileTimeTicks) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FieldsFromTicks(FileTimeTicks(*ft), st);
  return TRUE;
}

QVAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  // wDayOfWeek is not looked at: a wrong weekday neither fails nor changes the result.
  if (st == nullptr || ft == nullptr ||
      !FieldsValid(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, st->wMilliseconds)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = FileTimeFromTicks(
      TicksFromFields(st->wYear, st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, st->wMilliseconds));
  return TRUE;
}

QVAPI BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  return ShiftFileTime(utc, local, CurrentLocalBiasTicks()) ? TRUE : FALSE;
}

QVAPI BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
  // The same offset with its sign turned undoes FileTimeToLocalFileTime, as long as the zone's
  // current offset has not changed between the calls.
  return ShiftFileTime(local, utc, -CurrentLocalBiasTicks()) ? TRUE : FALSE;
}

QVAPI BOOL FileTimeToDosDateTime(const FILETIME* ft, WORD* fatDate, WORD* fatTime) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(ft, &st)) return FALSE;
  // DOS dates cover 1980 to 2107.
  if (st.wYear < 1980 || st.wYear > 2107) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Seven bits of year since 1980, four of month, five of day: 2004-02-29 packs to (24 << 9) | (2
  // << 5) | 29 = 0x305D. A null output is skipped.
  if (fatDate != nullptr) *fatDate = static_cast<WORD>(((st.wYear - 1980) << 9) | (st.wMonth << 5) | st.wDay);
  // Five bits hold the seconds, so they are stored halved: 13:45:31 packs to 0x6DAF and reads back
  // as 13:45:30.
  if (fatTime != nullptr) *fatTime = static_cast<WORD>((st.wHour << 11) | (st.wMinute << 5) | (st.wSecond / 2));
  return TRUE;
}

QVAPI BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* ft) {
  unsigned year = 1980 + (fatDate >> 9);
  unsigned month = (fatDate >> 5) & 0x0F;
  unsigned day = fatDate & 0x1F;
  unsigned hour = fatTime >> 11;
  unsigned minute = (fatTime >> 5) & 0x3F;
  unsigned second = (fatTime & 0x1F) * 2;
  // The bit fields can hold values no calendar has, such as month 0 or 15, hour 31 or second 62,
  // so the unpacked fields are checked before conversion. The seven year bits end at 2107.
  if (ft == nullptr || !FieldsValid(year, month, day, hour, minute, second, 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = FileTimeFromTicks(TicksFromFields(year, month, day, hour, minute, second, 0));
  return TRUE;
}

}  // extern "C"
