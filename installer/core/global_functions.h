// Small helpers the forms share: byte counts as the operator sees them, bit tests, drive letters.
// A megabyte is 1,048,576 bytes everywhere in the installer.
#pragma once
#include <QString>
#include <cstdint>

#include "vb_boolean.h"

inline constexpr int64_t kBytesPerMB = 1048576;

// Decimal digits, a leading "-" when negative, no grouping.
QString FormatBytes(int64_t bytes);
// Megabytes brought to the nearest tenth (an exact half to the even digit), with the user's
// decimal separator, no grouping and no trailing zero decimal: 1572864 gives "1.5", 1048576 "1".
QString FormatMB(int64_t bytes);
QString FormatMB(int64_t bytes, const QString& decimalSeparator);
// The decimal separator of the user's locale (the program's default locale).
QString UserDecimalSeparator();
// Bit 0 to 31 of value; a bit above 31 raises "Overflow" (RuntimeError 6) into the caller.
VbBoolean IsBitSet(int32_t value, uint8_t bit);
// The letters A to Z whose bits are set (bit n = 'A' + n), in ascending order.
QString DriveLettersFromMask(int32_t mask);
