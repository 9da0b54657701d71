// Shows the main window as the operator sees it after a scan of an emulated machine (English
// texts), with the card selected, and saves screenshots of its tabs into the folder given as the
// argument. Fails when a picture comes out blank. Run it under an X server, for example xvfb-run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

#include "globals.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/testing/scan_machine.h"
#include "mainwindow/tree_nodes.h"
#include "program_folder.h"
#include "testing/leak_suppressions.h"

namespace {

void LetTheWindowPaint() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 400) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

bool Capture(QWidget& window, const QString& folder, const char* name) {
  LetTheWindowPaint();
  const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
  const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
  const bool saved = shot.save(file);
  const int colours = DistinctColours(shot);
  std::printf("%s: %dx%d, %d colours -> %s\n", name, shot.width(), shot.height(), colours,
              qPrintable(file));
  return saved && colours >= 16;
}

}  // namespace

int main(int argc, char** argv) {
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
  Forms::frmMain.Unload();
  return ok ? 0 : 1;
}
