/*
 * Checks the version texts for the program's own numbers and for given ones.
 */
#include <gtest/gtest.h>

#include "program_version.h"
#include "testing/qstring_printer.h"

TEST(ProgramVersion, PadsTheMinorNumberToTwoDigitsWithoutCuttingIt) {
  // The default texts must change together with the constants in the header.
  EXPECT_EQ(VersionText(), QStringLiteral("2.22"));
  EXPECT_EQ(BuildText(), QStringLiteral("20"));
  EXPECT_EQ(VersionText(2, 5), QStringLiteral("2.05"));
  EXPECT_EQ(VersionText(2, 0), QStringLiteral("2.00"));
  EXPECT_EQ(VersionText(3, 123), QStringLiteral("3.123"));
  EXPECT_EQ(BuildText(7), QStringLiteral("7"));
}
