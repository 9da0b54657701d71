// The drive tree's node click, the partition list of the selected drive and the switching of the
// inputs that writing a card needs.
#include "drive_record.h"
#include "frm_main.h"
#include "global_functions.h"
#include "language.h"
#include "os_type_table.h"
#include "runtime_error.h"
#include "tree_nodes.h"

namespace {

// Zero-based page of SSTab that opens only for a system whose extra files are allowed.
constexpr int kSettingsTab = 1;

// p counts from 0 and must lie below drive.PartitionCnt. Partition 0 reads "1." in the first
// column but carries the key "PART0". The line is made without a parent, so the caller must hand
// it to a tree, which then owns it.
QTreeWidgetItem* PartitionLine(int32_t p, const DriveRecord& drive) {
  const PartitionRecord& partition = drive.Partitions[p];
  const VolumeRecord& volume = drive.Volumes[p];
  auto* line = new QTreeWidgetItem;
  line->setText(0, QString::number(p + 1) + QLatin1Char('.'));
  line->setData(0, kNodeKeyRole, QStringLiteral("PART") + QString::number(p));
  line->setText(1, volume.Volumename);
  line->setText(2, FormatMB(partition.PartitionSize));
  line->setText(3, partition.DataDir);
  line->setText(4, partition.TargetDir);
  line->setText(5, Language.LoadLanguageStringX(partition.Hidden == VbTrue ? 241 : 242));
  line->setText(6, Language.LoadLanguageStringX(volume.Format == 1 ? 344 : 345));
  return line;
}

}  // namespace

// Only a drive node selects a drive; a click on another kind of node drops the selection and
// closes the writing inputs.
void frmMain::TreeView_NodeClick(QTreeWidgetItem* node) {
  try {
    const QString key = NodeKey(node);
    if (key.startsWith(QLatin1String("DRIVE:"))) {
      bool ok = false;
      // The number follows the six characters of the prefix, and blanks around it are allowed:
      // "DRIVE: 2" gives 2.
      const int32_t drive = key.mid(6).trimmed().toInt(&ok);
      // Thrown before SelectedDrive is touched, so a bad key leaves the earlier selection and the
      // controls as they were.
      if (!ok) throw TypeMismatchError();
      // Must be set before RefreshPartitionList, which takes the drive from this field and not
      // from an argument.
      SelectedDrive = drive;
      ToolbarDeviceInfo->setEnabled(true);
      if (DriveTable[SelectedDrive].Accessible == VbTrue) {
        SetWriteControlsEnabled(VbTrue);
        RefreshPartitionList();
      } else {
        SetWriteControlsEnabled(VbFalse);
      }
    } else {
      SetWriteControlsEnabled(VbFalse);
      SelectedDrive = -1;
      ToolbarDeviceInfo->setEnabled(false);
    }
  } catch (const RuntimeError&) {
    // A node whose key is no drive number changes nothing further.
  }
}

void frmMain::RefreshPartitionList() {
  try {
    // Cleared before the range check, so a call with no drive selected (-1) leaves an empty list.
    listViewPartitions->clear();
    const int32_t d = SelectedDrive;
    if (d < 0 || d >= kDriveTableSize) return;
    const DriveRecord& drive = DriveTable[d];
    for (int32_t p = 0; p < drive.PartitionCnt; ++p)
      listViewPartitions->addTopLevelItem(PartitionLine(p, drive));
    // An empty list resets the selection to 0. When there are lines but none is current,
    // SelectedPartition keeps its value.
    if (listViewPartitions->topLevelItemCount() == 0) {
      SelectedPartition = 0;
    } else if (QTreeWidgetItem* selected = listViewPartitions->currentItem()) {
      SelectedPartition = listViewPartitions->indexOfTopLevelItem(selected);
    }
  } catch (const RuntimeError&) {
    // The list keeps the lines added before the failure.
  }
}

// Also called with VbTrue after a new operating system is chosen, because the second half derives
// several frames and the settings tab from that choice.
void frmMain::SetWriteControlsEnabled(VbBoolean enable) {
  try {
    const bool on = enable == VbTrue;
    for (QWidget* control : std::initializer_list<QWidget*>{labOSType, cmbOSType, SSTab, txtSource,
                                                            cmdSource, labOperatingSystem,
                                                            fraOperatingSystem, fraOpertingsystemfiles})
      control->setEnabled(on);
    ToolbarWriteCF->setEnabled(on);
    // Leaving another page emits currentChanged, which runs SSTab_Click at once; the loop above
    // has already switched the box that would take the focus.
    SSTab->setCurrentIndex(0);
    if (on) {
      const QString os = cmbOSType->currentText();
      fraImageID->setEnabled(GetOSImageIdAllowed(os) == VbTrue);
      fraHideSystemFiles->setEnabled(GetOSHideSystemFilesAllowed(os) == VbTrue);
      fraMkeyCod->setEnabled(GetOSMkeyCodAllowed(os) == VbTrue);
      frmBinCompress->setEnabled(GetOSCompressionAllowed(os) == VbTrue);
      SSTab->setTabEnabled(kSettingsTab, GetOSExtraFilesAllowed(os) == VbTrue);
    } else {
      for (QWidget* control : std::initializer_list<QWidget*>{fraImageID, fraHideSystemFiles,
                                                              fraMkeyCod, frmBinCompress, SSTab})
        control->setEnabled(false);
    }
    // LoadTempSettings hides both image buttons when imaging is not enabled in the settings file;
    // hidden ones are left alone.
    if (ToolbarPutImage->isVisible()) {
      ToolbarPutImage->setEnabled(on);
      ToolbarGetImage->setEnabled(on);
    }
  } catch (const RuntimeError&) {
    // The controls set before the failure keep their new state.
  }
}
