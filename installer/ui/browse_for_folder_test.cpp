/*
 * Drives the folder browser without an operator. Each test first registers a handler for the
 * dialog, then makes the blocking call, during which the handler inspects, fills or closes the
 * dialog. Start folders are real temporary folders passed in the Windows form, so the conversions
 * in both directions take part.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "ansi_text.h"
#include "browse_for_folder.h"
#include "qv/fileapi.h"
#include "testing/folder_browser_answer.h"
#include "testing/leak_suppressions.h"
#include "testing/qstring_printer.h"
#include "testing/qt_test_app.h"

namespace {

QString HostForm(const QString& linuxPath) {
  return AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(linuxPath.toStdString())));
}

class BrowseForFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need an application object before the first dialog is made.
    TestApplication();
    ASSERT_TRUE(root_.isValid());
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("os/ce6")));
  }
  QString Folder(const QString& name) const { return root_.path() + QLatin1Char('/') + name; }
  QTemporaryDir root_;
};

TEST_F(BrowseForFolderTest, CancelGivesAnEmptyText) {
  WhenTheBrowserOpens([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(BrowseForFolder(nullptr, QStringLiteral("Choose"), HostForm(Folder("os"))), QString());
}

TEST_F(BrowseForFolderTest, OpensAtTheStartFolderWithTheTitle) {
  QString shownFolder;
  QString shownTitle;
  // Capturing locals by reference works because the handler runs while BrowseForFolder is still
  // blocking.
  WhenTheBrowserOpens([&](QFileDialog& dialog) {
    shownFolder = dialog.directory().absolutePath();
    shownTitle = dialog.windowTitle();
    dialog.reject();
  });
  BrowseForFolder(nullptr, QStringLiteral("Operating system folder"), HostForm(Folder("os")));
  EXPECT_EQ(shownFolder, QDir(Folder("os")).absolutePath());
  EXPECT_EQ(shownTitle, QStringLiteral("Operating system folder"));
}

TEST_F(BrowseForFolderTest, ReturnsTheChosenFolderInTheWindowsForm) {
  WhenTheBrowserOpens([this](QFileDialog& dialog) {
    dialog.setDirectory(Folder("os"));
    dialog.selectFile(Folder("os/ce6"));
    // QFileDialog declares accept as protected; through the QDialog base it is public.
    static_cast<QDialog&>(dialog).accept();
  });
  const QString chosen =
      BrowseForFolder(nullptr, QStringLiteral("Choose"), HostForm(Folder("os")));
  EXPECT_EQ(chosen, HostForm(Folder("os/ce6")));
  // HostForm uses the same conversion as the tested code, so the drive prefix is checked
  // separately.
  EXPECT_TRUE(chosen.startsWith(QStringLiteral("C:\\"))) << chosen.toStdString();
}

}  // namespace
