// Main window tests: an emulated machine with the disk image library registered, a settings file
// of the test's own, and the program folder of the test language library ("Text <id>").
#pragma once
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "disk_image_object.h"
#include "drive_record.h"
#include "forms/frm_refresh_target_drives.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/testing/scan_machine.h"
#include "program_folder.h"
#include "testing/qt_test_app.h"
#include "testing/settings_folder.h"

class MainWindowTest : public SettingsFolderTest {
 protected:
  void SetUp() override {
    SettingsFolderTest::SetUp();
    TestApplication();
    SetAppPath(scantest::HostForm(QV_MAIN_TEST_PROGRAM_DIR));
    machine_ = std::make_unique<qvtest::EmulatedMachine>();
    ASSERT_TRUE(scantest::BuildScanMachine(*machine_, false));
    ResetDriveTable();
    WriteSettings("");
  }
  void TearDown() override {
    Forms::frmMain.Unload();
    Forms::frmRefreshTargetDrives.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DiskImageObject.Release();
    machine_.reset();
    SettingsFolderTest::TearDown();
  }

  static void ResetDriveTable() {
    for (DriveRecord& record : DriveTable) record = DriveRecord{};
    SelectedDrive = -1;
    SelectedPartition = 0;
  }
  // The settings file: the test language library and the given OPTIONS lines, then other
  // sections.
  void WriteSettings(const QByteArray& options, const QByteArray& more = QByteArray()) {
    WriteFile(QStringLiteral("Settings.ini"),
              "[GENERAL]\r\nLANGUAGEDLL=QvMainTestLanguage.so\r\n\r\n[OPTIONS]\r\n" + options + "\r\n" + more);
  }
  void Register() { ASSERT_TRUE(scantest::RegisterDiskImageLibrary()); }

  std::unique_ptr<qvtest::EmulatedMachine> machine_;
};
