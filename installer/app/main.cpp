// The installer program. Until the main window exists it shows the splash and the about dialog.
#include <QApplication>
#include <QTimer>

#include "forms/frm_about.h"
#include "forms/frm_splash.h"
#include "globals.h"
#include "program_folder.h"
#include "program_version.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppTitle);
  SettingsPath = AppPath() + QStringLiteral("\\Settings.ini");
  IniReader.SetSeparator(QStringLiteral("="));

  Forms::frmSplash->ShowModeless();
  QApplication::processEvents();
  QTimer::singleShot(1500, [] {
    Forms::frmSplash.Unload();
    Forms::frmAbout->ShowModal();
    QApplication::quit();
  });
  return app.exec();
}
