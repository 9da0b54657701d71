// The QApplication of the user-interface tests, on the offscreen platform.
#pragma once
#include <QApplication>

#include "testing/own_runtime_folder.h"

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "qvinstaller_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static qvtest::OwnRuntimeFolder runtime;
    return new QApplication(argc, argv);
  }();
  return *app;
}
