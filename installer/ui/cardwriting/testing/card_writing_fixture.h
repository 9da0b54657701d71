// Card writing tests: an emulated machine whose disk 1 is a 64 MB card (an old FAT16 volume on it,
// so it has a drive letter), a program folder of the test's own (test language library, the
// compression and volume libraries, a boot sector file made from our own boot sector source), an
// operating-system folder of stand-in files with a stand-in BLDR that reports through the debug
// console, card files and two data folders. The main window takes the operator's inputs through
// its controls; the write runs while an observer answers the dialogs it shows.
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <map>
#include <string>

#include "forms/frm_copy_success.h"
#include "forms/frm_progress_install_image.h"
#include "mainwindow/testing/frm_main_access.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "notification_area.h"
#include "program_folder.h"
#include "qv/fileapi.h"

namespace cardtest {

inline constexpr uint64_t kMiB = 1048576;
inline constexpr uint64_t kCardSize = 64 * kMiB;
inline constexpr unsigned kCardDisk = 1;

inline const char* const kCe41 = "Microsoft Windows CE 4.1";
inline const char* const kCe42 = "Microsoft Windows CE 4.2";
inline const char* const kCe50 = "Microsoft Windows CE 5.0";
inline const char* const kCe60 = "Microsoft Windows CE 6.0";

// A card as CompactFlash cards report themselves: 16 heads, 63 sectors per track.
inline qvtest::EmulatedDiskSpec CardSpec(const char* serial = "CF0001") {
  qvtest::EmulatedDiskSpec card = scantest::CardSpec(kCardSize, "SanDisk", "SDCFB-64");
  card.heads = 16;
  card.sectorsPerTrack = 63;
  card.serial = std::string(serial);
  return card;
}

// What the write showed while it ran.
struct WriteObservation {
  QStringList tips;          // distinct tips of the tray icon or status window, in order
  QStringList messages;      // message boxes: their texts
  bool successShown = false;
  bool hiddenDuringSuccess = false;
  bool hiddenDuringMessages = true;
  bool statusWindowSeen = false;
};

// Answers what the write shows (message boxes with their first button, the success dialog with
// OK) and records the tips; runs on every pass of an event loop.
class WriteObserver {
 public:
  explicit WriteObserver(frmMain& window) : window_(window) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  const WriteObservation& Seen() const { return seen_; }
  // Runs once, on the event loop pass after the tip with this id has been shown.
  void AtTip(const QString& tip, std::function<void()> action) { tipActions_[tip] = std::move(action); }
  // Runs once, when the first message box shows.
  void AtMessage(std::function<void()> action) { messageAction_ = std::move(action); }

 private:
  void Look() {
    if (QWidget* status = NotificationStatusWindow(&window_, 1); status && status->isVisible()) {
      seen_.statusWindowSeen = true;
      const QString tip = status->findChild<QLabel*>(QStringLiteral("labTip"))->text();
      if (seen_.tips.isEmpty() || seen_.tips.last() != tip) {
        seen_.tips.append(tip);
        if (auto action = tipActions_.find(tip); action != tipActions_.end()) {
          auto run = std::move(action->second);
          tipActions_.erase(action);
          run();
        }
      }
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      seen_.messages.append(box->text());
      if (window_.isVisible()) seen_.hiddenDuringMessages = false;
      if (messageAction_) {
        auto run = std::move(messageAction_);
        messageAction_ = nullptr;
        run();
      }
      box->buttons().value(0)->click();
    }
    if (Forms::frmCopySuccess.IsLoaded() && Forms::frmCopySuccess->isVisible()) {
      seen_.successShown = true;
      seen_.hiddenDuringSuccess = !window_.isVisible();
      Forms::frmCopySuccess->cmdOK->click();
    }
  }

