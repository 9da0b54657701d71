/*
 * Checks the folder that AppPath finds by itself and the one that SetAppPath puts in its place.
 */
#include <gtest/gtest.h>

#include "program_folder.h"
#include "testing/qstring_printer.h"

TEST(AppPath, IsTheExecutableFolderInTheWindowsFormAndCanBeSet) {
  const QString folder = AppPath();
  EXPECT_TRUE(folder.startsWith(QStringLiteral("C:\\"))) << folder.toStdString();
  EXPECT_FALSE(folder.endsWith(QLatin1Char('\\')));
  EXPECT_TRUE(folder.endsWith(QStringLiteral("\\tests"))) << folder.toStdString();

  SetAppPath(QStringLiteral("C:\\opt\\installer\\"));
  EXPECT_EQ(AppPath(), QStringLiteral("C:\\opt\\installer"));
  SetAppPath(QStringLiteral("C:\\"));
  EXPECT_EQ(AppPath(), QStringLiteral("C:\\"));
  // The stored path outlives this test, so the found folder is put back.
  SetAppPath(folder);
}
