// The two small text files the installer makes for a card itself: START.DAT, the Windows CE
// configuration file (long form for 5.0 and 6.0, short form for 4.1 and 4.2), and IMAGEID.TXT,
// which says what was written and when.
#include <QDateTime>

#include "ansi_text.h"
#include "disk_image_object.h"
#include "drive_record.h"
#include "frm_main.h"
#include "language.h"
#include "message_box.h"
#include "program_version.h"
#include "qv/fileapi.h"
#include "regional_date.h"
#include "runtime_error.h"
#include "temporary_file.h"
#include "text_output_file.h"

namespace {

// Line 2 of IMAGEID.TXT, before the date.
const QString kImageIdDateLabel = QStringLiteral("Card written on ");

QString Now() { return GeneralDateText(QDateTime::currentDateTime()); }

// The control's own enabled setting, whatever the state of the tab that holds it.
bool OwnEnabled(const QWidget* control) { return !control->testAttribute(Qt::WA_ForceDisabled); }

}  // namespace

namespace {
// The comparison is exact, including case and spaces.
bool IsShortStartDatForm(const QString& os) {
  return os == QLatin1String("Microsoft Windows CE 4.1") || os == QLatin1String("Microsoft Windows CE 4.2");
}
bool IsLongStartDatForm(const QString& os) {
  return os == QLatin1String("Microsoft Windows CE 5.0") || os == QLatin1String("Microsoft Windows CE 6.0");
}
}  // namespace

// Must accept the same names as CreateStartDat. Card writing treats a nonzero result as a failed
// START.DAT only when this returns true; for other names it copies the file as it is.
bool frmMain::StartDatFormKnown(const QString& os) { return IsShortStartDatForm(os) || IsLongStartDatForm(os); }

// Fills the file at path, which the caller provides and removes. The name in the combo box alone
// selects the form: with 4.2 the short one is written, with 6.0 the long one.
int32_t frmMain::CreateStartDat(QString& path) {
  const QString os = cmbOSType->currentText();
  if (IsShortStartDatForm(os)) return WriteStartDatCE4(path);
  if (IsLongStartDatForm(os)) return WriteStartDatCE5(path);
  MsgBox(QStringLiteral("The function CreateStartDat does not know which operating system to use.\r\n"
                        "An empty START.DAT will be created."),
         vbCritical | vbOKOnly, Language.LoadLanguageStringX(101));
  // Nothing has been written at this point, so the caller's file keeps its content.
  return 1;
}

// A RuntimeError on the way becomes result 1, and the file may then hold only its first lines; the
// caller must not use it.
int32_t frmMain::WriteStartDatCE5(QString& path) {
  try {
    TextOutputFile file(path);
    for (const char* line : {";", "; QVN Windows CE configuration file created by QVN Velmar OS Installer"})
      file.WriteLine(QString::fromLatin1(line));
    file.WriteLine(QStringLiteral("; Date:") + Now());
    for (const char* line : {";", "", ";", "; BIN Filename", ";", "BINFILE=NK.bin", ""})
      file.WriteLine(QString::fromLatin1(line));
    // This form has a TOUCHCAL line in both cases, 1 or 0, while the short form leaves the word
    // out when the box is not checked.
    if (chkEnableTouchCalibration->checkState() == Qt::Checked) {
      for (const char* line : {";", "; Touch calibration", ";", "TOUCHCAL=1"})
        file.WriteLine(QString::fromLatin1(line));
    } else {
      file.WriteLine(QStringLiteral("TOUCHCAL=0"));
    }
    for (const char* line : {"", ";", "; Shell", ";"}) file.WriteLine(QString::fromLatin1(line));
    // With the default text the line reads RUN="\Windows\Explorer.exe". Quotes inside the text are
    // not escaped.
    file.WriteLine(QStringLiteral("RUN=\"") + txtStartApplication->text() + QLatin1Char('"'));
    // Closing inside the try block turns an error raised here into result 1 as well.
    file.Close();
    return 0;
  } catch (const RuntimeError&) {
    return 1;
  }
}

int32_t frmMain::WriteStartDatCE4(QString& path) {
  try {
    TextOutputFile file(path);
    file.WriteLine(QStringLiteral(";Configuration File created by QVN Velmar OS Installer"));
    file.WriteLine(QStringLiteral(";Date:") + Now());
    if (chkEnableTouchCalibration->checkState() == Qt::Checked) file.WriteLine(QStringLiteral("TOUCHCAL"));
    // The short form takes the program as a bare line, without RUN= and without quotes.
    file.WriteLine(txtStartApplication->text());
    file.Close();
    return 0;
  } catch (const RuntimeError&) {
    return 1;
  }
}

int32_t frmMain::WriteImageIdFile() {
  int32_t result = 0;
  try {
    // A file that is not wanted counts as success, so the write goes on.
    if (chkCreateImageID->checkState() != Qt::Checked || !OwnEnabled(fraImageID) || txtImageID->text().isEmpty())
      return 0;
    // Must outlive the inner block, since the copy below still reads this file; the block ends
    // first so that the output file is closed before the copy.
    TemporaryFile temporary("QvIniReader");
    {
      TextOutputFile file(temporary.Path());
      file.WriteLine(Language.LoadLanguageStringX(101) + QStringLiteral(" V") + VersionText(kAppMajor, kAppMinor));
      file.WriteLine(kImageIdDateLabel + ShortDateText(QDate::currentDate()));
      file.WriteLine(QString());
      // SelectedDrive must be a valid index into DriveTable. This label and the next are both 20
      // characters long, so their values line up.
      file.WriteLine(QStringLiteral("Compact flash type: ") + DriveTable[SelectedDrive].Description);
      file.WriteLine(QStringLiteral("Operating system:   ") + cmbOSType->currentText());
      file.WriteLine(QString());
      file.WriteLine(QString());
      file.WriteLine(txtImageID->text());
      file.Close();
    }
    // Volume 0 is the one that receives the operating system's files. A failed copy gives 1, which
    // the write reports as code 14.
    if (DiskImageObject->CopyFileToVolume(0, temporary.Path(), QStringLiteral("\\IMAGEID.TXT"), VbTrue) != 0)
      result = 1;
    return result;
  } catch (const RuntimeError&) {
    return 1;
  }
}
