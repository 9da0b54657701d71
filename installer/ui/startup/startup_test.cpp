#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

#include "admin_check.h"
#include "mainwindow/testing/scan_machine.h"
#include "qv/oleauto.h"
#include "register_com_server.h"
#include "single_instance.h"
#include "testing/emulated_machine.h"

namespace {

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "<not run>";
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  pclose(pipe);
  return output;
}

const std::string kUnprivileged = "setpriv --reuid=65534 --regid=65534 ";

bool SetprivWorks() { return RunCommand(kUnprivileged + "--clear-groups true && echo ok") == "ok\n"; }

// A program folder of the test's own, readable by every user: the test language library, the
// settings, and the disk image library when asked.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(runtime_.isValid());
    ASSERT_TRUE(temp_.isValid());
    chmod(QFile::encodeName(folder_.path()).constData(), 0755);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    // A run as another user cannot use root's runtime folder, and Qt makes "runtime-<user>" in
    // the temporary folder instead: a temporary folder of the test's own, open to every user.
    chmod(QFile::encodeName(temp_.path()).constData(), 01777);
    tmpdirBefore_ = qgetenv("TMPDIR");
    hadTmpdir_ = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp_.path()));
    Link(QV_MAIN_TEST_PROGRAM_DIR "/QvMainTestLanguage.so", "QvMainTestLanguage.so");
    QFile settings(folder_.filePath(QStringLiteral("Settings.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[GENERAL]\r\nLANGUAGEDLL=QvMainTestLanguage.so\r\n\r\n[OPTIONS]\r\nSEARCHNOTMOUNTEDDRIVES=1\r\n");
    settings.close();
    chmod(QFile::encodeName(settings.fileName()).constData(), 0644);
  }
  void TearDown() override {
    qunsetenv("XDG_RUNTIME_DIR");
    if (hadTmpdir_)
      qputenv("TMPDIR", tmpdirBefore_);
    else
      qunsetenv("TMPDIR");
  }

  void Link(const char* target, const char* name) {
    ASSERT_TRUE(QFile::link(QString::fromLatin1(target), folder_.filePath(QString::fromLatin1(name))));
  }
  std::string Folder() const { return QFile::encodeName(folder_.path()).toStdString(); }
  std::string Start(const std::string& prefix = "") {
    return RunCommand(prefix + "'" QV_STARTUP_CHECK "' main '" + Folder() + "'");
  }

  QTemporaryDir folder_;
  QTemporaryDir runtime_;
  QTemporaryDir temp_;
  QByteArray tmpdirBefore_;
  bool hadTmpdir_ = false;
};

TEST_F(StartupTest, AdministratorsAreRootAndTheDiskGroup) {
  EXPECT_EQ(IsAdmin(), VbTrue);  // the tests run as root
  if (!SetprivWorks()) GTEST_SKIP() << "setpriv cannot change the user here";
  std::string manyGroups = "6";
  for (int gid = 20000; gid < 20300; ++gid) manyGroups += "," + std::to_string(gid);
  const struct {
    std::string options;
    const char* expected;
  } cases[] = {{"--clear-groups", "isadmin: 0\n"},
               {"--groups=6", "isadmin: -1\n"},
               {"--groups=100,6", "isadmin: -1\n"},
               {"--groups=100", "isadmin: 0\n"},
               // Administrators present, but the list does not fit the fixed area.
               {"--groups=" + manyGroups, "isadmin: 0\n"}};
  for (const auto& c : cases)
    EXPECT_EQ(RunCommand(kUnprivileged + c.options + " '" QV_STARTUP_CHECK "' isadmin"), c.expected)
        << c.options.substr(0, 40);
}

TEST_F(StartupTest, AUserWhoIsNoAdministratorSeesOnlyTheRefusal) {
  if (!SetprivWorks()) GTEST_SKIP() << "setpriv cannot change the user here";
  EXPECT_EQ(Start(kUnprivileged + "--clear-groups "), "shown: QMessageBox\nmessage: Text 248|Text 101|critical\n");
}

