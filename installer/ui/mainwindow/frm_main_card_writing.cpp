// Card writing: the presets, the creation of the disk (the card itself, or a temporary image that
// is copied onto the card at the end), the files, the free-space check, the remount of the card's
// drive letters and the success message. Each failing step ends through FinishWrite with its
// message and code.
#include <QCoreApplication>
#include <optional>

#include "disk_image_object.h"
#include "drive_record.h"
#include "file_search.h"
#include "forms/frm_copy_success.h"
#include "frm_main.h"
#include "global_functions.h"
#include "globals.h"
#include "library_imports.h"
#include "os_type_table.h"
#include "program_folder.h"
#include "qv/fileapi.h"
#include "runtime_error.h"
#include "target_disk.h"
#include "temporary_file.h"
#include "whole_number.h"

namespace {

constexpr int32_t kNoticeBeforeWrite = 181;
constexpr int32_t kNotTheChosenCard = 354;
constexpr int32_t kTipTemporaryImage = 192;
constexpr int32_t kTipDirect = 318;
constexpr int32_t kTipVolumeReady = 195;
constexpr int32_t kTipCardFilesDone = 194;
constexpr int32_t kTipFreeSpaceChecked = 193;
constexpr int32_t kBootTypeLoaderCode = 256;
constexpr int32_t kLoaderCodeFat16 = 1;
constexpr int kDriveLetterCount = 26;

// Where the disk is created: -1 a temporary image file, else the card's disk number.
constexpr int32_t kTemporaryImage = -1;

int32_t TemporaryFilesOption(int32_t selectedDrive, int32_t& tip) {
  tip = kTipTemporaryImage;
  QString value;
  if (IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QStringLiteral("TEMPFILES"), value) ==
          clsIniReader::kKeyFound &&
      !value.isEmpty() && ConvertToWholeNumber(value) == 0) {
    tip = kTipDirect;
    return selectedDrive;
  }
  return kTemporaryImage;
}

void PresetLayout(const DriveRecord& drive) {
  for (int32_t p = 0; p < drive.PartitionCnt; ++p) {
    const PartitionRecord& partition = drive.Partitions[p];
    DiskImageObject->PresetPartitionSize(p, partition.PartitionSize);
    DiskImageObject->PresetVolumePartition(p, partition.Hidden == VbTrue ? 1 : 0);
    if (partition.HasVolume == VbTrue) {
      DiskImageObject->PresetVolumeName(p, drive.Volumes[p].Volumename);
      DiskImageObject->PresetVolumeFatConf(p, VbFalse, VbTrue, VbFalse, 2, 0, 0);
    } else {
      DiskImageObject->PresetVolumeUndefinedConf(p);
    }
  }
  DiskImageObject->PresetPartitionSize(drive.PartitionCnt, 0);
  DiskImageObject->PresetVolumeName(drive.PartitionCnt, QStringLiteral("END"));
}

int32_t SetGeometry(const DriveRecord& drive) {
  if (drive.ManualGeometry == VbTrue)
    return DiskImageObject->SetDiskGeometry(drive.ManualTracksPerCylinder, drive.ManualSectorsPerTrack,
                                            drive.ManualBytesPerSector);
  return DiskImageObject->SetDiskGeometry(drive.TracksPerCylinder, drive.SectorsPerTrack,
                                          drive.BytesPerSector);
}

}  // namespace

void frmMain::ShowMainWindowAgain() {
  show();
  raise();
  activateWindow();
}

