// The installer program: Main does the start-up; the program then runs until the main window
// unloads. When Main ends without showing a window (a refusal), the program ends with a failure
// code, so that a script that starts it can tell.
//
// QVINSTALLER_CLOSE_AFTER_START (set only by tests and benchmarks): once the main window is up,
// the program prints "close requested <ns since 1970>" and closes it as the operator would, so
// that the time from the close request to the process's end can be taken from outside.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>

#include "mainwindow/frm_main.h"
#include "program_version.h"
#include "startup/mod_main.h"

namespace {

constexpr int kExitRefused = 1;

void CloseMainWindow() {
  Forms::frmMain.Unload();
  // A close refused while a command runs is asked again until it is accepted.
  if (Forms::frmMain.IsLoaded()) QTimer::singleShot(10, CloseMainWindow);
}

void CloseMainWindowForTest() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::printf("close requested %lld%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
  std::fflush(stdout);
  CloseMainWindow();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(kAppTitle);
  Main();
  if (!Forms::frmMain.IsLoaded()) return kExitRefused;
  if (!qEnvironmentVariableIsEmpty("QVINSTALLER_CLOSE_AFTER_START"))
    QTimer::singleShot(0, CloseMainWindowForTest);
  return app.exec();
}
