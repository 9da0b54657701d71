// The checks that run before a card is written: the main window's inputs, the files and folder
// they name, and the selected drive's partition layout against the chosen operating system.
#include <algorithm>

#include "data_folder_names.h"
#include "drive_record.h"
#include "file_search.h"
#include "frm_main.h"
#include "global_functions.h"
#include "globals.h"
#include "language.h"
#include "message_box.h"
#include "os_type_table.h"
#include "partition_refusal.h"
#include "runtime_error.h"

namespace {

// A refusal: the language text (with what is appended to it) under the application's title.
void RefuseWith(const QString& text) {
  MsgBox(text, vbCritical | vbOKOnly, Language.LoadLanguageStringX(101));
}
void Refuse(int32_t id, const QString& appended = QString()) { RefuseWith(Language.LoadLanguageStringX(id) + appended); }

// A layout that is allowed but unusual: true when the operator answers Yes.
bool OperatorAgrees(int32_t id) {
  return MsgBox(Language.LoadLanguageStringX(id), vbQuestion | vbYesNo, Language.LoadLanguageStringX(101)) ==
         vbYes;
}

// Unused rows of the operating-system table have no name; they are no operating system, also when
// none has been chosen.
bool IsChosen(const OSTypeRecord& row, const QString& os) { return !row.Name.isEmpty() && row.Name == os; }

// The megabytes as the operator sees them (one decimal), as a number.
double ShownMB(int64_t bytes) { return FormatMB(bytes, QStringLiteral(".")).toDouble(); }

}  // namespace

QStringList frmMain::FilesBeforeTheData() {
  QStringList files;
  const QString os = cmbOSType->currentText();
  if (!txtSource->text().isEmpty()) {
    for (const OSTypeRecord& row : OSTypeTable) {
      if (!IsChosen(row, os)) continue;
      for (int j = 1; j <= row.FileCount; ++j) files.append(row.FileNames[j]);
    }
  }
  if (chkCreateImageID->checkState() == Qt::Checked && !fraImageID->testAttribute(Qt::WA_ForceDisabled) &&
      !txtImageID->text().isEmpty())
    files.append(QStringLiteral("IMAGEID.TXT"));
  if (GetOSExtraFilesAllowed(os) == VbTrue) {
    const auto chosen = [](FramePlus* frame, QLineEdit* box) {
      return frame->Value() == VbTrue && !box->text().isEmpty() && SearchFinds(box->text(), false);
    };
    if (chosen(fraSettingsReg, txtSettingsReg)) files.append(QStringLiteral("SETTINGS.REG"));
    if (chosen(fraMkeyCod, txtMkeyCod)) files.append(QStringLiteral("MKEY.COD"));
    if (optStartDat[0]->isChecked() || (!txtStartDat->text().isEmpty() && SearchFinds(txtStartDat->text(), false)))
      files.append(QStringLiteral("START.DAT"));
  }
  return files;
}

