// Shows each small dialog as the operator sees it (English texts, the program folder's settings)
// and saves a screenshot of each into the folder given as the argument. Fails when a picture
// comes out blank. Run it under an X server, for example xvfb-run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <cstdio>

#include "ansi_text.h"
#include "forms/frm_about.h"
#include "forms/frm_copy_success.h"
#include "forms/frm_progress_install_image.h"
#include "forms/frm_refresh_target_drives.h"
#include "forms/frm_splash.h"
#include "globals.h"
#include "program_folder.h"
#include "qv/fileapi.h"
#include "testing/leak_suppressions.h"

namespace {

void LetTheWindowPaint() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300) {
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

bool Capture(QvForm& form, const QString& folder, const char* name) {
  form.ShowModeless();
  LetTheWindowPaint();
  const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
  const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
  const bool saved = shot.save(file);
  const int colours = DistinctColours(shot);
  std::printf("%s: %dx%d, %d colours -> %s\n", name, shot.width(), shot.height(), colours,
              qPrintable(file));
  form.Unload();
  return saved && colours >= 8;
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
  SetAppPath(AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(QV_PROGRAM_FOLDER))));
  SettingsPath = AppPath() + QStringLiteral("\\Settings.ini");
  IniReader.SetSeparator(QStringLiteral("="));

  bool ok = true;
  ok &= Capture(Forms::frmSplash.Get(), folder, "frmSplash");
  ok &= Capture(Forms::frmAbout.Get(), folder, "frmAbout");
  Forms::frmRefreshTargetDrives->labStatus->setText(QStringLiteral("Examining disk 3."));
  ok &= Capture(Forms::frmRefreshTargetDrives.Get(), folder, "frmRefreshTargetDrives");
  ok &= Capture(Forms::frmProgressInstallImage.Get(), folder, "frmProgressInstallImage");
  ok &= Capture(Forms::frmCopySuccess.Get(), folder, "frmCopySuccess");
  return ok ? 0 : 1;
}
