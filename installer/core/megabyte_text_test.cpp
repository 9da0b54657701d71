/*
 * Checks the conversion of megabyte texts to bytes under fixed regional settings, since the result
 * depends on the default locale.
 */
#include "megabyte_text.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "testing/qstring_printer.h"

namespace {

// Sets the default locale for one scope and restores the former one, even when a test returns
// early.
class RegionalLocale {
 public:
  explicit RegionalLocale(const QLocale& locale) { QLocale::setDefault(locale); }
  ~RegionalLocale() { QLocale::setDefault(saved_); }

 private:
  // Initialised before the constructor body runs, so it holds the default locale from before the
  // change.
  QLocale saved_;
};

TEST(MBTextToBytes, ReadsFourDecimalsAndRoundsHalvesToEven) {
  const RegionalLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
  // The limit lies in the product: 879609302.2 becomes 8796093022000 in fixed-point form, and
  // times 1,048,576 that is just under 2^63. For 879609302.3 the product passes 2^63, so the
  // result is 0.
  const struct {
    const char* text;
    int64_t bytes;
  } cases[] = {
      {"100", 104857600},
      {" 100 ", 104857600},
      {"0.5", 524288},
      {"1.5", 1572864},
      {"0.00005", 0},          // half of the fourth decimal, to the even 0
      {"0.00015", 210},        // 0.0002 MB = 209.7152 bytes
      {"0.0001", 105},         // 104.8576 bytes
      {"-1", -1048576},
      {"1e3", 1048576000},
      {"879609302.2", 922337203663667},
      {"879609302.3", 0},      // beyond the fixed-point range
      {"", 0},
      {"abc", 0},
      {"12abc", 0},
      {"inf", 0},
      {"0e999999999", 0},
      {"1e999", 0},
      {"1,000", 1048576000},    // grouping as the region writes it
      {"0.000049999", 0},
      {"0.000050001", 105},
  };
  for (const auto& c : cases) EXPECT_EQ(MBTextToBytes(QString::fromLatin1(c.text)), c.bytes) << c.text;
}

TEST(MBTextToBytes, FollowsTheUsersDecimalSeparator) {
  const RegionalLocale german(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(MBTextToBytes(QStringLiteral("0,5")), 524288);
  EXPECT_EQ(MBTextToBytes(QStringLiteral("100")), 104857600);
  double value = 0;
  EXPECT_TRUE(ReadRegionalNumber(QStringLiteral("0,49"), value));
  EXPECT_DOUBLE_EQ(value, 0.49);
  EXPECT_FALSE(ReadRegionalNumber(QStringLiteral("zwei"), value));
}

}  // namespace
