#include "data_folder_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "testing/settings_folder.h"

namespace {

class DataFolderNamesTest : public SettingsFolderTest {};

// Two links back to the data folder would make each level of the walk twice as long as the one
// before; a folder on the way down is entered once, and the walk goes on to the name after them.
TEST_F(DataFolderNamesTest, LinksBackToAFolderOnTheWayAreNotFollowedAgain) {
  ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("data/c"))));
  for (const char* link : {"a", "b"}) {
    ASSERT_EQ(symlink(".", QFile::encodeName(LinuxPath(QStringLiteral("data/") + QLatin1String(link))).constData()), 0);
  }
  WriteFile(QStringLiteral("data/c/bad?"), "data");
  EXPECT_EQ(FindNameRefusedOnTheCard(HostPath(QStringLiteral("data")) + QLatin1Char('\\')),
            HostPath(QStringLiteral("data")) + QStringLiteral("\\c\\bad?"));
}

}  // namespace