TEST_F(StartupTest, ASecondCopySeesOnlyItsMessage) {
  ASSERT_TRUE(ClaimSingleInstance());
  EXPECT_TRUE(QFile::exists(InstanceLockPath()));
  EXPECT_TRUE(InstanceLockPath().startsWith(runtime_.path()));
  EXPECT_EQ(Start(), "shown: QMessageBox\nmessage: Text 180|Text 101|information\n");
}

// A script that starts the program must see a refusal: the real program, its message answered
// with Enter on a virtual screen, ends with a code other than 0.
TEST_F(StartupTest, TheProgramEndsWithAFailureCodeWhenItRefusesToRun) {
  if (RunCommand("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && echo yes") != "yes\n")
    GTEST_SKIP() << "needs xvfb-run and xdotool";
  qvtest::EmulatedMachine machine;
  // The first copy's lock, held through a file of the test's own (this process may have claimed
  // another runtime folder's lock already).
  const int firstCopy = ::open(QFile::encodeName(InstanceLockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(firstCopy, 0);
  ASSERT_EQ(flock(firstCopy, LOCK_EX | LOCK_NB), 0);
  const struct {
    const char* name;
    std::string prefix;
    bool needsSetpriv;
  } cases[] = {{"a second copy", "", false}, {"no administrator", kUnprivileged + "--clear-groups ", true}};
  for (const auto& c : cases) {
    if (c.needsSetpriv && !SetprivWorks()) continue;
    // Any client may use the screen: the program may run as another user. A program that does
    // not refuse is ended after 30 seconds.
    const std::string script =
        "timeout 60 xvfb-run -a -s '-ac -screen 0 1024x768x24' sh -c 'export QT_QPA_PLATFORM=xcb; timeout 30 " +
        c.prefix +
        "\"$0\" >/dev/null 2>&1 & pid=$!; "
        "window=$(timeout 20 xdotool search --sync --onlyvisible --classname qvinstaller | head -n 1); "
        "xdotool windowfocus --sync $window key Return; wait $pid; echo \"exit $?\"' '" QV_PROGRAM_FOLDER "/qvinstaller'";
    EXPECT_EQ(RunCommand(script), "exit 1\n") << c.name;
  }
  ::close(firstCopy);
}

TEST_F(StartupTest, StartRegistersTheLibraryAndShowsTheMainWindowAfterTheSplash) {
  qvtest::EmulatedMachine machine;
  ASSERT_TRUE(scantest::BuildScanMachine(machine, false));
  Link(QV_PROGRAM_FOLDER "/QvDiskImage.so", "QvDiskImage.so");
  // Another copy in another runtime folder (another user) is no obstacle.
  QTemporaryDir otherUser;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherUser.path()));
  ASSERT_TRUE(ClaimSingleInstance());
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
  QElapsedTimer timer;
  timer.start();
  const std::string output = Start();
  EXPECT_GE(timer.elapsed(), 1000);
  EXPECT_EQ(output.find("shown: frmSplash\n"), 0u) << output;
  EXPECT_NE(output.find("shown: frmMain\n"), std::string::npos) << output;
  EXPECT_LT(output.find("shown: frmSplash\n"), output.find("shown: frmMain\n"));
  EXPECT_NE(output.find("main window: Text 101\n"), std::string::npos) << output;
  EXPECT_NE(output.find("node: DRIVE:1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("toolbar enabled: 1\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("message:"), std::string::npos) << output;
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"QvDiskImage.DiskImage", &clsid), S_OK);
}