  frmMain& window_;
  QTimer timer_;
  WriteObservation seen_;
  std::map<QString, std::function<void()>> tipActions_;
  std::function<void()> messageAction_;
};

// The operator's inputs of one write.
struct WriteInputs {
  const char* os = kCe60;
  bool compress = false;
  bool hide = false;
  bool imageId = true;
  bool settingsReg = true;
  bool mkeyCod = false;
  bool generatedStartDat = true;
  bool touch = true;
};

class CardWritingTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    machine_->AddDisk(kCardDisk, CardSpec());
    ASSERT_TRUE(scantest::AddFatPartition(*machine_, kCardDisk, kCardSize, "OLDCARD"));
    MakeProgramFolder();
    MakeOperatingSystemFolder();
    MakeCardFiles();
    MakeDataFolders();
    WriteOptions("");
  }
  void TearDown() override {
    Forms::frmCopySuccess.Unload();
    Forms::frmProgressInstallImage.Unload();
    if (Forms::frmMain.IsLoaded()) Forms::frmMain->RemoveFromTray();
    MainWindowTest::TearDown();
  }

  // The test's OPTIONS lines, then the fixture's (the first line of a key counts): no notice,
  // every disk probed.
  void WriteOptions(const QByteArray& options) {
    WriteSettings(options + "\r\nSYSTEMTRAYINFO=1\r\nSEARCHNOTMOUNTEDDRIVES=1");
  }

  void MakeProgramFolder() {
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("program")));
    const auto link = [this](const QString& target, const char* name) {
      ASSERT_TRUE(QFile::link(target, LinuxPath(QStringLiteral("program/")) + QLatin1String(name))) << name;
    };
    link(QStringLiteral(QV_MAIN_TEST_PROGRAM_DIR "/QvMainTestLanguage.so"), "QvMainTestLanguage.so");
    link(QStringLiteral(QV_PROGRAM_FOLDER "/QvBinCompress.so"), "QvBinCompress.so");
    link(QStringLiteral(QV_PROGRAM_FOLDER "/QvMount.so"), "QvMount.so");
    // The boot sector file of Windows CE 5.0 and 6.0: our own sector that loads BLDR.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BOOT_IMAGE_DIR "/boot_wince42.bin"),
                            LinuxPath(QStringLiteral("program/WINCE50.SEC"))));
    SetAppPath(HostPath(QStringLiteral("program")));
  }

  void MakeOperatingSystemFolder() {
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("os")));
    // A kernel that compresses well but not to nothing, over several 64 KiB blocks.
    QByteArray kernel;
    for (int i = 0; i < 300000; ++i) kernel.append(static_cast<char>((i * 7 + (i >> 9)) & 0xFF));
    WriteFile(QStringLiteral("os/NK.BIN"), kernel);
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_BOOT_IMAGE_DIR "/probes/BLDR"), LinuxPath(QStringLiteral("os/BLDR"))));
    WriteFile(QStringLiteral("os/LOGOXRES.BMP"), QByteArray(7000, 'X'));
    WriteFile(QStringLiteral("os/LOGOQVGA.BMP"), QByteArray(3000, 'Q'));
    // The operator's own attributes on one file; the write must leave them as they are.
    ASSERT_TRUE(SetFileAttributesA(Ansi(OsFile("LOGOQVGA.BMP")).constData(), FILE_ATTRIBUTE_HIDDEN));
  }

  void MakeCardFiles() {
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("cardfiles")));
    WriteFile(QStringLiteral("cardfiles/Settings.reg"), "[HKEY_LOCAL_MACHINE\\Test]\r\n\"Value\"=dword:1\r\n");
    WriteFile(QStringLiteral("cardfiles/Mkey.cod"), QByteArray(512, '\x5A'));
    WriteFile(QStringLiteral("cardfiles/Start.dat"), "RUN=\"\\Windows\\Own.exe\"\r\n");
  }

  void MakeDataFolders() {
    QDir root(folder_.path());
    for (const char* path : {"data0/Sub Folder/Deeper", "data0/Empty Folder", "data1/logs"})
      ASSERT_TRUE(root.mkpath(QString::fromLatin1(path)));
    WriteFile(QStringLiteral("data0/readme.txt"), "hello card\r\n");
    WriteFile(QStringLiteral("data0/A long file name with spaces.data"), QByteArray(70000, 'L'));
    WriteFile(QStringLiteral("data0/Sub Folder/Deeper/nested.bin"), QByteArray(5000, 'N'));
    WriteFile(QStringLiteral("data1/logs/a.log"), QByteArray(3000, 'a'));
    WriteFile(QStringLiteral("data1/top.txt"), "top\r\n");
  }

  static QByteArray Ansi(const QString& text) { return text.toLatin1(); }
  QString OsFolder() const { return HostPath(QStringLiteral("os")) + QLatin1Char('\\'); }
  QString OsFile(const char* name) const { return OsFolder() + QLatin1String(name); }

  // Loads and shows the main window, scans, selects the card and lays out two partitions:
  // 20 MB (hidden where the operating system wants it) with data0 under \DATA0\, and 40 MB with
  // data1 in its root.
  frmMain& PrepareWindow(const WriteInputs& in) {
    frmMain& window = Forms::frmMain.Get();
    window.show();
    window.TreeView_NodeClick(FindNode(window.TreeView, QStringLiteral("DRIVE:1")));
    EXPECT_EQ(SelectedDrive, 1);
    window.cmbOSType->setCurrentText(QString::fromLatin1(in.os));
    window.TreeView_NodeClick(FindNode(window.TreeView, QStringLiteral("DRIVE:1")));
    window.txtSource->setText(OsFolder());
    window.chkCompressImage->setChecked(in.compress);
    window.chkHideSystemFilesOnCF->setChecked(in.hide);
    window.chkCreateImageID->setChecked(in.imageId);
    window.txtImageID->setText(QStringLiteral("Line card 7"));
    window.fraSettingsReg->SetValue(ToVbBoolean(in.settingsReg));
    window.txtSettingsReg->setText(HostPath(QStringLiteral("cardfiles/Settings.reg")));
    window.fraMkeyCod->SetValue(ToVbBoolean(in.mkeyCod));
    window.txtMkeyCod->setText(HostPath(QStringLiteral("cardfiles/Mkey.cod")));
    window.fraStartDat->SetValue(VbTrue);
    window.optStartDatElement(in.generatedStartDat ? 0 : 1)->setChecked(true);
    window.txtStartDat->setText(HostPath(QStringLiteral("cardfiles/Start.dat")));
    window.txtStartApplication->setText(QStringLiteral("\\Windows\\Explorer.exe"));
    window.chkEnableTouchCalibration->setChecked(in.touch);

    const bool laterLayout = QString::fromLatin1(in.os) == QLatin1String(kCe50) ||
                             QString::fromLatin1(in.os) == QLatin1String(kCe60);
    DriveRecord& drive = DriveTable[kCardDisk];
    drive.PartitionCnt = 2;
    const struct {
      int64_t size;
      bool hidden;
      const char* name;
      const char* data;
      const char* target;
    } layout[] = {{20 * static_cast<int64_t>(kMiB), laterLayout, "SYSTEM", "data0", "\\DATA0\\"},
                  {40 * static_cast<int64_t>(kMiB), false, "USER", "data1", "\\"}};
    for (int p = 0; p < 2; ++p) {
      PartitionRecord& partition = drive.Partitions[p];
      partition = PartitionRecord{};
      partition.PartitionSize = layout[p].size;
      partition.PartitionType = 4;
      partition.Hidden = ToVbBoolean(layout[p].hidden);
      partition.HasVolume = VbTrue;
      partition.DataDir = HostPath(QString::fromLatin1(layout[p].data)) + QLatin1Char('\\');
      partition.TargetDir = QString::fromLatin1(layout[p].target);
      drive.Volumes[p] = VolumeRecord{};
      drive.Volumes[p].Volumename = QString::fromLatin1(layout[p].name);
      drive.Volumes[p].Format = 1;
      drive.Volumes[p].Defined = VbTrue;
    }
    return window;
  }

  int32_t Write(frmMain& window, WriteObserver& observer) {
    (void)observer;
    return frmMainTestAccess::WriteCompactFlash(window);
  }
};

}  // namespace cardtest
