/*
 * Turns byte counts and drive masks into text. FormatMB works in whole tenths of a megabyte, and
 * DriveLettersFromMask tests its mask through IsBitSet.
 */
#include "global_functions.h"

#include <QLocale>

#include "runtime_error.h"

QString FormatBytes(int64_t bytes) { return QString::number(static_cast<qlonglong>(bytes)); }

QString UserDecimalSeparator() { return QLocale().decimalPoint(); }

QString FormatMB(int64_t bytes) { return FormatMB(bytes, UserDecimalSeparator()); }

QString FormatMB(int64_t bytes, const QString& decimalSeparator) {
  // Exact integer arithmetic: tenths = bytes * 10 / 1048576, rounded half to even.
  const bool negative = bytes < 0;
  // 128 bits hold both the magnitude of INT64_MIN and the tenfold value below.
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(bytes)))
               : static_cast<unsigned __int128>(bytes);
  const unsigned __int128 scaled = magnitude * 10;
  unsigned __int128 tenths = scaled / kBytesPerMB;
  const unsigned __int128 remainder = scaled % kBytesPerMB;
  // 262144 bytes scale to 2621440: tenths 2, remainder 524288, an exact half, so the even 2 stays.
  // 786432 gives 7 and the same half, so it becomes 8.
  if (remainder * 2 > static_cast<unsigned __int128>(kBytesPerMB) ||
      (remainder * 2 == static_cast<unsigned __int128>(kBytesPerMB) && (tenths & 1)))
    ++tenths;
  QString text = QString::number(static_cast<qulonglong>(tenths / 10));
  const int digit = static_cast<int>(tenths % 10);
  if (digit != 0) text += decimalSeparator + QString::number(digit);
  // A value that rounds to zero gets no sign: -1 byte gives "0".
  if (negative && tenths != 0) text.prepend(QLatin1Char('-'));
  return text;
}

VbBoolean IsBitSet(int32_t value, uint8_t bit) {
  if (bit > 31) throw OverflowError();
  return ToVbBoolean((static_cast<uint32_t>(value) >> bit) & 1u);
}

QString DriveLettersFromMask(int32_t mask) {
  QString letters;
  // Stops at bit 25, so bits 26 to 31 add no letter.
  for (uint8_t n = 0; n <= 25; ++n)
    if (IsBitSet(mask, n) == VbTrue) letters += QChar(u'A' + n);
  return letters;
}
