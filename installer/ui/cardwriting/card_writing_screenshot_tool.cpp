// Writes a card of an emulated machine from the main window (English texts) and saves a
// screenshot of the status window that shows the write's progress where the desktop has no
// notification area, into the folder given as the argument. Fails when the picture comes out blank
// or the write does not end with its success message. Run it under an X server, for example
// xvfb-run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "drive_record.h"
#include "forms/frm_copy_success.h"
#include "globals.h"
#include "language.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/testing/scan_machine.h"
#include "mainwindow/tree_nodes.h"
#include "notification_area.h"
#include "program_folder.h"
#include "testing/leak_suppressions.h"
#include "testing/window_screenshot.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

}  // namespace

int main(int argc, char** argv) {
  qvtest::OwnRuntimeFolder runtime;
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder for the screenshots>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  qvtest::EmulatedMachine machine;
  qvtest::EmulatedDiskSpec card = scantest::CardSpec(scantest::kCardSize, "SanDisk", "SDCFB-64");
  card.heads = 16;
  if (!scantest::BuildScanMachine(machine, true) || !(machine.AddDisk(1, card), true) ||
      !scantest::AddFatPartition(machine, 1, scantest::kCardSize, "OLDCARD") ||
      !scantest::RegisterDiskImageLibrary()) {
    std::fprintf(stderr, "the emulated machine could not be set up\n");
    return 1;
  }
  QTemporaryDir work;
  const QString settings = work.filePath(QStringLiteral("Settings.ini"));
  const QString os = work.filePath(QStringLiteral("os"));
  QDir().mkpath(os);
  bool ok = WriteFile(settings,
                      "[GENERAL]\r\nLANGUAGEDLL=QvEnglish.so\r\n\r\n[OPTIONS]\r\nSYSTEMTRAYINFO=1\r\n"
                      "TEMPFILES=0\r\nSEARCHNOTMOUNTEDDRIVES=1\r\n");
  for (const char* file : {"NK.BIN", "BLDR", "LOGOXRES.BMP", "LOGOQVGA.BMP"})
    ok &= WriteFile(os + QLatin1Char('/') + QLatin1String(file), QByteArray(200000, 'k'));
  if (!ok) return 1;
  qputenv("TMPDIR", QFile::encodeName(work.path()));
  SetAppPath(scantest::HostForm(QV_PROGRAM_FOLDER));
  SettingsPath = scantest::HostForm(QFile::encodeName(settings).toStdString());
  IniReader.SetSeparator(QStringLiteral("="));

  frmMain& form = Forms::frmMain.Get();
  form.ShowModeless();
  QTreeWidgetItem* node = FindNode(form.TreeView, QStringLiteral("DRIVE:1"));
  form.TreeView->setCurrentItem(node);
  form.cmbOSType->setCurrentText(QStringLiteral("Microsoft Windows CE 4.2"));
  form.TreeView_NodeClick(node);
  form.txtSource->setText(scantest::HostForm(QFile::encodeName(os).toStdString()) + QLatin1Char('\\'));
  DriveRecord& drive = DriveTable[1];
  drive.PartitionCnt = 1;
  drive.Partitions[0].PartitionSize = 40 * 1048576LL;
  drive.Partitions[0].HasVolume = VbTrue;
  drive.Partitions[0].Hidden = VbFalse;
  drive.Volumes[0].Volumename = QStringLiteral("SYSTEM");
  drive.Volumes[0].Format = 1;

  // The picture is taken once the operating-system files are being copied; the success message
  // is answered.
  const QString copyingTip = Language.LoadLanguageStringX(195);
  bool shot = false;
  bool success = false;
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    QWidget* status = NotificationStatusWindow(&form, 1);
    if (!shot && status && status->isVisible() &&
        status->findChild<QLabel*>(QStringLiteral("labTip"))->text() == copyingTip) {
      shot = true;
      watcher.stop();
      qvtest::LetTheWindowPaint(400);
      ok &= qvtest::SaveWindowShot(*status, folder, "card_writing_status_window", 8);
      watcher.start();
    }
    if (Forms::frmCopySuccess.IsLoaded() && Forms::frmCopySuccess->isVisible()) {
      success = true;
      Forms::frmCopySuccess->cmdOK->click();
    }
  });
  watcher.start();
  form.ToolbarWriteCF->trigger();
  watcher.stop();
  if (!shot || !success) std::fprintf(stderr, "the status window or the success message was not seen\n");
  Forms::frmMain.Unload();
  return ok && shot && success ? 0 : 1;
}
