/*
 * Checks reading and writing of ini keys, and splitting of comma-separated fields, mostly by
 * tables of input bytes and expected results. The key tests prepare files in the fixture's
 * settings folder, call the reader through a host path such as SettingsPath, then compare the
 * status with the returned text or with the exact bytes left on disk. Inputs that could block or
 * exhaust memory run in a child process with limits, which reports back through its exit state and
 * printed text. Reading and writing follow different matching rules, so the two tables must not be
 * merged.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "testing/child_process.h"
#include "testing/settings_folder.h"

namespace {

class ReadKeyTest : public SettingsFolderTest {};

// One row of the read table. The statuses it uses are 0 for found, 1 for no such section or key, 3
// when another header comes before the key, and 4 for a value made of blanks.
struct ReadCase {
  const char* name;
  // Raw bytes as they go to disk, so a row can hold lone CRs or bytes above 0x7F.
  QByteArray content;
  const char* section;
  const char* key;
  int32_t status;
  QString result;
};

// A key matches as a prefix of the line and the first match wins: looking for CFCARD1 in a file
// that lists CFCARD10=b first gives "b". A header is compared with its closing bracket, so
// [CFCARD10] does not serve as section CFCARD1. The value starts after the last separator, which
// makes "KEY = a=b" read as "b". The ANSI row uses byte 0x80 because it is the euro sign in
// Windows-1252 but a control character in Latin-1.
TEST_F(ReadKeyTest, FindsKeysAsTheLineRulesSay) {
  const ReadCase cases[] = {
      {"first prefix match wins", "[CF]\r\nCFCARD10=b\r\nCFCARD1=a\r\n", "CF", "CFCARD1", 0, "b"},
      {"ascending order", "[CF]\r\nCFCARD1=a\r\nCFCARD10=b\r\n", "CF", "CFCARD1", 0, "a"},
      {"lower-case header, text after it", "[options] xyz\r\nA=1\r\n", "OPTIONS", "A", 0, "1"},
      {"header prefix includes the bracket", "[CFCARD10]\r\nX=1\r\n", "CFCARD1", "X", 1, ""},
      {"last separator counts", "[S]\r\nKEY = a=b\r\n", "S", "KEY", 0, "b"},
      {"blanks only", "[S]\r\nKEY=   \r\n", "S", "KEY", 4, ""},
      {"one TAB", "[S]\r\nKEY=\t\r\n", "S", "KEY", 0, ""},
      {"TABs and blanks", "[S]\r\nKEY= \t \r\n", "S", "KEY", 0, ""},
      {"leading TABs skipped, TAB ends", "[S]\r\nKEY=\t\tx y\tz\r\n", "S", "KEY", 0, "x y"},
      {"no separator gives the line", "[S]\r\nKEY\r\n", "S", "KEY", 0, "KEY"},
      {"next header comes first", "[S]\r\n[T]\r\nKEY=1\r\n", "S", "KEY", 3, ""},
      {"header is the last line", "[S]", "S", "KEY", 1, ""},
      {"header and line end only", "[S]\r\n", "S", "KEY", 1, ""},
      {"key missing at the end", "[S]\r\nA=1\r\n", "S", "KEY", 1, ""},
      {"no such section", "[T]\r\nKEY=1\r\n", "S", "KEY", 1, ""},
      {"empty file", "", "S", "KEY", 1, ""},
      {"CR-only line ends", "[S]\rA=1\rB=2\r", "S", "B", 0, "2"},
      {"a lone LF ends no line", "[S]\nKEY=1\n", "S", "KEY", 1, ""},
      {"key ignores case", "[S]\r\nkey=v\r\n", "S", "KEY", 0, "v"},
      {"blanks around the value", "[S]\r\nKEY =  v w  \r\n", "S", "KEY", 0, "v w"},
      {"key must start in column one", "[S]\r\n KEY=1\r\n", "S", "KEY", 1, ""},
      {"lines before the first header", "A=0\r\n[S]\r\nA=1\r\n", "S", "A", 0, "1"},
      {"first section of two wins", "[S]\r\nA=1\r\n[S]\r\nA=2\r\n", "S", "A", 0, "1"},
      {"empty section: first line is the header", "x\r\nKEY=v\r\n", "", "KEY", 0, "v"},
      {"empty section skips the first line", "KEY=v\r\nX=1\r\n", "", "KEY", 1, ""},
      {"ANSI text", "[S]\r\nK=\xe9t\xe9 \x80\r\n", "S", "K", 0, QStringLiteral(u"\u00e9t\u00e9 \u20ac")},
  };
  for (const ReadCase& c : cases) {
    WriteFile(QStringLiteral("Settings.ini"), c.content);
    // Starts non-empty so that rows expecting "" prove that the reader cleared the text.
    QString result = QStringLiteral("old");
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row name tells
    // which one failed.
    EXPECT_EQ(IniReader.ReadKey(SettingsPath, QString::fromLatin1(c.section),
                                QString::fromLatin1(c.key), result),
              c.status)
        << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST_F(ReadKeyTest, SeparatorIsTrimmedAndMatchedWithoutCase) {
  // A reader of its own, because a separator changed on the shared IniReader could carry over into
  // other tests.
  clsIniReader reader;
  EXPECT_EQ(reader.Separator(), QStringLiteral(":"));
  WriteFile(QStringLiteral("Settings.ini"), "[S]\r\nKEY: v\r\nPAIR 1 AS 2 as 3\r\n");
  QString result;
  EXPECT_EQ(reader.ReadKey(SettingsPath, QStringLiteral("S"), QStringLiteral("KEY"), result), 0);
  EXPECT_EQ(result, QStringLiteral("v"));
  // The blanks around the word are dropped when it is set. In "PAIR 1 AS 2 as 3" the text after
  // the last separator counts, so the value is "3" and not "2 as 3".
  reader.SetSeparator(QStringLiteral("  as "));
  EXPECT_EQ(reader.Separator(), QStringLiteral("as"));
  EXPECT_EQ(reader.ReadKey(SettingsPath, QStringLiteral("S"), QStringLiteral("PAIR"), result), 0);
  EXPECT_EQ(result, QStringLiteral("3"));
}

// A missing file clears the result, whereas status 5 in the next test leaves it untouched. Callers
// that preset a default must tell the two apart.
TEST_F(ReadKeyTest, MissingFileIsStatus2) {
  QString result = QStringLiteral("old");
  EXPECT_EQ(IniReader.ReadKey(HostPath(QStringLiteral("none.ini")), QStringLiteral("S"),
                              QStringLiteral("K"), result),
            2);
  EXPECT_EQ(result, QString());
}

TEST_F(ReadKeyTest, NamesThatAreNoOrdinaryFileAreStatus5AndKeepTheResult) {
  // Asserted because without the folder the name would simply be missing, which is status 2
  // instead of 5.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("folder.ini")));
  WriteFile(QStringLiteral(".hidden.ini"), "[S]\r\nK=1\r\n");
  WriteFile(QStringLiteral("system.ini"), "[S]\r\nK=1\r\n");
  // The system attribute makes this file different from a normal one; its content is a valid
  // section and key, so the status cannot come from a failed look-up.
  ASSERT_TRUE(SetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("system.ini"))).constData(),
                                 FILE_ATTRIBUTE_SYSTEM));
  for (const char* name : {"folder.ini", ".hidden.ini", "system.ini"}) {
    // Set afresh for each name, so a change made by one round cannot affect the next.
    QString result = QStringLiteral("old");
    EXPECT_EQ(IniReader.ReadKey(HostPath(QString::fromLatin1(name)), QStringLiteral("S"),
                                QStringLiteral("K"), result),
              5)
        << name;
    EXPECT_EQ(result, QStringLiteral("old")) << name;
  }
}

// Runs body in a child process that a timer ends after 10 s and whose heap cannot pass 1 GiB, so
// that a settings file that blocks or never ends fails the test instead of holding or drowning it.
qvtest::ChildOutcome RunBounded(const std::function<int()>& body) {
  // The limits are set inside the child, since they would otherwise stay on the test process and
  // affect later tests.
  return qvtest::RunInChild([&] {
    // SIGALRM ends a process by default, so a blocked child does not exit by itself and the caller
    // sees outcome.exited as false.
    alarm(10);
    // 1u << 30 is 1,073,741,824 bytes, used for both the soft and the hard limit.
    const rlimit heap{1u << 30, 1u << 30};
    setrlimit(RLIMIT_DATA, &heap);
    return body();
  });
}

// A FIFO (no writer) and a link to an endless device are no ordinary files either: status 5 at
// once, the result kept.
TEST_F(ReadKeyTest, FifosAndDevicesAreStatus5WithoutWaiting) {
  // Opening a FIFO for reading normally waits until a writer appears, and none does here.
  ASSERT_EQ(mkfifo(QFile::encodeName(LinuxPath(QStringLiteral("fifo.ini"))).constData(), 0644), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), LinuxPath(QStringLiteral("zero.ini"))));
  // Failed expectations in the child would not reach the parent's test result. The body therefore
  // prints a line for each mismatch, and the parent expects no output.
  const qvtest::ChildOutcome outcome = RunBounded([&] {
    for (const char* name : {"fifo.ini", "zero.ini"}) {
      QString result = QStringLiteral("old");
      const int32_t status = IniReader.ReadKey(HostPath(QString::fromLatin1(name)), QStringLiteral("S"),
                                               QStringLiteral("K"), result);
      if (status != 5 || result != QStringLiteral("old"))
        std::printf("%s: status %d, result %s\n", name, int(status), qPrintable(result));
    }
    return 0;
  });
  // Checked before the output: a child that was killed may have printed nothing, which would look
  // like success.
  ASSERT_TRUE(outcome.exited) << "the read waited or ran out of memory:\n" << outcome.printed;
  EXPECT_EQ(outcome.printed, "");
}

TEST_F(ReadKeyTest, ReadsThroughALinuxPathToo) {
  WriteFile(QStringLiteral("Settings.ini"), "[S]\r\nK=1\r\n");
  QString result;
  EXPECT_EQ(IniReader.ReadKey(LinuxPath(QStringLiteral("Settings.ini")), QStringLiteral("S"),
                              QStringLiteral("K"), result),
            0);
  EXPECT_EQ(result, QStringLiteral("1"));
}

class WriteKeyTest : public SettingsFolderTest {};

// One row of the write table: the file before, the one key written and the exact bytes expected
// afterwards.
struct WriteCase {
  const char* name;
  // Tells a missing file from an empty one, as both have an empty before. The missing file gets
  // two lines, the empty one a blank line ahead of the header.
  bool fileExists;
  QByteArray before;
  const char* section;
  const char* key;
  const char* value;
  QByteArray after;
};

// Unlike reading, writing matches headers and keys with case, so [options] stays and a new
// [OPTIONS] is appended after a blank line. The key is still a prefix match: writing A replaces
// the whole line AB=5. Line ends come out as CR LF whatever they were, while bytes such as 0x81 in
// other lines pass through unchanged.
TEST_F(WriteKeyTest, RewritesTheFileAsTheLineRulesSay) {
  const WriteCase cases[] = {
      {"missing file: two lines", false, "", "S", "A", "1", "[S]\r\nA=1\r\n"},
      {"empty file: three lines", true, "", "S", "A", "1", "\r\n[S]\r\nA=1\r\n"},
      {"header alone", true, "[OPTIONS]", "OPTIONS", "A", "1", "[OPTIONS]\r\nA=1\r\n"},
      {"replaced in place", true, "[S]\r\nA=0\r\nB=2\r\n", "S", "A", "1", "[S]\r\nA=1\r\nB=2\r\n"},
      {"inserted before the next header", true, "[S]\r\nB=2\r\n[T]\r\nC=3\r\n", "S", "A", "1",
       "[S]\r\nB=2\r\nA=1\r\n[T]\r\nC=3\r\n"},
      {"appended to the last section", true, "[T]\r\nC=3\r\n[S]\r\nB=2\r\n", "S", "A", "1",
       "[T]\r\nC=3\r\n[S]\r\nB=2\r\nA=1\r\n"},
      {"missing section appended", true, "[T]\r\nC=3\r\n", "S", "A", "1",
       "[T]\r\nC=3\r\n\r\n[S]\r\nA=1\r\n"},
      {"lower-case header not matched", true, "[options]\r\nA=0\r\n", "OPTIONS", "A", "1",
       "[options]\r\nA=0\r\n\r\n[OPTIONS]\r\nA=1\r\n"},
      {"CR-only line ends become CR LF", true, "[S]\rA=0\rB=2", "S", "A", "1",
       "[S]\r\nA=1\r\nB=2\r\n"},
      {"a longer key with the prefix is replaced", true, "[S]\r\nAB=5\r\n", "S", "A", "1",
       "[S]\r\nA=1\r\n"},
      {"keys match with case", true, "[S]\r\na=0\r\n", "S", "A", "1", "[S]\r\na=0\r\nA=1\r\n"},
      {"a second header of the section stays", true, "[S]\r\nB=1\r\n[T]\r\n[S]\r\nA=0\r\n", "S",
       "A", "1", "[S]\r\nB=1\r\nA=1\r\n[T]\r\n[S]\r\nA=0\r\n"},
      {"other bytes survive", true, "[T]\r\nX=\x81\x8d\xff\r\n", "S", "A", "\xe9",
       "[T]\r\nX=\x81\x8d\xff\r\n\r\n[S]\r\nA=\xe9\r\n"},
  };
  for (const WriteCase& c : cases) {
    // Removed first so that the missing-file row really starts without a file and no row sees the
    // output of the one before.
    QFile::remove(LinuxPath(QStringLiteral("Settings.ini")));
    if (c.fileExists) WriteFile(QStringLiteral("Settings.ini"), c.before);
    EXPECT_EQ(IniReader.WriteKey(SettingsPath, QString::fromLatin1(c.section),
                                 QString::fromLatin1(c.key), QString::fromLatin1(c.value)),
              0)
        << c.name;
    EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), c.after) << c.name;
    // A successful write must clean up its temporary file too.
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << c.name;
  }
}

// WriteKeys ends with the bytes that WriteKey key by key leaves, in one rewrite.
TEST_F(WriteKeyTest, WriteKeysLeavesWhatWriteKeyKeyByKeyLeaves) {
  // The order matters here. IMAGEID comes after IMAGEIDTEXT and, by the prefix rule, takes over
  // its line; OSPATH occurs twice, so the later value must win. NEW has to be created by its first
  // key and reused by its second, and "options" is a different section from "OPTIONS".
  const QList<IniKeyValue> keys = {
      {"TEMPSETTINGS", "IMAGEIDTEXT", "Line 8"}, {"TEMPSETTINGS", "OSPATH", "C:\\os\\"},
      {"OPTIONS", "HIDESYSTEMFILES", "0"},       {"TEMPSETTINGS", "IMAGEID", "prefix"},
      {"NEW", "A", ""},                          {"TEMPSETTINGS", "OSPATH", "again"},
      {"NEW", "B", "\xe9"},                        {"options", "X", "1"},
  };
  const struct {
    const char* name;
    bool fileExists;
    QByteArray before;
  } files[] = {
      {"missing file", false, ""},
      {"empty file", true, ""},
      {"sections in another order", true,
       "[OPTIONS]\r\nXPESUPPORT=0\r\n\r\n[TEMPSETTINGS]\r\nOSPATH=old\r\nMKEY=k\r\n[T]\r\nC=3\r\n"},
      {"CR-only line ends, no last line end", true, "[TEMPSETTINGS]\rOSPATH=old\rZ=\x81"},
      {"lower-case header and a second header", true,
       "[options]\r\nX=0\r\n[TEMPSETTINGS]\r\nB=1\r\n[TEMPSETTINGS]\r\nOSPATH=2\r\n"},
  };
  for (const auto& f : files) {
    QFile::remove(LinuxPath(QStringLiteral("Settings.ini")));
    if (f.fileExists) WriteFile(QStringLiteral("Settings.ini"), f.before);
    // Stops at a failed write, because the bytes left by it would be no use as the expected
    // result.
    for (const IniKeyValue& k : keys)
      ASSERT_EQ(IniReader.WriteKey(SettingsPath, k.section, k.key, k.value), 0) << f.name;
    // The expected bytes come from WriteKey itself, so this test proves agreement between the two
    // methods; the table above fixes what the bytes must be.
    const QByteArray keyByKey = ReadFile(QStringLiteral("Settings.ini"));

    // Back to the same starting state, or WriteKeys would be tried on a file that already holds
    // the keys.
    QFile::remove(LinuxPath(QStringLiteral("Settings.ini")));
    if (f.fileExists) WriteFile(QStringLiteral("Settings.ini"), f.before);
    EXPECT_EQ(IniReader.WriteKeys(SettingsPath, keys), 0) << f.name;
    EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), keyByKey) << f.name;
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << f.name;
  }
}

// WriteKey finds no [OPTIONS] and appends one with A=1, but ReadKey ignores case and stops at the
// earlier [options], so it still returns 0.
TEST_F(WriteKeyTest, LowerCaseHeaderStillReadsTheFirstSection) {
  WriteFile(QStringLiteral("Settings.ini"), "[options]\r\nA=0\r\n");
  ASSERT_EQ(IniReader.WriteKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("A"),
                               QStringLiteral("1")),
            0);
  QString result;
  EXPECT_EQ(IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("A"), result), 0);
  EXPECT_EQ(result, QStringLiteral("0"));
}

// The line becomes K=a=b and ReadKey takes what follows the last separator, so "b" comes back.
// Values containing the separator cannot make the round trip.
TEST_F(WriteKeyTest, AValueWithTheSeparatorDoesNotSurvive) {
  ASSERT_EQ(IniReader.WriteKey(SettingsPath, QStringLiteral("S"), QStringLiteral("K"),
                               QStringLiteral("a=b")),
            0);
  QString result;
  EXPECT_EQ(IniReader.ReadKey(SettingsPath, QStringLiteral("S"), QStringLiteral("K"), result), 0);
  EXPECT_EQ(result, QStringLiteral("b"));
}

// A failed write leaves the settings as they were and no copy of them in the temporary folder.
TEST_F(WriteKeyTest, FailuresKeepTheFileAndLeaveNoTemporaryFile) {
  // 5 + 5 + 4000 + 2 = 4012 bytes, well above the 1000-byte limit set below, so the rewritten file
  // cannot fit.
  const QByteArray before = "[S]\r\nA=0\r\n" + QByteArray(4000, 'x') + "\r\n";
  WriteFile(QStringLiteral("Settings.ini"), before);
  const auto Write = [] {
    return IniReader.WriteKey(SettingsPath, QStringLiteral("S"), QStringLiteral("A"),
                              QStringLiteral("1"));
  };
  // The temporary file cannot be written in full (a file size limit, in a child process).
  const qvtest::ChildOutcome limited = qvtest::RunInChild([&] {
    // The default action of SIGXFSZ would kill the child. Ignored, it lets the write call fail
    // with an error that WriteKey has to report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit code 1 stands for a reported failure, which is what the parent expects.
    return Write() != 0 ? 1 : 0;
  });
  ASSERT_TRUE(limited.exited);
  EXPECT_EQ(limited.exitCode, 1);
  EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), before);
  EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();

  // A read-only settings file.
  ASSERT_TRUE(SetFileAttributesA(TextToAnsi(SettingsPath).constData(), FILE_ATTRIBUTE_READONLY));
  // The size limit ended with the child, so this failure comes from the read-only attribute alone.
  EXPECT_NE(Write(), 0);
  EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), before);
  EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
}

// A settings file that is a FIFO, a link to an endless device or a folder is neither read nor
// replaced: the write fails at once and the name stays what it was.
TEST_F(WriteKeyTest, FifosDevicesAndFoldersAreNotWritten) {
  const QString fifo = LinuxPath(QStringLiteral("fifo.ini"));
  const QString zero = LinuxPath(QStringLiteral("zero.ini"));
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("folder.ini")));
  const qvtest::ChildOutcome outcome = RunBounded([&] {
    for (const char* name : {"fifo.ini", "zero.ini", "folder.ini"}) {
      const int32_t result = IniReader.WriteKey(HostPath(QString::fromLatin1(name)), QStringLiteral("S"),
                                                QStringLiteral("A"), QStringLiteral("1"));
      // A line is printed for a write that claims success, so empty output means that the three
      // names were refused.
      if (result == 0) std::printf("%s: written\n", name);
    }
    return 0;
  });
  ASSERT_TRUE(outcome.exited) << "the write waited or ran out of memory:\n" << outcome.printed;
  EXPECT_EQ(outcome.printed, "");
  struct stat st;
  // lstat examines the name itself without following a link, so it shows what now stands in the
  // folder.
  ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // A rename onto this name would have replaced the link by a regular file.
  EXPECT_EQ(QFile::symLinkTarget(zero), QStringLiteral("/dev/zero"));
  EXPECT_TRUE(QFileInfo(LinuxPath(QStringLiteral("folder.ini"))).isDir());
  EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(u' ').toStdString();
}

// WriteKey creates a missing file but not a missing folder.
TEST_F(WriteKeyTest, MissingFolderFails) {
  EXPECT_NE(IniReader.WriteKey(HostPath(QStringLiteral("none/Settings.ini")), QStringLiteral("S"),
                               QStringLiteral("A"), QStringLiteral("1")),
            0);
}

// A rename cannot cross file systems, so a temporary file in another one cannot simply be moved
// over the settings file.
TEST_F(WriteKeyTest, TemporaryFolderOnAnotherFileSystemStillReplacesTheFile) {
  struct stat here {}, shm {};
  // Without two different devices the test would pass without trying the case it is for, so it is
  // skipped instead.
  if (stat(QFile::encodeName(folder_.path()).constData(), &here) != 0 ||
      stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system for the temporary folder";
  QTemporaryDir otherTemp(QStringLiteral("/dev/shm/qvini-XXXXXX"));
  ASSERT_TRUE(otherTemp.isValid());
  // Must be set before the write, which is when the temporary folder is chosen.
  qputenv("TMPDIR", QFile::encodeName(otherTemp.path()));
  WriteFile(QStringLiteral("Settings.ini"), "[S]\r\nA=0\r\n");
  const QByteArray settings = QFile::encodeName(LinuxPath(QStringLiteral("Settings.ini")));
  struct stat before {}, after {};
  // Taken before the write, to have the old inode number for the comparison.
  ASSERT_EQ(stat(settings.constData(), &before), 0);
  EXPECT_EQ(IniReader.WriteKey(SettingsPath, QStringLiteral("S"), QStringLiteral("A"),
                               QStringLiteral("1")),
            0);
  EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), QByteArray("[S]\r\nA=1\r\n"));
  EXPECT_TRUE(QDir(otherTemp.path()).entryList(QDir::Files).isEmpty());
  // Replaced in one step by a new file (a rename), not written over in place, and the copy made
  // beside it for that is gone.
  ASSERT_EQ(stat(settings.constData(), &after), 0);
  // Writing in place would keep the inode. The old file still exists while its replacement is
  // made, so the new inode number must differ.
  EXPECT_NE(after.st_ino, before.st_ino);
  // Hidden entries are listed too, so a leftover copy with a leading dot would be noticed.
  EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("Settings.ini")});
}

// Indexes count from 1, and one outside the list gives "". Fields lose their surrounding blanks,
// and an empty field in the middle still counts, so field 3 of "a,,c" is "c". A comma in first
// place does not separate: ",abc" is field 1 as a whole.
TEST(ParseCommaSeparatedValues, SplitsFieldsAsTheFieldRulesSay) {
  struct Case {
    // The table goes up to 32767, the largest value of this type, to try the end of the range.
    int16_t index;
    const char* values;
    const char* field;
  };
  const Case cases[] = {
      {1, "a,b,c", "a"}, {2, "a,b,c", "b"},   {3, "a,b,c", "c"},     {4, "a,b,c", ""},
      {1, "", ""},       {0, "a,b", ""},      {-1, "a,b", ""},       {1, ",abc", ",abc"},
      {2, ",abc", ""},   {1, "abc , 3", "abc"}, {2, "abc , 3", "3"}, {2, "a,", ""},
      {2, "a,,c", ""},   {3, "a,,c", "c"},    {1, " x y ,z", "x y"}, {1, "single", "single"},
      {2, "SanDisk,SANDISK", "SANDISK"},      {32767, "a,b", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clsIniReader::ParseCommaSeparatedValues(c.index, QString::fromLatin1(c.values)),
              QString::fromLatin1(c.field))
        << c.index << " of \"" << c.values << "\"";
}

}  // namespace
