// What saving a card through the main window costs over the disk image library's own save of the
// same card: a 256 MiB card written by the library, saved at every COMPRESSFACTOR, once by the
// library object alone (open write-protected, save, flush, close) and once through the toolbar
// (warning, file dialog, notice switched off, the save, the drive report, the result message).
// The dialogs are answered at once. Prints the best of three rounds of each and their ratio, also
// without the time the message boxes stood on screen (the operator's time, not the program's).
// Usage: qvinstaller_imaging_bench [rounds]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "globals.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/testing/imaging_support.h"
#include "mainwindow/testing/scan_machine.h"
#include "mainwindow/tree_nodes.h"
#include "program_folder.h"
#include "testing/qt_test_app.h"

namespace {

constexpr uint64_t kCardBytes = 256ull << 20;
constexpr int32_t kCard = 1;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Adds up how long message boxes stay on screen: the operator's time, not the program's.
class BoxTime : public QObject {
 public:
  double seconds = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (qobject_cast<QMessageBox*>(watched)) {
      if (event->type() == QEvent::Show) shownAt_ = std::chrono::steady_clock::now();
      if (event->type() == QEvent::Hide) seconds += Seconds(std::chrono::steady_clock::now() - shownAt_);
    }
    return false;
  }

 private:
  std::chrono::steady_clock::time_point shownAt_;
};

// Presses OK on every message box as soon as it shows.
void AnswerBoxesAtOnce(QTimer& timer) {
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
  });
  timer.start();
}

bool WriteSettings(const QString& path, int factor) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray options = "SYSTEMTRAYINFO=1\r\nSEARCHNOTMOUNTEDDRIVES=1\r\n";
  if (factor > 0) options += "COMPRESSFACTOR=" + QByteArray::number(factor) + "\r\n";
  file.write("[GENERAL]\r\nLANGUAGEDLL=QvMainTestLanguage.so\r\n\r\n[OPTIONS]\r\n" + options);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  TestApplication();
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qv-imaging-bench-XXXXXX"));
  if (!folder.isValid()) return 2;
  const QString host = scantest::HostForm(folder.path().toStdString());
  SetAppPath(scantest::HostForm(QV_MAIN_TEST_PROGRAM_DIR));
  SettingsPath = host + QStringLiteral("\\Settings.ini");
  IniReader.SetSeparator(QStringLiteral("="));
  if (!WriteSettings(folder.filePath(QStringLiteral("Settings.ini")), 0)) return 2;

  qvtest::EmulatedMachine machine;
  machine.AddDisk(kCard, scantest::CardSpec(kCardBytes, "QvEmu", "Bench Card"));
  if (!scantest::RegisterDiskImageLibrary()) {
    std::fprintf(stderr, "cannot register the disk image library\n");
    return 2;
  }
  // Files of 12 MiB on each volume, the rest of the card empty, as a freshly written card is.
  const std::string made = imagingtest::MakeCardWithLibrary(kCard, folder.path(), host, 200, 12 << 20);
  if (!made.empty()) {
    std::fprintf(stderr, "cannot make the card: %s\n", made.c_str());
    return 2;
  }

  auto* form = new frmMain;
  form->show();
  if (form->GetAllDrives(form->TreeView) != 0) return 2;
  form->TreeView_NodeClick(FindNode(form->TreeView, QStringLiteral("DRIVE:1")));
  imagingtest::FileDialogAnswers dialogs;
  QTimer answerer;
  AnswerBoxesAtOnce(answerer);
  BoxTime boxTime;
  QApplication::instance()->installEventFilter(&boxTime);

  const QString libraryImage = host + QStringLiteral("\\library.qmi");
  const QString installerImage = host + QStringLiteral("\\installer.qmi");
  std::printf("factor  library s  installer s  ratio  (installer without its message boxes on screen  ratio)\n");
  int status = 0;
  for (int factor = 0; factor <= 3; ++factor) {
    if (!WriteSettings(folder.filePath(QStringLiteral("Settings.ini")), factor)) return 2;
    double library = 1e30;
    double installer = 1e30;
    double installerNet = 1e30;
    for (int round = 0; round < rounds; ++round) {
      auto start = std::chrono::steady_clock::now();
      clsDiskImage& object = DiskImageObject.Get();
      int32_t r = object.OpenDiskImage(kCard, VbTrue, VbTrue);
      if (r == 0) r = object.SaveDiskImage(libraryImage, factor, VbTrue);
      if (r == 0) r = object.FlushDiskImage();
      if (const int32_t closed = object.CloseDiskImage(); r == 0) r = closed;
      library = std::min(library, Seconds(std::chrono::steady_clock::now() - start));
      if (r != 0) {
        std::fprintf(stderr, "library save failed: %d\n", r);
        return 2;
      }

      dialogs.answer = installerImage;
      boxTime.seconds = 0;
      start = std::chrono::steady_clock::now();
      form->ToolbarGetImage->trigger();
      const double took = Seconds(std::chrono::steady_clock::now() - start);
      installer = std::min(installer, took);
      installerNet = std::min(installerNet, took - boxTime.seconds);
      if (!QFile::exists(folder.filePath(QStringLiteral("installer.qmi.TXT")))) {
        std::fprintf(stderr, "the installer wrote no report\n");
        return 2;
      }
    }
    std::printf("%6d  %9.3f  %11.3f  %5.3f  %11.3f  %5.3f\n", factor, library, installer, installer / library,
                installerNet, installerNet / library);
    if (QFile(folder.filePath(QStringLiteral("library.qmi"))).size() !=
        QFile(folder.filePath(QStringLiteral("installer.qmi"))).size()) {
      std::fprintf(stderr, "the two images of factor %d differ in size\n", factor);
      status = 1;
    }
  }
  delete form;
  DiskImageObject.Release();
  return status;
}
