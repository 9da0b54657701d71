// The QApplication of the user-interface tests, on the offscreen platform.
#pragma once
#include <QApplication>

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "qvinstaller_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}
