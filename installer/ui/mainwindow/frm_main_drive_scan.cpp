// The drive scan: every candidate disk is opened write-protected, read into its DriveRecord and
// closed again before the next one, and the drive tree is rebuilt from the records.
#include <QCoreApplication>

#include "card_recognition.h"
#include "disk_image_object.h"
#include "drive_caption.h"
#include "drive_record.h"
#include "drive_scan_steps.h"
#include "forms/frm_refresh_target_drives.h"
#include "frm_main.h"
#include "global_functions.h"
#include "language.h"
#include "runtime_error.h"
#include "tree_nodes.h"

namespace {

const QString kRootKey = QStringLiteral("DESKTOP");
// One megabyte left free at the end of the disk when an oversized last partition is cut back.
constexpr int64_t kLastPartitionMargin = 1048576;

// Keeps the windows painted between slow disk calls. Operator events are handled here too, so code
// after a call must not rely on a window still being open.
void LetMessagesThrough() { QCoreApplication::processEvents(); }

// Compares the whole type byte: 0x16 counts as hidden, its plain counterpart 0x06 does not.
VbBoolean IsPartitionHidden(int32_t type) { return ToVbBoolean(type == 0x14 || type == 0x16); }

// Reads partition p of the open disk and its volume into the disk's record.
void ReadPartition(DriveRecord& drive, int32_t p) {
  // Both records are filled locally and stored together at the end, so messages handled between
  // the disk calls never meet a half-read partition. A volume that cannot be read does not stop
  // the scan; it only leaves HasVolume false.
  PartitionRecord partition;
  VolumeRecord volume;
  DiskImageObject->GetPartitionInfo(p, partition.PartitionType, partition.PartitionSize,
                                    partition.VolumeSize);
  LetMessagesThrough();
  partition.Hidden = IsPartitionHidden(partition.PartitionType);
  const int32_t result = DiskImageObject->GetVolumeInfo(p, volume.Format, volume.Volumename,
                                                        volume.DataSize, volume.FreeSize);
  LetMessagesThrough();
  partition.HasVolume = ToVbBoolean(result == 0);
  drive.Partitions[p] = partition;
  drive.Volumes[p] = volume;
}

}  // namespace

// Needs the root node in the tree and the disk's record already in DriveTable, since the media
// type, access state and caption come from there. A fixed drive that the option hides, or an
// unlisted media type, gets no node, though its record stays in the table. A drive that is not
// accessible shows the same picture whether selected or not.
void frmMain::AddDriveNode(QTreeWidget* tree, int32_t diskNum, int32_t showFixed) {
  const DriveRecord& drive = DriveTable[diskNum];
  const bool accessible = drive.Accessible == VbTrue;
  QString image;
  QString selected;
  switch (drive.MediaType) {
    case kMediaTypeNone:
      image = selected = QStringLiteral("Unknown");
      break;
    case kMediaTypeRemovable:
      image = accessible ? QStringLiteral("Removeable") : QStringLiteral("RemoveableNotAccessible");
      selected = accessible ? QStringLiteral("RemoveableSelected") : image;
      break;
    case kMediaTypeFixed:
      if (IsFixedDriveShown(showFixed, diskNum) != VbTrue) return;
      image = accessible ? QStringLiteral("Fixed") : QStringLiteral("FixedNotAccessible");
      selected = accessible ? QStringLiteral("FixedSelected") : image;
      break;
    default:
      return;
  }
  AddNode(tree, kRootKey, QStringLiteral("DRIVE:") + QString::number(diskNum),
          MakeDriveCaption(diskNum), *ilsTreeView, image, selected);
}

