// Shows the main window as the operator sees it after a scan of an emulated machine (English
// texts), with the card selected, and saves screenshots of its tabs and of the partition dialog
// into the folder given as the argument. Fails when a picture comes out blank. Run it under an X
// server, for example xvfb-run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "drive_record.h"
#include "globals.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/frm_preferences_partition.h"
#include "mainwindow/testing/scan_machine.h"
#include "mainwindow/tree_nodes.h"
#include "program_folder.h"
#include "testing/leak_suppressions.h"
#include "testing/window_screenshot.h"

namespace {

bool Capture(QWidget& window, const QString& folder, const char* name) {
  qvtest::LetTheWindowPaint(400);
  return qvtest::SaveWindowShot(window, folder, name, 16);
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
  if (!scantest::BuildScanMachine(machine, true) || !scantest::RegisterDiskImageLibrary()) {
    std::fprintf(stderr, "the emulated machine could not be set up\n");
    return 1;
  }
  QTemporaryDir settings;
  QFile file(settings.filePath(QStringLiteral("Settings.ini")));
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write("[GENERAL]\r\nLANGUAGEDLL=QvEnglish.so\r\n\r\n[OPTIONS]\r\nSHOWFIXEDDRIVES=2\r\n"
             "SEARCHNOTMOUNTEDDRIVES=1\r\nENABLEIMAGING=1\r\n\r\n[TEMPSETTINGS]\r\nSTARTDATAUTOCONFIG=1\r\n");
  file.close();
  SetAppPath(scantest::HostForm(QV_PROGRAM_FOLDER));
  SettingsPath = scantest::HostForm(QFile::encodeName(file.fileName()).toStdString());
  IniReader.SetSeparator(QStringLiteral("="));

  frmMain& form = Forms::frmMain.Get();
  form.ShowModeless();
  form.TreeView->setCurrentItem(FindNode(form.TreeView, QStringLiteral("DRIVE:1")));
  form.TreeView_NodeClick(FindNode(form.TreeView, QStringLiteral("DRIVE:1")));
  form.cmbOSType->setCurrentIndex(0);
  form.SetWriteControlsEnabled(VbTrue);
  bool ok = Capture(form, folder, "frmMain");
  form.SSTab->setCurrentIndex(1);
  ok &= Capture(form, folder, "frmMain_card_files");
  form.SSTab->setCurrentIndex(2);
  ok &= Capture(form, folder, "frmMain_partitions");
  // The partition dialog of the card's first partition, as its button opens it.
  form.listViewPartitions->setCurrentItem(form.listViewPartitions->topLevelItem(0));
  SelectedPartition = 0;
  frmPreferencesPartition& partition = Forms::frmPreferencesPartition.Get();
  partition.ShowModeless(&form);
  ok &= Capture(partition, folder, "frmPreferencesPartition");
  Forms::frmPreferencesPartition.Unload();
  Forms::frmMain.Unload();
  return ok ? 0 : 1;
}
