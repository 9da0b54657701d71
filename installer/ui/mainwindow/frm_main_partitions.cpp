// The partition tab's commands: adding a partition over the free space, removing the last one,
// and the partition dialog for the selected line.
#include "drive_record.h"
#include "frm_main.h"
#include "frm_preferences_partition.h"
#include "language.h"
#include "message_box.h"
#include "runtime_error.h"

namespace {

constexpr int32_t kMostAddedPartitions = 4;
constexpr int64_t kLeastFreeBytesToAdd = 524288;
constexpr int32_t kAddedPartitionType = 4;
constexpr int32_t kFatFormat = 1;
constexpr int64_t kNoFreeSpaceAnswer = -10000;

void PartitionMessage(int32_t id) {
  MsgBox(Language.LoadLanguageStringX(id), vbInformation | vbOKOnly, Language.LoadLanguageStringX(101));
}

}  // namespace

int64_t frmMain::FreeUnpartionedDiskSpace(int32_t DoNotCheckThisPartition) {
  try {
    return UnpartitionedBytes(DriveTable[SelectedDrive], DoNotCheckThisPartition);
  } catch (const RuntimeError&) {
    // No drive selected, or a partition count beyond the record's entries.
    return kNoFreeSpaceAnswer;
  }
}

void frmMain::cmdAddPartition_Click() {
  try {
    AddPartition();
  } catch (const RuntimeError&) {
    // The tab is enabled only with an accessible drive selected; should that ever fail, the
    // record stays as it is rather than the failure ending the program.
  }
}

void frmMain::cmdRemoveVolume_Click() {
  try {
    RemoveLastPartition();
  } catch (const RuntimeError&) {
    // As for adding: nothing is removed without a selected drive.
  }
}

void frmMain::AddPartition() {
  DriveRecord& drive = DriveTable[SelectedDrive];
  if (drive.PartitionCnt >= kMostAddedPartitions) {
    PartitionMessage(198);
    return;
  }
  const int64_t free = FreeUnpartionedDiskSpace(-1);
  if (free <= kLeastFreeBytesToAdd) {
    PartitionMessage(152);
    return;
  }
  drive.PartitionCnt += 1;
  const int32_t count = drive.PartitionCnt;
  PartitionRecord& partition = drive.Partitions[count - 1];
  partition.PartitionSize = free;
  partition.PartitionType = kAddedPartitionType;
  partition.HasVolume = VbTrue;
  // The data and target folders, the hidden mark and the volume size stay as the entry held them.
  VolumeRecord& volume = drive.Volumes[count - 1];
  volume.Volumename = QStringLiteral("VOLUME") + QString::number(count);
  volume.Defined = VbTrue;
  volume.Format = kFatFormat;
  RefreshPartitionList();
}

void frmMain::RemoveLastPartition() {
  DriveRecord& drive = DriveTable[SelectedDrive];
  if (drive.PartitionCnt <= 0) return;
  const int32_t last = drive.PartitionCnt - 1;
  PartitionRecord& partition = drive.Partitions[last];
  partition.PartitionSize = 0;
  partition.VolumeSize = 0;
  partition.PartitionType = 0;
  VolumeRecord& volume = drive.Volumes[last];
  volume.DataSize = 0;
  volume.FreeSize = 0;
  volume.Format = 0;
  volume.Volumename.clear();
  drive.PartitionCnt -= 1;
  RefreshPartitionList();
}

void frmMain::EditSelectedPartition() {
  try {
    if (listViewPartitions->selectedItems().isEmpty()) return;
    Forms::frmPreferencesPartition->ShowModal(this);
    RefreshPartitionList();
  } catch (const RuntimeError&) {
    // Every caller (the button, a double click, Enter in the list) lets the failure go silently.
  }
}

void frmMain::cmdProperties_Click() { EditSelectedPartition(); }
