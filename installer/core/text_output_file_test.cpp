/*
 * Runs the line writer on real files in the fixture's folder and compares the raw bytes read back.
 * The tests cover a normal close, a close through stack unwinding, and failures at opening or
 * later.
 */
#include "text_output_file.h"

#include <gtest/gtest.h>

#include <QFile>

#include "runtime_error.h"
#include "testing/full_folder.h"
#include "testing/settings_folder.h"

namespace {

class TextOutputFileTest : public SettingsFolderTest {};

TEST_F(TextOutputFileTest, WritesAnsiLinesWithCrLfAndEmptiesAnOldFile) {
  WriteFile(QStringLiteral("out.txt"), "an older and much longer content\r\n");
  {
    TextOutputFile file(HostPath(QStringLiteral("out.txt")));
    file.WriteLine(QStringLiteral("first"));
    file.WriteLine(QString());
    // In Windows-1252 the a-umlaut is E4 and the euro sign 80; the Chinese character has no place
    // there and is expected as a question mark.
    file.WriteLine(QStringLiteral("K\u00e4se \u20ac \u4e2d"));
    file.Close();
  }
  EXPECT_EQ(ReadFile(QStringLiteral("out.txt")), QByteArray("first\r\n\r\nK\xe4se \x80 ?\r\n"));
}

TEST_F(TextOutputFileTest, KeepsTheLinesWrittenWhenClosedByAFailure) {
  try {
    TextOutputFile file(HostPath(QStringLiteral("cut.txt")));
    file.WriteLine(QStringLiteral("one"));
    // Close is skipped, so the destructor has to close the file during unwinding, before it is
    // read below.
    throw RuntimeError(5, QStringLiteral("Invalid procedure call"));
  } catch (const RuntimeError&) {
  }
  EXPECT_EQ(ReadFile(QStringLiteral("cut.txt")), QByteArray("one\r\n"));
}

TEST_F(TextOutputFileTest, FailuresAreRunTimeErrors) {
  qvtest::FullFolder full(QFile::encodeName(LinuxPath(QStringLiteral("full"))).toStdString());
  const struct {
    const char* name;
    QString path;
    bool failsAtOpen;
    int number;
  } cases[] = {
      {"missing folder", HostPath(QStringLiteral("nofolder/out.txt")), true, kErrPathNotFound},
      {"a folder", HostPath(QStringLiteral("temp")), true, kErrPathFileAccess},
      {"full device", HostPath(QStringLiteral("full/out.txt")), false, kErrDiskFull},
  };
  for (const auto& c : cases) {
    if (!full.Ok() && c.number == kErrDiskFull) continue;
    bool opened = false;
    try {
      TextOutputFile file(c.path);
      // Reached when the constructor did not throw; this tells an open failure from one in
      // WriteLine or Close.
      opened = true;
      file.WriteLine(QStringLiteral("line"));
      file.Close();
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const RuntimeError& failure) {
      EXPECT_EQ(opened, !c.failsAtOpen) << c.name;
      EXPECT_EQ(failure.Number(), c.number) << c.name;
    }
  }
  // Skipping comes last, so the other rows have been checked by then.
  if (!full.Ok()) GTEST_SKIP() << "the full device was left out: " << full.Error();
}

}  // namespace
