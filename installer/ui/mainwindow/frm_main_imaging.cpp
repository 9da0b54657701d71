// Whole-card imaging: a disk image file written onto the selected drive, and the selected drive
// saved into a disk image file with the drive report beside it.
#include "disk_image_object.h"
#include "drive_record.h"
#include "frm_main.h"
#include "global_functions.h"
#include "globals.h"
#include "image_report.h"
#include "language.h"
#include "message_box.h"
#include "open_file_dialog.h"
#include "runtime_error.h"
#include "target_disk.h"
#include "whole_number.h"

namespace {

constexpr int32_t kTextTitle = 101;
constexpr int32_t kTrayTip = 192;

QString Text(int32_t id) { return Language.LoadLanguageStringX(id); }

void ShowImagingWarning() {
  QString warning;
  for (int32_t id = 338; id <= 342; ++id) warning += Text(id);
  MsgBox(warning, vbCritical | vbOKOnly, Text(kTextTitle));
}

QString ImageFileFilter() { return Text(300) + QStringLiteral("|*.qmi"); }

// OPTIONS/COMPRESSFACTOR, 0 when the key is missing; a value that is no number is a run-time
// failure of the caller.
int32_t ReadCompressFactor() {
  QString value;
  if (IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("COMPRESSFACTOR"), value) !=
      clsIniReader::kKeyFound)
    return 0;
  return ConvertToWholeNumber(value);
}

}  // namespace

void frmMain::RestoreImageToCard() {
  CommandRun run(*this);
  bool hidden = false;
  try {
    ShowImagingWarning();
    const QString file = ShowOpenFileDialog(this, QString(), Text(295), ImageFileFilter());
    if (file.isEmpty()) return;
    if (ShowNoticeDialog(305, DescribeTargetDisk(SelectedDrive)) != VbTrue) return;
    // Disk numbers can shift after the scan; the whole card is overwritten only when it still is
    // the drive the operator chose.
    if (!TargetDiskMatchesRecord(SelectedDrive)) {
      MsgBox(Text(307) + QLatin1Char(' ') + file, vbCritical | vbOKOnly, Text(kTextTitle));
      return;
    }
    CreateTrayIcon();
    int32_t tip = kTrayTip;
    UpdateTrayIcon(tip);
    hide();
    hidden = true;
    const int32_t result = DiskImageObject->RestoreDiskImage(SelectedDrive, VbTrue, file);
    DiskImageObject->CloseDiskImage();
    RemoveFromTray();
    if (result != 0)
      MsgBox(Text(307) + QLatin1Char(' ') + file, vbCritical | vbOKOnly, Text(kTextTitle));
    else
      MsgBox(Text(306) + QLatin1Char(' ') + file, vbInformation | vbOKOnly, Text(kTextTitle));
    show();
  } catch (const RuntimeError&) {
    if (hidden) show();
  }
}

int32_t frmMain::SaveCardToImage() {
  CommandRun run(*this);
  bool hidden = false;
  try {
    ShowImagingWarning();
    const QString file = ShowSaveFileDialog(this, Text(294), ImageFileFilter());
    if (file.isEmpty()) return 0;
    const int32_t compression = ReadCompressFactor();
    if (ShowNoticeDialog(181) != VbTrue) return 0;
    CreateTrayIcon();
    int32_t tip = kTrayTip;
    UpdateTrayIcon(tip);
    hide();
    hidden = true;
    // Saving only reads the card: it is opened write-protected, its volumes locked so that
    // nothing else writes to it meanwhile.
    int32_t result = DiskImageObject->OpenDiskImage(SelectedDrive, VbTrue, VbTrue);
    if (result == 0) {
      result = DiskImageObject->SaveDiskImage(file, compression, VbTrue);
      if (result == 0) result = DiskImageObject->FlushDiskImage();
      const int32_t closed = DiskImageObject->CloseDiskImage();
      if (result == 0) result = closed;
    }
    RemoveFromTray();
    WriteImageReport(file);
    const int style = vbOKOnly | vbMsgBoxSetForeground;
    if (result != 0)
      MsgBox(Text(301) + QLatin1Char(' ') + file, style | vbCritical, Text(kTextTitle));
    else
      MsgBox(Text(299) + QLatin1Char(' ') + file, style | vbInformation, Text(kTextTitle));
    show();
    return result;
  } catch (const RuntimeError&) {
    if (hidden) show();
    return 0;
  }
}
