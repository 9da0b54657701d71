/*
 * Checks the date and time texts under a United States and a German default locale, set one after
 * the other.
 */
#include "regional_date.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "testing/qstring_printer.h"

namespace {

class RegionalDateTest : public ::testing::Test {
 protected:
  // The default locale belongs to the whole process, so later tests would inherit the last case's.
  void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(RegionalDateTest, WritesTheLocalesShortDateAndLongTimeWithoutAZoneInAnsiCharacters) {
  const QDateTime moment(QDate(2026, 12, 7), QTime(23, 5, 9));
  // The blank before PM must be a plain one; a narrow no-break space from the locale data would
  // fail the comparison.
  const struct {
    QLocale locale;
    const char* date;
    const char* time;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "12/7/26", "11:05:09 PM"},
      {QLocale(QLocale::German, QLocale::Germany), "07.12.26", "23:05:09"},
  };
  for (const auto& c : cases) {
    QLocale::setDefault(c.locale);
    const QString expectedTime = QString::fromLatin1(c.time);
    EXPECT_EQ(ShortDateText(moment.date()), QString::fromLatin1(c.date)) << c.locale.name().toStdString();
    EXPECT_EQ(LongTimeText(moment.time()), expectedTime) << c.locale.name().toStdString();
    EXPECT_EQ(GeneralDateText(moment), QString::fromLatin1(c.date) + " " + expectedTime);
  }
}

}  // namespace