int32_t frmMain::WriteCompactFlash() {
  CommandRun run(*this);
  // The compressed kernel lives in the temporary folder only while this write runs.
  struct CompressedKernelCleanup {
    frmMain& window;
    ~CompressedKernelCleanup() { window.DiscardCompressedNkBin(); }
  } cleanup{*this};
  const auto finish = [this](int32_t message, int32_t code) { return FinishWrite(message, code); };
  try {
    // The pre-write checks refuse with their own message; nothing is hidden yet.
    if (CheckBeforeWrite() != 0) {
      QCoreApplication::processEvents();
      listViewPartitions->viewport()->repaint();
      return 0;
    }
    // The notice names the disk about to be overwritten.
    if (ShowNoticeDialog(kNoticeBeforeWrite, DescribeTargetDisk(SelectedDrive)) != VbTrue) return finish(0, 12);

    // From here on the main window stays hidden and the tray icon tells how far the write is.
    hide();
    QCoreApplication::processEvents();
    CreateTrayIcon();

    const DriveRecord& drive = DriveTable[SelectedDrive];
    // The partition list becomes the library's presets for the new disk.
    PresetLayout(drive);
    // The card's geometry: it can be set only while no disk is open, and a run that failed earlier
    // may have left one open.
    DiskImageObject->CloseDiskImage();
    if (SetGeometry(drive) != 0) return finish(202, 1);

    // The target: a temporary image copied onto the card at the end, or the card itself.
    int32_t tip = 0;
    const int32_t target = TemporaryFilesOption(SelectedDrive, tip);
    UpdateTrayIcon(tip);

    // The card is written from here on when there is no temporary image: it must still be the
    // disk that was scanned.
    if (target != kTemporaryImage && !TargetDiskMatchesRecord(SelectedDrive)) return finish(kNotTheChosenCard, 7);

    // The new disk: partition table, boot code (built into the library, or the operating system's
    // boot sector file from the program folder) and formatted volumes.
    const QString os = cmbOSType->currentText();
    switch (GetOSBootSectorSource(os)) {
      case 1:
        if (DiskImageObject->CreateDiskImage(target, VbTrue, drive.DiskSize,
                                             ConvertToWholeNumber(GetOSBootSectorName(os))) != 0)
          return finish(202, 1);
        break;
      case 0: {
        const QString bootSector = AppPath() + QLatin1Char('\\') + GetOSBootSectorName(os);
        if (!SearchFinds(bootSector, false)) return finish(247, 1);
        if (DiskImageObject->AdjustLoaderCode(kLoaderCodeFat16, bootSector, QStringLiteral("QVN"),
                                              GetOSLoaderFile(os)) != 0)
          return finish(202, 1);
        if (DiskImageObject->CreateDiskImage(target, VbTrue, drive.DiskSize, kBootTypeLoaderCode) != 0)
          return finish(202, 1);
        break;
      }
      default:
        break;
    }

    // The first volume is where the operating system's files go.
    if (DiskImageObject->SetCurrentVolumeDir(0, QStringLiteral("\\")) != 0) return finish(203, 2);
    int32_t volumeReady = kTipVolumeReady;
    UpdateTrayIcon(volumeReady);

    // The operating-system files (the kernel compressed when wanted) and the identification file.
    if (CompressNkBin() == 1) return finish(308, 15);
    if (CopyOSFilesToCard() != 0) return finish(199, 3);
    if (WriteImageIdFile() != 0) return finish(290, 14);

    // The card files, for operating systems that take them: SETTINGS.REG, MKEY.COD, START.DAT.
    if (GetOSExtraFilesAllowed(os) == VbTrue) {
      const auto copyChosenFile = [](FramePlus* frame, QLineEdit* box, const QString& name) {
        if (frame->Value() != VbTrue || box->text().isEmpty() || !SearchFinds(box->text(), false)) return 0;
        return DiskImageObject->CopyFileToVolume(0, box->text(), name, VbTrue);
      };
      if (copyChosenFile(fraSettingsReg, txtSettingsReg, QStringLiteral("SETTINGS.REG")) != 0)
        return finish(201, 4);
      if (copyChosenFile(fraMkeyCod, txtMkeyCod, QStringLiteral("MKEY.COD")) != 0) return finish(212, 8);
      if (optStartDat[0]->isChecked()) {
        std::optional<TemporaryFile> startDat;
        try {
          startDat.emplace("QvIniReader");
        } catch (const RuntimeError&) {
          return finish(200, 5);  // no file to write it into: no START.DAT for the card
        }
        // A START.DAT cut short by its writer is not copied; an operating system without a
        // generated form keeps its empty file after the writer's own message.
        QString startDatPath = startDat->Path();
        if (CreateStartDat(startDatPath) != 0 && StartDatFormKnown(os)) return finish(200, 5);
        if (DiskImageObject->CopyFileToVolume(0, startDat->Path(), QStringLiteral("\\START.DAT"), VbTrue) != 0)
          return finish(200, 5);
      } else if (!txtStartDat->text().isEmpty() && SearchFinds(txtStartDat->text(), false)) {
        if (DiskImageObject->CopyFileToVolume(0, txtStartDat->text(), QStringLiteral("\\START.DAT"), VbTrue) != 0)
          return finish(200, 5);
      }
    }

    // The operator's data folders, then at least 1 MiB must be left free on the first volume.
    int32_t cardFilesDone = kTipCardFilesDone;
    UpdateTrayIcon(cardFilesDone);
    if (CopyUserFilesToPartitions() != 0) return finish(187, 6);
    if (CheckFreeSpace() != 0) return finish(286, 13);
    int32_t freeSpaceChecked = kTipFreeSpaceChecked;
    UpdateTrayIcon(freeSpaceChecked);

    // The temporary image onto the card, and the card flushed and closed. Whatever did not reach the
    // card is a failed write, not a written card.
    if (target == kTemporaryImage) {
      if (!TargetDiskMatchesRecord(SelectedDrive)) return finish(kNotTheChosenCard, 7);
      if (DiskImageObject->CopyDiskImage(SelectedDrive) != 0) return finish(188, 7);
    }
    const int32_t flushed = DiskImageObject->FlushDiskImage();
    const int32_t closed = DiskImageObject->CloseDiskImage();
    if (flushed != 0 || closed != 0) return finish(188, 7);

    // A fresh scan, and every drive letter of the card remounted so that the system sees the new
    // volumes.
    GetAllDrives(TreeView);
    const int32_t letters = DriveTable[SelectedDrive].LogicalDrives;
    for (int n = 0; n < kDriveLetterCount; ++n) {
      if (IsBitSet(letters, static_cast<uint8_t>(n)) == VbTrue)
        LibraryImports::RefreshVolume(QString(QChar(u'A' + n)));
    }

    // Done: the success message, then the main window again.
    RemoveFromTray();
    Forms::frmCopySuccess->ShowModal(this);
    ShowMainWindowAgain();
    return 0;
  } catch (const RuntimeError&) {
    // Ended without a message; the icon and whatever the library holds open stay for the next run.
    ShowMainWindowAgain();
    return 9;
  }
}
