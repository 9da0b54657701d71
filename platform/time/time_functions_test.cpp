/*
 * Checks the time functions against fixed tick counts, the C library's calendar and the running
 * clocks. Calendar and DOS rows are converted one way and then back, so an error in either
 * direction shows up. The zone test changes TZ for the whole process and removes it at its end.
 * The last test really sleeps and accepts longer waits than asked for.
 */
#include <stdlib.h>
#include <time.h>

#include <gtest/gtest.h>

#include "qv/timeapi.h"
#include "qv/winerror.h"

namespace {

ULONGLONG Ticks(const FILETIME& ft) { return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

// The low half comes first, in the order of the FILETIME members.
FILETIME FromTicks(ULONGLONG ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

struct CalendarCase {
  SYSTEMTIME time;
  ULONGLONG ticks;
};

TEST(TimeFunctions, SystemTimeAndFileTimeConvertBothWays) {
  // SYSTEMTIME lists the weekday third, between month and day, with Sunday as 0.
  const CalendarCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},                                   // a Monday
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},                  // the Unix epoch
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ULL},            // a leap day, Tuesday
      {{2107, 12, 6, 31, 23, 59, 58, 0}, 159992927980000000ULL},             // last DOS second
      {{1900, 3, 4, 1, 0, 0, 0, 0}, 94405824000000000ULL},                   // 1900 is no leap year
  };
  for (const CalendarCase& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft)) << c.time.wYear;
    EXPECT_EQ(Ticks(ft), c.ticks) << c.time.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // The comparison includes the weekday, which SystemTimeToFileTime ignores, so the way back has
    // to compute it. Comparing bytes works because SYSTEMTIME is eight WORDs without padding.
    EXPECT_EQ(memcmp(&back, &c.time, sizeof back), 0) << c.time.wYear << "-" << back.wMonth << "-" << back.wDay
                                                      << " dow " << back.wDayOfWeek;
  }
  // The reference: the C library's calendar.
  for (time_t t : {static_cast<time_t>(0), static_cast<time_t>(951827696), static_cast<time_t>(4102444799)}) {
    // The three times are the Unix epoch, 2000-02-29 12:34:56 and 2099-12-31 23:59:59, all in UTC.
    struct tm utc;
    gmtime_r(&t, &utc);
    SYSTEMTIME st = {static_cast<WORD>(utc.tm_year + 1900), static_cast<WORD>(utc.tm_mon + 1),
                     static_cast<WORD>(utc.tm_wday), static_cast<WORD>(utc.tm_mday), static_cast<WORD>(utc.tm_hour),
                     static_cast<WORD>(utc.tm_min), static_cast<WORD>(utc.tm_sec), 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(Ticks(ft), (static_cast<ULONGLONG>(t) + 11644473600ULL) * 10000000ULL);
  }
}

TEST(TimeFunctions, InvalidCalendarFieldsAreRefused) {
  // Each row has one field out of range and the rest valid, so a missing check for that field
  // makes its row fail.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0}, {2000, 13, 0, 1, 0, 0, 0, 0},
      {2000, 1, 0, 0, 0, 0, 0, 0},   {2000, 1, 0, 1, 24, 0, 0, 0}, {2000, 1, 0, 1, 0, 60, 0, 0},
      {2000, 1, 0, 1, 0, 0, 60, 0},  {2000, 1, 0, 1, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    // Cleared so that an error code left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // This is the smallest refused count, with just the sign bit set.
  FILETIME negative = FromTicks(0x8000000000000000ULL);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

struct DosCase {
  WORD date;
  WORD time;
  bool converts;
  // Read for rows that convert; refused rows leave it empty.
  SYSTEMTIME expected;
};

TEST(TimeFunctions, DosDatesAndTimes) {
  // Packed values are date and time words: 0xFF9F is (127 << 9) | (12 << 5) | 31, and 0xBF7D is
  // (23 << 11) | (59 << 5) | 29, where 29 stands for 58 seconds.
  const DosCase cases[] = {
      {0x0021, 0x0000, true, {1980, 1, 2, 1, 0, 0, 0, 0}},
      {(24 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15, true, {2004, 2, 0, 29, 13, 45, 30, 0}},
      {0xFF9F, 0xBF7D, true, {2107, 12, 6, 31, 23, 59, 58, 0}},
      {0x0000, 0x0000, false, {}},                          // day 0, month 0
      {(25 << 9) | (2 << 5) | 29, 0, false, {}},            // 2005-02-29
      {(20 << 9) | (13 << 5) | 1, 0, false, {}},            // month 13
      {0x0021, (24 << 11), false, {}},                      // hour 24
      {0x0021, (60 << 5), false, {}},                       // minute 60
      {0x0021, 30, false, {}},                              // second 60
  };
  for (const DosCase& c : cases) {
    FILETIME ft = {1, 1};
    EXPECT_EQ(DosDateTimeToFileTime(c.date, c.time, &ft) != 0, c.converts) << std::hex << c.date << " " << c.time;
    if (!c.converts) continue;
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
    EXPECT_EQ(memcmp(&st, &c.expected, sizeof st), 0) << std::hex << c.date;
    WORD date = 0;
    WORD time = 0;
    // Packing again must give the same words, as the accepted rows have even seconds and no
    // fraction.
    ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  // Odd seconds and fractions round down to the two-second step; years outside 1980..2107 fail.
  SYSTEMTIME odd = {2004, 2, 0, 29, 13, 45, 31, 990};
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&odd, &ft));
  WORD date, time;
  ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
  // 31.990 s is cut to 31, and 31 / 2 = 15, which stands for 30 s.
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
  for (WORD year : {static_cast<WORD>(1979), static_cast<WORD>(2108)}) {
    SYSTEMTIME outside = {year, 12, 0, 31, 0, 0, 0, 0};
    // Both years are valid as FILETIME, so the failure below comes from the DOS range check.
    ASSERT_TRUE(SystemTimeToFileTime(&outside, &ft));
    EXPECT_FALSE(FileTimeToDosDateTime(&ft, &date, &time)) << year;
  }
}

TEST(TimeFunctions, LocalTimeUsesTheZoneOffset) {
  // POSIX counts TZ offsets westward, which is why the minus sign means east.
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC, no daylight saving
  // Makes the C library read the changed TZ; localtime_r alone need not do so.
  tzset();
  FILETIME utc = FromTicks(125963012967890000ULL);
  FILETIME local;
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(Ticks(local) - Ticks(utc), 2ULL * 3600 * 10000000ULL);
  FILETIME back;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(Ticks(back), Ticks(utc));
  SYSTEMTIME systemNow;
  SYSTEMTIME localNow;
  GetSystemTime(&systemNow);
  GetLocalTime(&localNow);
  // Adding 24 keeps the difference positive past midnight: 23 h UTC and 1 h local give (1 + 24 -
  // 23) % 24 = 2.
  EXPECT_EQ((localNow.wHour + 24 - systemNow.wHour) % 24, 2);
  unsetenv("TZ");
  tzset();
}

TEST(TimeFunctions, TicksAdvanceWithSleep) {
  ULONGLONG before = GetTickCount64();
  DWORD before32 = GetTickCount();
  Sleep(30);
  EXPECT_GE(GetTickCount64() - before, 30u);
  // The cast keeps the difference modulo 2^32, so a counter wrap during the sleep does no harm.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - before32), 30u);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The two clocks are read one after the other and cut to whole seconds, hence the tolerance.
  EXPECT_NEAR(static_cast<double>(Ticks(now) / 10000000ULL - 11644473600ULL), static_cast<double>(time(nullptr)), 2.0);
}

}  // namespace
