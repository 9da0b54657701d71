/*
 * Checks the life of a TemporaryFile, its failure without a temporary folder, and which paths
 * FileLength measures. The fixture gives each test its own temporary folder, so the files listed
 * there are the test's own.
 */
#include "temporary_file.h"

#include <gtest/gtest.h>

#include "file_length.h"
#include "runtime_error.h"
#include "testing/settings_folder.h"

namespace {

class TemporaryFileTest : public SettingsFolderTest {};

TEST_F(TemporaryFileTest, IsMadeInTheTemporaryFolderAndGoesAtTheEnd) {
  QString path;
  {
    TemporaryFile file("QvNkCmp");
    path = file.Path();
    EXPECT_TRUE(path.startsWith(HostPath(QStringLiteral("temp")))) << path.toStdString();
    ASSERT_EQ(TemporaryFiles().size(), 1);
    // Only the first three characters of the prefix "QvNkCmp" reach the name.
    EXPECT_TRUE(TemporaryFiles().first().startsWith(QStringLiteral("QvN")));
    EXPECT_EQ(FileLength(path), 0);
    // A read-only leftover goes too.
    ASSERT_TRUE(SetFileAttributesA(TextToAnsi(path).constData(), FILE_ATTRIBUTE_READONLY));
  }
  // The block above has ended, so the destructor has run.
  EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(TemporaryFileTest, NoTemporaryFolderIsARunTimeFailure) {
  // Points the temporary folder at one that was never made; TearDown unsets the variable again.
  qputenv("TMPDIR", QFile::encodeName(LinuxPath(QStringLiteral("missing"))));
  try {
    TemporaryFile file("QvNkCmp");
    FAIL() << "made " << file.Path().toStdString();
  } catch (const RuntimeError& failure) {
    EXPECT_EQ(failure.Number(), 75);
  }
}

TEST_F(TemporaryFileTest, FileLengthCountsEveryFileButNoFolderOrPattern) {
  WriteFile(QStringLiteral("plain.bin"), QByteArray(1234, 'x'));
  WriteFile(QStringLiteral("hidden.bin"), QByteArray(77, 'x'));
  ASSERT_TRUE(SetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("hidden.bin"))).constData(),
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(FileLength(HostPath(QStringLiteral("plain.bin"))), 1234);
  EXPECT_EQ(FileLength(HostPath(QStringLiteral("hidden.bin"))), 77);
  // The folder "temp" exists and "*.bin" would match both files written above, yet each must raise
  // error 53 like a missing file.
  for (const QString& missing : {HostPath(QStringLiteral("none.bin")), HostPath(QStringLiteral("temp")),
                                 HostPath(QStringLiteral("*.bin")), QString()}) {
    try {
      FileLength(missing);
      // Unlike FAIL, this lets the loop go on to the remaining paths.
      ADD_FAILURE() << missing.toStdString();
    } catch (const RuntimeError& failure) {
      EXPECT_EQ(failure.Number(), 53) << missing.toStdString();
    }
  }
}

}  // namespace
