/*
 * Pins down the text and bit helpers at their edges: the ends of the 64-bit range, exact halves in
 * rounding, bit 31 and the bits beyond the letter Z. Most FormatMB cases pass the separator
 * themselves, so they do not depend on the locale of the machine; one test changes the default
 * locale to check the other overload.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "global_functions.h"
#include "testing/qstring_printer.h"
#include "runtime_error.h"

namespace {

TEST(FormatBytes, WritesPlainDigits) {
  EXPECT_EQ(FormatBytes(0), QStringLiteral("0"));
  EXPECT_EQ(FormatBytes(512483328), QStringLiteral("512483328"));
  EXPECT_EQ(FormatBytes(-1048576), QStringLiteral("-1048576"));
  EXPECT_EQ(FormatBytes(INT64_MAX), QStringLiteral("9223372036854775807"));
  EXPECT_EQ(FormatBytes(INT64_MIN), QStringLiteral("-9223372036854775808"));
}

TEST(FormatMB, RoundsToTenthsHalfToEven) {
  struct Case {
    int64_t bytes;
    const char* text;
  };
  // The cases near 0.05 MB sit on either side of the half: 52428 * 10 leaves 524280, less than
  // half of 1048576, while 52429 * 10 leaves 524290, more than half. One byte short of 10 MB
  // rounds up from 99 tenths to 100, which must carry into "10".
  const Case cases[] = {
      {0, "0"},
      {1, "0"},
      {104857, "0.1"},           // 0.09999 MB
      {1048576, "1"},
      {1572864, "1.5"},
      {512483328, "488.7"},
      {262144, "0.2"},           // exactly 0.25: the even digit
      {786432, "0.8"},           // exactly 0.75: the even digit
      {52428, "0"},              // just below 0.05
      {52429, "0.1"},            // just above 0.05
      {1048576 * 10 - 1, "10"},
      {-1572864, "-1.5"},
      {-262144, "-0.2"},
      {-1, "0"},
      {INT64_MAX, "8796093022208"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatMB(c.bytes, QStringLiteral(".")), QString::fromLatin1(c.text)) << c.bytes;
  EXPECT_EQ(FormatMB(1572864, QStringLiteral(",")), QStringLiteral("1,5"));
}

TEST(FormatMB, UsesTheUserDecimalSeparator) {
  // The default locale is shared by the whole process, so it is kept here and put back at the end
  // for later tests.
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(FormatMB(1572864), QStringLiteral("1,5"));
  // German groups thousands with a dot, so "1000" shows that no grouping is applied.
  EXPECT_EQ(FormatMB(1048576 * 1000), QStringLiteral("1000"));
  QLocale::setDefault(saved);
}

TEST(IsBitSet, TestsBits0To31) {
  // Bit 31 is the sign bit: set in INT32_MIN, clear in INT32_MAX.
  EXPECT_EQ(IsBitSet(INT32_MIN, 31), VbTrue);
  EXPECT_EQ(IsBitSet(INT32_MAX, 31), VbFalse);
  EXPECT_EQ(IsBitSet(-1, 0), VbTrue);
  EXPECT_EQ(IsBitSet(4, 2), VbTrue);
  EXPECT_EQ(IsBitSet(4, 1), VbFalse);
  EXPECT_EQ(IsBitSet(0, 0), VbFalse);
}

TEST(IsBitSet, ABitAbove31RaisesOverflow) {
  for (uint8_t bit : {32, 33, 255}) {
    try {
      IsBitSet(0, bit);
      // Reached only when IsBitSet returns normally, so a missing exception fails the test.
      ADD_FAILURE() << "no failure for bit " << int(bit);
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Number(), kErrOverflow);
    }
  }
}

TEST(DriveLettersFromMask, JoinsTheLettersOfTheSetBits) {
  EXPECT_EQ(DriveLettersFromMask(0), QString());
  EXPECT_EQ(DriveLettersFromMask((1 << 2) | (1 << 4)), QStringLiteral("CE"));
  EXPECT_EQ(DriveLettersFromMask(-1), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
  // Bit 26 is the first one past Z.
  EXPECT_EQ(DriveLettersFromMask(1 << 26), QString());
  EXPECT_EQ(DriveLettersFromMask(1 << 25), QStringLiteral("Z"));
}

}  // namespace
