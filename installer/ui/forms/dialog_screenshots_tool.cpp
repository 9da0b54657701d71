// Shows each small dialog as the operator sees it (English texts, the program folder's settings)
// and saves a screenshot of each into the folder given as the argument. Fails when a picture
// comes out blank. Run it under an X server, for example xvfb-run.
#include <QApplication>
#include <QDir>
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
#include "testing/window_screenshot.h"

namespace {

bool Capture(QvForm& form, const QString& folder, const char* name) {
  form.ShowModeless();
  qvtest::LetTheWindowPaint(300);
  const bool ok = qvtest::SaveWindowShot(form, folder, name, 8);
  form.Unload();
  return ok;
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
