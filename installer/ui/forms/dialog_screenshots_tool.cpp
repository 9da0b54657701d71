// Shows each small dialog as the operator sees it (English texts, the program folder's settings)
// and saves a screenshot of each into the folder given as the argument. Fails when a picture
// comes out blank. Run it under an X server, for example xvfb-run.
#include <QApplication>
#include <QDir>
#include <cstdio>

#include "ansi_text.h"
#include "drive_record.h"
#include "forms/frm_about.h"
#include "forms/frm_copy_success.h"
#include "forms/frm_drive_properties.h"
#include "forms/frm_options.h"
#include "forms/frm_progress_install_image.h"
#include "forms/frm_refresh_target_drives.h"
#include "forms/frm_splash.h"
#include "global_functions.h"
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

// Each tab of a tabbed dialog as its own picture: name_0, name_1, ...
template <class Form>
bool CaptureTabs(FormInstance<Form>& instance, QTabWidget* Form::*tabs, const QString& folder,
                 const char* name) {
  bool ok = true;
  const int count = (instance.Get().*tabs)->count();
  for (int tab = 0; tab < count; ++tab) {
    Form& form = instance.Get();
    (form.*tabs)->setCurrentIndex(tab);
    ok &= Capture(form, folder, qPrintable(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(tab)));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return ok;
}

// A recognised 64 MB card on USB, as the drive scan records it.
void RecordSampleCard(int disk) {
  DriveRecord& r = DriveTable[disk];
  r.MediaType = kMediaTypeRemovable;
  r.Accessible = VbTrue;
  r.DiskSize = 64 * kBytesPerMB;
  r.PartitionCnt = 1;
  r.BusType = QStringLiteral("USB");
  r.VendorID = QStringLiteral("SanDisk");
  r.ProductID = QStringLiteral("SDCFB-64");
  r.ProductRevision = QStringLiteral("HDX 4.04");
  r.SerialNumber = QStringLiteral("X0011223344");
  r.TracksPerCylinder = 8;
  r.SectorsPerTrack = 32;
  r.BytesPerSector = 512;
  r.CFSizeMB = 64;
  r.Description = QStringLiteral("CompactFlash 64 MB");
  r.AutoDetectGeometryMethod = 2;
  SelectedDrive = disk;
}

}  // namespace

int main(int argc, char** argv) {
  qvtest::OwnRuntimeFolder runtime;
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
  ok &= CaptureTabs(Forms::frmOptions, &frmOptions::SSTab, folder, "frmOptions");
  LoadCFCardPresets();
  RecordSampleCard(2);
  ok &= CaptureTabs(Forms::frmDriveProperties, &frmDriveProperties::SSTab1, folder, "frmDriveProperties");
  return ok ? 0 : 1;
}
