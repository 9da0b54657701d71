// Questions other parts ask the main window about its inputs and the settings file.
#include "ansi_text.h"
#include "frm_main.h"
#include "globals.h"
#include "help_file.h"
#include "language.h"
#include "message_box.h"
#include "os_type_table.h"
#include "program_folder.h"
#include "program_version.h"
#include "qv/fileapi.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

// False for a folder as well as for a path whose attributes cannot be read. The converted text is
// a temporary that lives until the call returns.
bool IsFile(const QString& path) {
  const DWORD attributes = GetFileAttributesA(TextToAnsi(path).constData());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// strFolder must end with a backslash. A system name found in no table row leaves nothing to check
// and gives VbTrue.
VbBoolean frmMain::AllOSFilesExist(QString& strFolder, VbBoolean ShowMessageBox) {
  try {
    const QString os = cmbOSType->currentText();
    for (const OSTypeRecord& row : OSTypeTable) {
      if (row.Name != os) continue;
      // File names are counted from 1: a FileCount of 3 checks entries 1 to 3.
      for (int j = 1; j <= row.FileCount; ++j) {
        if (IsFile(strFolder + row.FileNames[j])) continue;
        if (ShowMessageBox == VbTrue)
          MsgBox(Language.LoadLanguageStringX(245) + QLatin1Char(' ') + row.FileNames[j] +
                     QLatin1Char('.'),
                 vbInformation, kAppTitle);
        // Stops at the first missing file, so at most one message appears.
        return VbFalse;
      }
    }
    return VbTrue;
  } catch (const RuntimeError&) {
    return VbFalse;
  }
}

// Answers 1 for a stored 1, 0 for another number such as 2, and -1 when the key is missing or
// reading fails.
int32_t frmMain::GetOptionFromIniFile(const QString& Section, const QString& Key) {
  try {
    QString value;
    if (IniReader.ReadKey(SettingsPath, Section, Key, value) != clsIniReader::kKeyFound) return -1;
    return ConvertToWholeNumber(value) == 1 ? 1 : 0;
  } catch (const RuntimeError&) {
    return -1;
  }
}

// The topic number is ignored; the help file is set again before it is shown.
void frmMain::OpenOnlineHelp(int32_t& /*lngID*/) {
  SetHelpFile(AppPath() + QStringLiteral("\\") + kHelpFileName);
  ShowHelpFile(HelpFile());
}

// The tick alone is not enough: it can remain in the disabled frame after a change to a system
// without compression, so the table row is asked too.
VbBoolean frmMain::IsCompressionWanted() {
  VbBoolean wanted = VbFalse;
  try {
    const QString os = cmbOSType->currentText();
    for (const OSTypeRecord& row : OSTypeTable) {
      if (row.Name != os) continue;
      wanted = ToVbBoolean(row.CompressionAllowed == VbTrue &&
                           chkCompressImage->checkState() == Qt::Checked);
    }
  } catch (const RuntimeError&) {
    // The rows compared before the failure decide.
  }
  return wanted;
}