TEST_F(StartupTest, AMissingLibraryShowsTheMainWindowWithoutDrives) {
  qvtest::EmulatedMachine machine;
  ASSERT_TRUE(scantest::BuildScanMachine(machine, false));
  const std::string output = Start();
  EXPECT_NE(output.find("main window: Text 101\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("node:"), std::string::npos) << output;
  EXPECT_NE(output.find("toolbar enabled: 0\n"), std::string::npos) << output;
}

// The program itself, started from a copy of its folder in which a library is cut short: the
// start goes on without that library (blank texts, no disk image object) up to the main window,
// instead of stopping inside the system loader.
TEST(ProgramStart, ACutLibraryInTheProgramFolderDoesNotStopTheStart) {
  qvtest::EmulatedMachine machine;
  ASSERT_TRUE(scantest::BuildScanMachine(machine, false));
  const struct {
    const char* library;
    qint64 length;
  } cases[] = {{"QvEnglish.so", 1024}, {"QvEnglish.so", 8192}, {"QvEnglish.so", 24576}, {"QvDiskImage.so", 65536}};
  for (const auto& c : cases) {
    QTemporaryDir folder;
    QTemporaryDir runtime;
    for (const QFileInfo& file : QDir(QStringLiteral(QV_PROGRAM_FOLDER)).entryInfoList(QDir::Files))
      ASSERT_TRUE(QFile::copy(file.filePath(), folder.filePath(file.fileName()))) << file.fileName().toStdString();
    ASSERT_TRUE(QFile::resize(folder.filePath(QString::fromLatin1(c.library)), c.length));
    const std::string output = RunCommand(
        "cd '" + QFile::encodeName(folder.path()).toStdString() +
        "' && env QT_QPA_PLATFORM=offscreen QVINSTALLER_CLOSE_AFTER_START=1 XDG_RUNTIME_DIR='" +
        QFile::encodeName(runtime.path()).toStdString() + "' ./qvinstaller; echo \"exit $?\"");
    const std::string what = std::string(c.library) + " cut at " + std::to_string(c.length) + ": ";
    EXPECT_NE(output.find("close requested"), std::string::npos) << what << output;
    EXPECT_NE(output.find("exit 0\n"), std::string::npos) << what << output;
  }
}

// A settings file that is a FIFO (no writer), a link to an endless device or a folder holds no
// settings: the start goes on without them (no language library, so blank texts) and neither
// waits for good nor reads until memory runs out. A start that does is ended after 60 s, or at
// 1 GiB of heap.
TEST_F(StartupTest, ASettingsFileThatIsNoFileIsPassedOver) {
  qvtest::EmulatedMachine machine;
  ASSERT_TRUE(scantest::BuildScanMachine(machine, false));
  const QString settings = folder_.filePath(QStringLiteral("Settings.ini"));
  const struct {
    const char* name;
    std::function<bool()> make;
  } cases[] = {
      {"FIFO", [&] { return mkfifo(QFile::encodeName(settings).constData(), 0644) == 0; }},
      {"link to /dev/zero", [&] { return QFile::link(QStringLiteral("/dev/zero"), settings); }},
      {"folder", [&] { return QDir().mkdir(settings); }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(QFile::remove(settings) || QDir().rmdir(settings)) << c.name;
    ASSERT_TRUE(c.make()) << c.name;
    const std::string output = Start("ulimit -d 1048576; timeout 60 ");
    EXPECT_NE(output.find("shown: frmMain\n"), std::string::npos) << c.name << ":\n" << output;
    EXPECT_NE(output.find("main window: \n"), std::string::npos) << c.name << ":\n" << output;
  }
}

TEST(RegisterComServer, ReportsWhetherTheEntryRanInTime) {
  qvtest::EmulatedMachine machine;
  EXPECT_EQ(RegisterComServer(scantest::HostForm("/nonexistent/QvDiskImage.dll"), VbTrue), VbFalse);
  // A library without the entry.
  EXPECT_EQ(RegisterComServer(scantest::HostForm(QV_MAIN_TEST_PROGRAM_DIR "/QvMainTestLanguage.so"), VbTrue),
            VbFalse);
  EXPECT_EQ(RegisterComServer(scantest::HostForm(QV_SLOW_REGISTRATION), VbFalse), VbTrue);
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(RegisterComServer(scantest::HostForm(QV_SLOW_REGISTRATION), VbTrue, 200), VbFalse);
  EXPECT_LT(timer.elapsed(), 2000);  // the caller went on; the worker still runs in the library
  CLSID clsid{};
  EXPECT_NE(CLSIDFromProgID(u"QvDiskImage.DiskImage", &clsid), S_OK);
  EXPECT_EQ(RegisterComServer(scantest::HostForm(QV_PROGRAM_FOLDER "/QvDiskImage.dll"), VbTrue), VbTrue);
  EXPECT_EQ(CLSIDFromProgID(u"QvDiskImage.DiskImage", &clsid), S_OK);
}

}  // namespace
