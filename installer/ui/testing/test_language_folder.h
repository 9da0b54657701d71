// A settings folder whose program folder holds the test language library QvTestLanguage.so
// (texts "Text <id>", a 300-character text under 900).
#pragma once
#include "testing/qt_test_app.h"
#include "testing/settings_folder.h"
#include "program_folder.h"

class TestLanguageFolder : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    TestApplication();
    SetAppPath(AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(QV_TEST_LANGUAGE_DIR))));
    UseLanguageLibrary("QvTestLanguage.so");
  }
  void UseLanguageLibrary(const QByteArray& name) {
    WriteFile(QStringLiteral("Settings.ini"), "[GENERAL]\r\nLANGUAGEDLL=" + name + "\r\n");
  }
};
