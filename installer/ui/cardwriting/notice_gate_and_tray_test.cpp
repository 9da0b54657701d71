/*
 * Checks what surrounds a card write in the main window: the notice that must be accepted first,
 * the comparison of the target disk with the last scan, the tray icon with its status window, and
 * the lock that holds back other commands during a run. The tests share global state, namely the
 * settings file, DriveTable, NoticeCancelled and TrayIconData, so they set what they rely on. A
 * timer answers the notice from inside the ShowNoticeDialog call, and the disk checks need
 * GetAllDrives to have filled the records beforehand.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

#include "forms/frm_progress_install_image.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "notification_area.h"
#include "target_disk.h"
#include "testing/leak_suppressions.h"

namespace {

class NoticeGateTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
  }
  void TearDown() override {
    // The form and its static text outlive a single test, so both are reset before the base
    // fixture is taken down.
    Forms::frmProgressInstallImage.Unload();
    frmProgressInstallImage::NoticeText.clear();
    MainWindowTest::TearDown();
  }
};

enum class Answer { None, Ok, Cancel, CloseBox };

// Answers the notice dialog once it is shown; records whether it was and what it said.
struct NoticeAnswerer {
  // Must be constructed before the call that shows the dialog, because that call returns only
  // after the answer. With Answer::None it merely records a dialog and would leave it open.
  explicit NoticeAnswerer(Answer answer) {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this, answer] {
      if (!Forms::frmProgressInstallImage.IsLoaded()) return;
      frmProgressInstallImage& dialog = Forms::frmProgressInstallImage.Get();
      if (!dialog.isVisible()) return;
      shown = true;
      // Read before the click, which may close the dialog.
      text = dialog.labStatus->text();
      if (answer == Answer::Ok) dialog.cmdOK->click();
      if (answer == Answer::Cancel) dialog.cmdCancel->click();
      if (answer == Answer::CloseBox) dialog.close();
    });
    timer.start();
  }
  QTimer timer;
  bool shown = false;
  QString text;
};

// Only a value equal to 1 skips the notice, and it is compared as a number, so 01 counts too. A
// missing or empty value asks, while text that is no number gives VbFalse without asking.
TEST_F(NoticeGateTest, AsksUnlessSwitchedOffAndAFreshSettingsFileAsksToo) {
  const struct {
    const char* name;
    QByteArray options;
    Answer answer;
    bool shown;
    VbBoolean result;
  } cases[] = {
      {"switched off", "SYSTEMTRAYINFO=1", Answer::None, false, VbTrue},
      {"switched off as 01", "SYSTEMTRAYINFO=01", Answer::None, false, VbTrue},
      {"on, OK", "SYSTEMTRAYINFO=0", Answer::Ok, true, VbTrue},
      {"2, Cancel", "SYSTEMTRAYINFO=2", Answer::Cancel, true, VbFalse},
      {"on, close box goes on", "SYSTEMTRAYINFO=0", Answer::CloseBox, true, VbTrue},
      {"key missing, OK", "", Answer::Ok, true, VbTrue},
      {"key missing, Cancel", "", Answer::Cancel, true, VbFalse},
      {"empty value", "SYSTEMTRAYINFO=", Answer::Ok, true, VbTrue},
      {"not a number", "SYSTEMTRAYINFO=yes", Answer::None, false, VbFalse},
  };
  frmMain& window = Forms::frmMain.Get();
  for (const auto& c : cases) {
    WriteSettings(c.options);
    // Starts as cancelled, so a VbTrue result, as with the close box, shows that an old
    // cancellation does not carry over.
    NoticeCancelled = VbTrue;
    NoticeAnswerer answerer(c.answer);
    EXPECT_EQ(window.ShowNoticeDialog(181), c.result) << c.name;
    EXPECT_EQ(answerer.shown, c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(answerer.text, QStringLiteral("Text 181")) << c.name;
    }
    // The text is stored even when the notice is switched off and no dialog appears.
    EXPECT_EQ(frmProgressInstallImage::NoticeText, QStringLiteral("Text 181")) << c.name;
  }
}

TEST_F(NoticeGateTest, NoticeNamesTheTargetDisk) {
  frmMain& window = Forms::frmMain.Get();
  ASSERT_EQ(window.GetAllDrives(window.TreeView), 0);
  const QString target = DescribeTargetDisk(1);
  EXPECT_EQ(target, QStringLiteral("Disk 1: SanDisk SDCFB-64, 64 MB"));
  // A description in the record replaces vendor and product but not the size, which is why 64 MB
  // then appears twice.
  DriveTable[1].Description = QStringLiteral("SanDisk 64 MB");
  EXPECT_EQ(DescribeTargetDisk(1), QStringLiteral("Disk 1: SanDisk 64 MB, 64 MB"));

  WriteSettings("SYSTEMTRAYINFO=0");
  NoticeAnswerer answerer(Answer::Ok);
  EXPECT_EQ(window.ShowNoticeDialog(305, DescribeTargetDisk(1)), VbTrue);
  EXPECT_EQ(answerer.text, QStringLiteral("Text 305\n\nDisk 1: SanDisk 64 MB, 64 MB"));
}

TEST_F(NoticeGateTest, TargetCheckSeesADiskThatChangedSinceTheScan) {
  frmMain& window = Forms::frmMain.Get();
  ASSERT_EQ(window.GetAllDrives(window.TreeView), 0);
  EXPECT_TRUE(TargetDiskMatchesRecord(1));
  // Another card of the same make in the slot, one of another size or product, no card at all.
  const struct {
    const char* name;
    uint64_t size;
    const char* product;
    const char* serial;
  } cards[] = {{"other serial", scantest::kCardSize, "SDCFB-64", "OTHER"},
               {"other size", scantest::kCardSize * 2, "SDCFB-64", "EMU0001"},
               {"other product", scantest::kCardSize, "SDCFB-128", "EMU0001"}};
  for (const auto& card : cards) {
    qvtest::EmulatedDiskSpec spec = scantest::CardSpec(card.size, "SanDisk", card.product);
    spec.serial = std::string(card.serial);
    // Swaps the card without a new scan, so DriveTable still describes the first one.
    machine_->AddDisk(1, spec);
    EXPECT_FALSE(TargetDiskMatchesRecord(1)) << card.name;
  }
  // An equal card matches again without a rescan: the check goes by the disk's properties, not by
  // whether it was swapped.
  machine_->AddDisk(1, scantest::CardSpec(scantest::kCardSize, "SanDisk", "SDCFB-64"));
  EXPECT_TRUE(TargetDiskMatchesRecord(1));
  EXPECT_FALSE(TargetDiskMatchesRecord(7));
}

class TrayIconTest : public NoticeGateTest {};

QString StatusTip(const frmMain& window) {
  QWidget* status = NotificationStatusWindow(&window, 1);
  if (!status || !status->isVisible()) return QStringLiteral("<none>");
  return status->findChild<QLabel*>(QStringLiteral("labTip"))->text();
}

TEST_F(TrayIconTest, IconShowsTheTipsInTheStatusWindowWithoutANotificationArea) {
  frmMain& window = Forms::frmMain.Get();
  window.CreateTrayIcon();
  // The sizes follow the Win32 record: six fields of 4 bytes and a 64-byte tip make 88. The flags
  // 7 are message 1, icon 2 and tip 4 together.
  EXPECT_EQ(TrayIconData.cbSize, 88u);
  EXPECT_EQ(TrayIconData.hWnd, &window);
  EXPECT_EQ(TrayIconData.uID, 1u);
  EXPECT_EQ(TrayIconData.uFlags, 7u);
  EXPECT_EQ(TrayIconData.uCallbackMessage, 512u);
  EXPECT_FALSE(TrayIconData.hIcon.isNull());
  EXPECT_EQ(NotifyIconTip(TrayIconData), QStringLiteral("Text 192"));
  EXPECT_EQ(StatusTip(window), QStringLiteral("Text 192"));
  QWidget* status = NotificationStatusWindow(&window, 1);
  EXPECT_TRUE(status->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  status->close();  // the operator cannot take away the only sign of a running write
  EXPECT_TRUE(status->isVisible());

  for (int32_t tip : {318, 195, 194, 193}) {
    window.UpdateTrayIcon(tip);
    EXPECT_EQ(StatusTip(window), QStringLiteral("Text ") + QString::number(tip));
  }
  window.RemoveFromTray();
  EXPECT_EQ(StatusTip(window), QStringLiteral("<none>"));
  EXPECT_EQ(NotificationStatusWindow(&window, 1), nullptr);
}

TEST_F(TrayIconTest, IconGoesWithItsWindowAndAddingTwiceKeepsOne) {
  frmMain& window = Forms::frmMain.Get();
  window.CreateTrayIcon();
  // The same window and id are already registered, so a second add is refused.
  EXPECT_FALSE(ShellNotifyIcon(NIM_ADD, TrayIconData));
  // The temporary number is gone after this statement, so the tip must not depend on it living on.
  window.UpdateTrayIcon(*std::make_unique<int32_t>(194));
  EXPECT_EQ(StatusTip(window), QStringLiteral("Text 194"));
  Forms::frmMain.Unload();
  // No event loop runs here, so deletions put off with deleteLater have to be carried out by hand
  // before the lookup.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(NotificationStatusWindow(TrayIconData.hWnd, 1), nullptr);
  EXPECT_FALSE(ShellNotifyIcon(NIM_DELETE, TrayIconData));
}

// "Writing" fills bytes 0 to 6, the NUL is byte 7 and blanks run from 8 to 63. An 80-character
// text fills all 64 bytes without a NUL, yet reads back as 63 characters.
TEST(NotifyIconTipTest, TextThenOneNulThenBlanksCutToTheRecord) {
  NotifyIconData data;
  SetNotifyIconTip(data, QStringLiteral("Writing"));
  EXPECT_EQ(std::string(data.szTip.data(), 8), std::string("Writing\0", 8));
  EXPECT_EQ(data.szTip[8], ' ');
  EXPECT_EQ(data.szTip[63], ' ');
  EXPECT_EQ(NotifyIconTip(data), QStringLiteral("Writing"));
  const QString longText(80, QLatin1Char('x'));
  SetNotifyIconTip(data, longText);
  EXPECT_EQ(data.szTip[63], 'x');
  EXPECT_EQ(NotifyIconTip(data), QString(63, QLatin1Char('x')));
  SetNotifyIconTip(data, QStringLiteral("K\u00e4rtchen"));
  EXPECT_EQ(NotifyIconTip(data), QStringLiteral("K\u00e4rtchen"));
}

TEST_F(TrayIconTest, CommandsWaitWhileARunIsUnderWay) {
  frmMain& window = Forms::frmMain.Get();
  {
    // The run lasts as long as this object, so the closing brace ends it and lets commands through
    // again.
    frmMain::CommandRun run(window);
    EXPECT_TRUE(window.IsCommandRunning());
    window.MNU_FILE_EXIT->trigger();
    // Gives an exit that was merely queued its chance to run, so the next check would notice it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Forms::frmMain.IsLoaded());
    // A queued refresh does not rescan in the middle of the run.
    window.TreeView->clear();
    window.ToolbarRefresh->trigger();
    EXPECT_EQ(window.TreeView->topLevelItemCount(), 0);
  }
  EXPECT_FALSE(window.IsCommandRunning());
  window.ToolbarRefresh->trigger();
  // The same refresh now fills the emptied tree, which shows that the run alone had held it back.
  EXPECT_EQ(window.TreeView->topLevelItemCount(), 1);
}

}  // namespace