int32_t frmMain::CheckBeforeWrite() {
  try {
    if (fraMkeyCod->Value() == VbTrue && !SearchFinds(txtMkeyCod->text(), false)) {
      Refuse(281);
      return 1;
    }
    if (txtSource->text().isEmpty() &&
        GetOptionFromIniFile(QStringLiteral("OPTIONS"), QStringLiteral("ALLOWEMPTYFILESYSTEMS")) == 0) {
      Refuse(174);
      return 1;
    }
    if (!txtSource->text().isEmpty()) {
      if (!txtSource->text().endsWith(QLatin1Char('\\')))
        txtSource->setText(txtSource->text() + QLatin1Char('\\'));
      QString folder = txtSource->text();
      // The folder's own entries: a folder that exists lists at least ".".
      if (!SearchFinds(folder + QLatin1Char('*'), true)) {
        Refuse(175);
        return 1;
      }
      if (AllOSFilesExist(folder, VbFalse) != VbTrue) {
        Refuse(176);
        return 1;
      }
    }
    if (fraStartDat->Value() == VbTrue && optStartDat[1]->isChecked()) {
      if (txtStartDat->text().isEmpty()) {
        Refuse(211);
        return 1;
      }
      if (!SearchFinds(txtStartDat->text(), false)) {
        Refuse(177);
        return 1;
      }
    }
    if (fraSettingsReg->Value() == VbTrue && !txtSettingsReg->text().isEmpty() &&
        !SearchFinds(txtSettingsReg->text(), false)) {
      Refuse(178);
      return 1;
    }

    const QString os = cmbOSType->currentText();
    for (const OSTypeRecord& row : OSTypeTable) {
      if (!IsChosen(row, os)) continue;
      if (DriveTable[SelectedDrive].PartitionCnt < row.MinPartitionCount) {
        Refuse(179, QString::number(row.MinPartitionCount));
        return 1;
      }
    }
    for (int p = 0; p < DriveTable[SelectedDrive].PartitionCnt; ++p) {
      const DriveRecord& drive = DriveTable[SelectedDrive];
      if (drive.Partitions[p].HasVolume == VbTrue && drive.Volumes[p].Volumename.isEmpty()) {
        Refuse(217);
        return 1;
      }
    }
    // Names that the scan read from the card have not passed the partition dialog.
    for (int p = 0; p < DriveTable[SelectedDrive].PartitionCnt; ++p) {
      const DriveRecord& drive = DriveTable[SelectedDrive];
      if (drive.Partitions[p].HasVolume != VbTrue) continue;
      if (const int32_t fault = VolumeNameFaultText(FindVolumeNameFault(drive.Volumes[p].Volumename)); fault != 0) {
        RefuseWith(PartitionRefusalText(p, fault));
        return 1;
      }
    }
    for (const OSTypeRecord& row : OSTypeTable) {
      if (!IsChosen(row, os) || row.HiddenFirstPartition != VbTrue) continue;
      if (DriveTable[SelectedDrive].Partitions[0].Hidden == VbTrue) continue;
      if (GetOptionFromIniFile(QStringLiteral("OPTIONS"), QStringLiteral("IGNOREHIDDENPARTITIONS")) == 1) {
        if (!OperatorAgrees(271)) return 1;
      } else {
        Refuse(325);
        return 1;
      }
    }
    for (const OSTypeRecord& row : OSTypeTable) {
      if (!IsChosen(row, os) || row.HiddenFirstPartition == VbTrue) continue;
      if (DriveTable[SelectedDrive].Partitions[0].Hidden == VbTrue && !OperatorAgrees(291)) return 1;
    }
    for (int p = 0; p < DriveTable[SelectedDrive].PartitionCnt; ++p) {
      if (DriveTable[SelectedDrive].Volumes[p].Format != 1) {
        Refuse(346);
        return 1;
      }
    }
    for (const OSTypeRecord& row : OSTypeTable) {
      if (!IsChosen(row, os) || row.MinFirstPartitionMB == 0) continue;
      if (ShownMB(DriveTable[SelectedDrive].Partitions[0].PartitionSize) < row.MinFirstPartitionMB) {
        Refuse(348, QString::number(row.MinFirstPartitionMB) + QStringLiteral(" MByte."));
        return 1;
      }
    }
    // The data folders are copied last, after the card is laid out: whatever would stop them must
    // stop the write here.
    for (int p = 0; p < DriveTable[SelectedDrive].PartitionCnt; ++p) {
      const PartitionRecord& partition = DriveTable[SelectedDrive].Partitions[p];
      if (partition.DataDir.isEmpty()) continue;
      if (!FitsIntoFileList(partition.DataDir) || !FitsIntoFileList(partition.TargetDir)) {
        RefuseWith(PartitionRefusalText(p, kFolderBreaksFileListText));
        return 1;
      }
      if (!TargetFolderFitsOnTheCard(partition.TargetDir)) {
        RefuseWith(PartitionRefusalText(p, kTargetFolderNameText, QLatin1Char(' ') + partition.TargetDir));
        return 1;
      }
      // A folder that exists lists at least ".".
      if (!SearchFinds(partition.DataDir + QLatin1Char('*'), true)) {
        RefuseWith(PartitionRefusalText(p, kDataFolderMissingText, QLatin1Char(' ') + partition.DataDir));
        return 1;
      }
      // The first volume's root holds the operating-system and card files before the data: a
      // folder of the same name cannot be made there.
      const QStringList filesBeside = p == 0 ? FilesBeforeTheData() : QStringList();
      const QStringList targetNames = TargetFolderNames(partition.TargetDir);
      if (!targetNames.isEmpty() &&
          std::any_of(filesBeside.begin(), filesBeside.end(), [&](const QString& file) {
            return CardNameKey(file) == CardNameKey(targetNames.front());
          })) {
        RefuseWith(PartitionRefusalText(p, kFolderOverCardFileText, QLatin1Char(' ') + partition.TargetDir));
        return 1;
      }
      const DataFolderFault fault =
          FindDataFolderFault(partition.DataDir, targetNames.isEmpty() ? filesBeside : QStringList());
      if (fault.kind == DataFolderFault::RefusedName) {
        RefuseWith(PartitionRefusalText(p, kDataEntryNameText, QLatin1Char(' ') + fault.path));
        return 1;
      }
      if (fault.kind == DataFolderFault::FolderOverCardFile) {
        RefuseWith(PartitionRefusalText(p, kFolderOverCardFileText, QLatin1Char(' ') + fault.path));
        return 1;
      }
      if (fault.kind == DataFolderFault::CannotBeCopied) {
        RefuseWith(PartitionRefusalText(p, kDataEntryCannotBeCopiedText, QLatin1Char(' ') + fault.path));
        return 1;
      }
      if (fault.kind != DataFolderFault::None) {
        // One path a line: names may hold blanks.
        QString paths = QLatin1Char('\n') + fault.path;
        if (!fault.otherPath.isEmpty()) paths += QLatin1Char('\n') + fault.otherPath;
        RefuseWith(PartitionRefusalText(p, kDataEntriesMeetText, paths));
        return 1;
      }
    }
    return 0;
  } catch (const RuntimeError&) {
    return 1;
  }
}