// Returns 0 after a full scan and 1 when a runtime error ended it; rows and nodes finished before
// the error stay as they are. Messages are handled throughout, so input is switched off first and
// both ways out must switch it on again, restore the cursor and unload the status window.
int32_t frmMain::GetAllDrives(QTreeWidget* tree) {
  frmRefreshTargetDrives* status = nullptr;
  try {
    int32_t showFixed = 0;
    int32_t probeAll = 0;
    ReadScanOptions(showFixed, probeAll);

    status = &Forms::frmRefreshTargetDrives.Get();
    status->ShowModeless(this);
    status->setCursor(Qt::WaitCursor);
    setCursor(Qt::WaitCursor);
    SetInputEnabled(false);

    tree->clear();
    AddNode(tree, QString(), kRootKey, Language.LoadLanguageStringX(109), *ilsTreeView,
            QStringLiteral("Desktop"), QStringLiteral("Desktop"));

    DiskImageObject->SetImageService(VbFalse);
    DiskImageObject->CloseDiskImage();
    int32_t mask = 0;
    // Without a disk list the mask counts as empty: no disk is scanned unless every number is to
    // be probed.
    if (DiskImageObject->GetDiskNumList(mask, 0) != 0) mask = 0;

    for (int32_t i = 0; i < kScannedDiskCount; ++i) {
      LetMessagesThrough();
      if (probeAll != 1 && IsBitSet(mask, static_cast<uint8_t>(i)) != VbTrue) continue;
      // Looked up afresh: the operator may have closed the status window meanwhile, which
      // destroys it; the form then loads again, unseen, as forms do when used after an unload.
      QLabel* label = Forms::frmRefreshTargetDrives->labStatus;
      label->setText(Language.LoadLanguageStringX(128) + QString::number(i) + QLatin1Char('.'));
      label->repaint();

      // The access state goes straight into the table row, before the new record exists. On a
      // result of 1 the disk is passed over, and the rest of its row keeps the values of the
      // previous scan.
      const int32_t opened = OpenScanDisk(i, DriveTable[i].Accessible);
      LetMessagesThrough();
      if (opened == 1) continue;

      DriveRecord record;
      DiskImageObject->GetDiskInfo(record.DiskNum, record.MediaType, record.LogicalDrives,
                                   record.DiskSize, record.TracksPerCylinder,
                                   record.SectorsPerTrack, record.BytesPerSector,
                                   record.PartitionCnt);
      LetMessagesThrough();
      ReadDeviceInfo(record.BusType, record.VendorID, record.ProductID, record.ProductRevision,
                     record.SerialNumber);
      LetMessagesThrough();
      // The loop index is the row's number, whatever the disk query put there. The access state
      // must be carried over from the old row, because the assignment below replaces the row
      // whole.
      record.DiskNum = i;
      record.Accessible = DriveTable[i].Accessible;
      record.ManualGeometry = VbFalse;
      // Runs once the disk and device details are in the record and before it is stored, so the
      // table receives the outcome of the match.
      MatchCFCardPreset(record);
      DriveTable[i] = record;

      DriveRecord& drive = DriveTable[i];
      // Partitions are read into the table row itself, while the disk is still open; it is closed
      // right after, before the next disk's turn.
      for (int32_t p = 0; p < drive.PartitionCnt; ++p) ReadPartition(drive, p);
      DiskImageObject->CloseDiskImage();
      LetMessagesThrough();

      AddDriveNode(tree, i, showFixed);
      if (drive.PartitionCnt > 0) {
        PartitionRecord& last = drive.Partitions[drive.PartitionCnt - 1];
        // A last partition larger than its disk is cut to fit. With a disk of 64000000 bytes and a
        // partition of 64500000, the size becomes 64000000 - 1048576 = 62951424. A partition
        // exactly as large as the disk is left alone.
        if (last.PartitionSize > drive.DiskSize) last.PartitionSize = drive.DiskSize - kLastPartitionMargin;
      }
    }

    if (QTreeWidgetItem* root = TreeView->topLevelItem(0)) {
      root->setExpanded(true);
      TreeView->setCurrentItem(root);
    }
    unsetCursor();
    // The root, not a drive, is the current node after a scan, so the write controls stay off.
    SetWriteControlsEnabled(VbFalse);
    SetInputEnabled(true);
    Forms::frmRefreshTargetDrives.Unload();
    return 0;
  } catch (const RuntimeError&) {
    // The disk that was being read is closed at once rather than at the next scan.
    if (DiskImageObject.Exists()) {
      // A second error thrown while closing would otherwise leave this handler and skip the steps
      // that give the window back to the operator.
      try {
        DiskImageObject->CloseDiskImage();
      } catch (const RuntimeError&) {
        // Closing is only tidying up; the scan's own failure is what the caller gets.
      }
    }
    SetInputEnabled(true);
    Forms::frmRefreshTargetDrives.Unload();
    unsetCursor();
    return 1;
  }
}
