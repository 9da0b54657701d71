/*
 * Converts names and times between their Windows form and the form FAT directory entries store.
 * The name rules take one unit or byte at a time, so NameToEntry loops over the name, folds it to
 * upper case and tests the OEM bytes afterwards. The time functions go through a day number
 * counted from 1970 and shift it by 134774 days to reach the 1601 base of FILETIME ticks. No state
 * is kept between calls, so their order does not matter.
 */
#include "fat/fat_names.h"

#include "qv/timeapi.h"

// One unit gives one unit, so a name keeps its length; surrogates and letters outside the ranges
// below come back unchanged.
char16_t FatUpperCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c < 0x100) {
    // 0xF7 is the division sign, not a letter, and 0xFF has its capital outside Latin-1, at 0x178.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    if (c == 0xB5) return 0x39C;
    return c;
  }
  // Latin Extended-A pairs: upper case on the even or the odd unit depending on the range.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  }
  // Capitals are odd in these ranges: 0x13A becomes 0x139, whereas 0x101 above becomes 0x100.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return (c & 1) ? c : static_cast<char16_t>(c - 1);
  }
  if (c == 0x17F) return u'S';
  // Final sigma, 0x3C2, is left out because 0x3A2 is unassigned; it shares the capital 0x3A3 with
  // 0x3C3.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x1E00 && c <= 0x1E95) ||
      (c >= 0x1EA0 && c <= 0x1EFF)) {
    return (c & 1) ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x2170 && c <= 0x217F) return static_cast<char16_t>(c - 0x10);
  if (c >= 0x24D0 && c <= 0x24E9) return static_cast<char16_t>(c - 0x1A);
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

bool IsLongNameChar(char16_t c) {
  if (c >= 0x80) return true;
  if (c < 0x20 || c == 0x7F) return false;
  switch (c) {
    case u'"': case u'*': case u'/': case u':': case u'<': case u'>': case u'?': case u'\\':
    case u'|':
      return false;
    default:
      return true;
  }
}

bool IsShortNameChar(uint8_t c) {
  if (c >= 0x80) return true;
  if (c <= 0x20 || c == 0x7F) return false;
  switch (c) {
    case '"': case '*': case '+': case ',': case '.': case '/': case ':': case ';': case '<':
    case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
      return false;
    default:
      return true;
  }
}

uint8_t ShortNameChecksum(const uint8_t shortName[11]) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    // Rotates the sum right by one bit, then adds the byte modulo 256, so the order of the bytes
    // counts: a sum of 0x01 turns into 0x80 before the addition.
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
  }
  return sum;
}

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, which puts the leap day last: 1980-01-01 belongs to 1979
  // here, as day 306 counted from 0, and the result is 3652.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

unsigned DaysInMonth(int64_t y, unsigned m) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

bool TicksToDos(uint64_t ticks, uint16_t& date, uint16_t& time) {
  const uint64_t seconds = ticks / kTicksPerSecond;
  const int64_t days = static_cast<int64_t>(seconds / 86400) - kDaysFrom1601To1970;
  const uint32_t secondOfDay = static_cast<uint32_t>(seconds % 86400);
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  // The year field has seven bits, so 2107 is the last year that fits; on failure date and time
  // stay untouched.
  if (y < 1980 || y > 2107) return false;
  date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  const uint32_t h = secondOfDay / 3600, mi = secondOfDay / 60 % 60, s = secondOfDay % 60;
  // Halving drops the odd second: 31 is stored as 15 and reads back as 30.
  time = static_cast<uint16_t>((h << 11) | (mi << 5) | (s / 2));
  return true;
}

bool DosToTicks(uint16_t date, uint16_t time, uint64_t& ticks) {
  const int64_t y = 1980 + (date >> 9);
  const unsigned m = (date >> 5) & 0x0F, d = date & 0x1F;
  const unsigned h = time >> 11, mi = (time >> 5) & 0x3F, s = (time & 0x1F) * 2;
  // The month is tested before DaysInMonth uses it as an index, and second fields of 30 and 31
  // fail as 60 and 62.
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m) || h > 23 || mi > 59 || s > 59) {
    return false;
  }
  const int64_t days = DaysFromCivil(y, m, d) + kDaysFrom1601To1970;
  ticks = (static_cast<uint64_t>(days) * 86400 + h * 3600 + mi * 60 + s) * kTicksPerSecond;
  return true;
}

FILETIME CurrentLocalFileTime() {
  FILETIME utc, local;
  GetSystemTimeAsFileTime(&utc);
  // FAT stamps hold local time; if the conversion fails, the UTC value is returned in its place.
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  return local;
}
