// The installer program: Main does the start-up; the program then runs until the main window
// unloads. When Main ends without showing a window (a refusal), the program ends.
#include <QApplication>

#include "mainwindow/frm_main.h"
#include "program_version.h"
#include "startup/mod_main.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppTitle);
  Main();
  if (!Forms::frmMain.IsLoaded()) return 0;
  return app.exec();
}
