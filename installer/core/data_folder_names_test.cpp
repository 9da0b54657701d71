#include "data_folder_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "testing/settings_folder.h"

namespace {

class DataFolderNamesTest : public SettingsFolderTest {};

// A link back to a folder on the way down is named, not followed: two of them would also make each
// level of the walk twice as long as the one before.
TEST_F(DataFolderNamesTest, ALinkBackToAFolderOnTheWayIsNamed) {
  ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("data/c/d"))));
  for (const char* link : {"data/c/d/up", "data/c/d/up2"}) {
    ASSERT_EQ(symlink("../..", QFile::encodeName(LinuxPath(QLatin1String(link))).constData()), 0);
  }
  const DataFolderFault fault = FindDataFolderFault(HostPath(QStringLiteral("data")) + QLatin1Char('\\'));
  EXPECT_EQ(fault.kind, DataFolderFault::LinkBack);
  EXPECT_TRUE(fault.path.startsWith(HostPath(QStringLiteral("data")) + QStringLiteral("\\c\\d\\up"))) << fault.path.toStdString();
}

}  // namespace
