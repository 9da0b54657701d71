/*
 * Runs SearchFinds against real files and folders that the fixture creates anew for each test. One
 * table covers ordinary, read-only, hidden and missing entries, wildcards and folders, most of
 * them in a fixed spelling of the host path. System files have a test of their own, because not
 * every file system can store that attribute.
 */
#include "file_search.h"

#include <gtest/gtest.h>

#include <QDir>

#include "testing/settings_folder.h"

namespace {

class FileSearchTest : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("os")));
    // No attribute is set on the two dot names; the cases below expect the leading dot alone to
    // make them hidden.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral(".hiddenfolder")));
    WriteFile(QStringLiteral("MKEY.COD"), "key");
    WriteFile(QStringLiteral(".hidden.cod"), "key");
    WriteFile(QStringLiteral("readonly.reg"), "reg");
    WriteFile(QStringLiteral("system.dat"), "dat");
    ASSERT_TRUE(SetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("readonly.reg"))).constData(),
                                   FILE_ATTRIBUTE_READONLY));
    // The attribute is read back as well as set, since a call that reports success does not prove
    // that it was stored.
    systemKept_ = SetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("system.dat"))).constData(),
                                     FILE_ATTRIBUTE_SYSTEM) &&
                  GetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("system.dat"))).constData()) &
                      FILE_ATTRIBUTE_SYSTEM;
  }
  bool systemKept_ = false;
};

TEST_F(FileSearchTest, FindsOrdinaryEntriesOnly) {
  // Several names appear with includeFolders both off and on. The folder "os" is found only with
  // it on, while the hidden file stays unfound either way. The search "os\*" succeeds in an empty
  // folder only through the folder's own "." and ".." entries, which are folders themselves and so
  // do not count as files.
  const struct {
    const char* name;
    QString text;
    bool includeFolders;
    bool found;
  } cases[] = {
      {"ordinary file", HostPath(QStringLiteral("MKEY.COD")), false, true},
      {"other case", HostPath(QStringLiteral("mkey.cod")), false, true},
      {"Linux form", LinuxPath(QStringLiteral("MKEY.COD")), false, true},
      {"wildcard", HostPath(QStringLiteral("*.COD")), false, true},
      {"read-only file", HostPath(QStringLiteral("readonly.reg")), false, true},
      {"missing file", HostPath(QStringLiteral("NOTHERE.COD")), false, false},
      {"hidden file", HostPath(QStringLiteral(".hidden.cod")), false, false},
      {"hidden file, folders too", HostPath(QStringLiteral(".hidden.cod")), true, false},
      {"folder as a file", HostPath(QStringLiteral("os")), false, false},
      {"folder", HostPath(QStringLiteral("os")), true, true},
      {"folder's own entries", HostPath(QStringLiteral("os")) + "\\*", true, true},
      {"empty folder has no ordinary files", HostPath(QStringLiteral("os")) + "\\*", false, false},
      {"hidden folder", HostPath(QStringLiteral(".hiddenfolder")), true, false},
      {"trailing separator", HostPath(QStringLiteral("os")) + "\\", true, false},
      {"file as a folder", HostPath(QStringLiteral("MKEY.COD")) + "\\*", true, false},
      {"missing folder", HostPath(QStringLiteral("nofolder")) + "\\*", true, false},
      {"empty name", QString(), false, false},
      {"empty name, folders too", QString(), true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SearchFinds(c.text, c.includeFolders), c.found) << c.name << ": " << c.text.toStdString();
}

TEST_F(FileSearchTest, DoesNotFindSystemFiles) {
  // Without a stored system attribute the file would be an ordinary one and rightly found, so the
  // test is skipped.
  if (!systemKept_) GTEST_SKIP() << "this file system keeps no stored attributes";
  EXPECT_FALSE(SearchFinds(HostPath(QStringLiteral("system.dat")), false));
  EXPECT_FALSE(SearchFinds(HostPath(QStringLiteral("system.dat")), true));
}

}  // namespace
