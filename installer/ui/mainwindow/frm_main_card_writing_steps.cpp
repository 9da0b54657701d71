// The steps of card writing that have routines of their own: the compressed kernel, the
// operating-system files, the data folders, the free-space check and the finish of a failed write.
#include "ansi_text.h"
#include "disk_image_object.h"
#include "drive_record.h"
#include "file_length.h"
#include "frm_main.h"
#include "globals.h"
#include "language.h"
#include "library_imports.h"
#include "message_box.h"
#include "partition_entry_rules.h"
#include "qv/fileapi.h"
#include "runtime_error.h"
#include "temporary_file.h"
#include "xprs_container_check.h"

namespace {

constexpr int64_t kMinimumFreeBytes = 1048576;
constexpr DWORD kCardFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM;
constexpr DWORD kHiddenCardFileAttributes = kCardFileAttributes | FILE_ATTRIBUTE_HIDDEN;

const QString kKernelImage = QStringLiteral("NK.BIN");

QByteArray Ansi(const QString& path) { return TextToAnsi(path); }

void SetAttributesOrFail(const QString& path, DWORD attributes) {
  if (!SetFileAttributesA(Ansi(path).constData(), attributes))
    throw RuntimeError(53, QStringLiteral("File not found"));
}

// The operator's file gets the card's attributes for its copy and its own back afterwards,
// however the copy ends.
class CardAttributesDuringCopy {
 public:
  CardAttributesDuringCopy(const QString& path, DWORD cardAttributes)
      : path_(path), own_(GetFileAttributesA(Ansi(path).constData())) {
    if (own_ == INVALID_FILE_ATTRIBUTES) throw RuntimeError(53, QStringLiteral("File not found"));
    SetAttributesOrFail(path, cardAttributes);
  }
  ~CardAttributesDuringCopy() { SetFileAttributesA(Ansi(path_).constData(), own_); }
  CardAttributesDuringCopy(const CardAttributesDuringCopy&) = delete;
  CardAttributesDuringCopy& operator=(const CardAttributesDuringCopy&) = delete;

 private:
  QString path_;
  DWORD own_;
};

// -1 when the kernel has no length: no compressed container then counts as whole.
int64_t HostFileSize(const QString& path) {
  try {
    return FileLength(path);
  } catch (const RuntimeError&) {
    return -1;
  }
}

}  // namespace

void frmMain::DiscardCompressedNkBin() { compressedNkBin_.reset(); }

int32_t frmMain::CheckFreeSpace() {
  try {
    int32_t format = 0;
    QString name;
    int64_t dataSize = 0;
    int64_t freeSize = 0;
    if (DiskImageObject->GetVolumeInfo(0, format, name, dataSize, freeSize) != 0) return 2;
    return freeSize < kMinimumFreeBytes ? 1 : 0;
  } catch (const RuntimeError&) {
    return 2;  // counted as volume information that could not be read
  }
}

int32_t frmMain::CompressNkBin() {
  try {
    const QString source = txtSource->text() + kKernelImage;
    if (IsCompressionWanted() != VbTrue) return 2;
    // Compressed into the temporary folder: the operator's folder stays as it is.
    DiscardCompressedNkBin();
    compressedNkBin_ = std::make_unique<TemporaryFile>("QvNkCmp");
    LibraryImports::CompressFile(source, compressedNkBin_->Path());
    // The library reports nothing: a container that does not cover the whole kernel counts as
    // no compressed kernel at all, so its copy fails rather than writing a card that cannot boot.
    if (!IsWholeXprsContainer(compressedNkBin_->Path(), HostFileSize(source))) DiscardCompressedNkBin();
    return 0;
  } catch (const RuntimeError&) {
    return 1;  // the write ends with the compression's message
  }
}

int32_t frmMain::CopyOSFilesToCard() {
  try {
    const QString folder = txtSource->text();
    if (folder.isEmpty()) return 0;
    const bool hide = !fraHideSystemFiles->testAttribute(Qt::WA_ForceDisabled) &&
                      chkHideSystemFilesOnCF->checkState() == Qt::Checked;
    const DWORD attributes = hide ? kHiddenCardFileAttributes : kCardFileAttributes;
    const QString os = cmbOSType->currentText();
    for (int i = 1; i <= 10; ++i) {
      const OSTypeRecord& row = OSTypeTable[i];
      if (row.Name != os) continue;
      for (int j = 1; j <= row.FileCount; ++j) {
        const QString file = row.FileNames[j];
        if (file.toUpper() == kKernelImage && IsCompressionWanted() == VbTrue) {
          if (!compressedNkBin_) return 1;
          SetAttributesOrFail(compressedNkBin_->Path(), attributes);
          if (DiskImageObject->CopyFileToVolume(0, compressedNkBin_->Path(), kKernelImage, VbTrue) != 0) return 1;
          DiscardCompressedNkBin();
        } else {
          CardAttributesDuringCopy during(folder + file, attributes);
          if (DiskImageObject->CopyFileToVolume(0, folder + file, file, VbTrue) != 0) return 1;
        }
      }
    }
    return 0;
  } catch (const RuntimeError&) {
    return 2;  // the write ends with the operating-system files' message
  }
}

int32_t frmMain::CopyUserFilesToPartitions() {
  int32_t result = 0;
  const DriveRecord& drive = DriveTable[SelectedDrive];
  for (int32_t p = 0; p < drive.PartitionCnt; ++p) {
    const PartitionRecord& partition = drive.Partitions[p];
    if (partition.DataDir.isEmpty()) continue;
    if (!FitsIntoFileList(partition.DataDir) || !FitsIntoFileList(partition.TargetDir)) {
      result = 1;
      continue;
    }
    const QString list = QString::number(p) + QLatin1Char(':') + partition.TargetDir + QStringLiteral("*/") +
                         partition.DataDir + QLatin1Char('*');
    if (DiskImageObject->CopyFilesToDiskImage(list, VbTrue, VbFalse) != 0) result = 1;
  }
  return result;
}

int32_t frmMain::FinishWrite(int32_t& messageId, int32_t& resultCode) {
  try {
    if (messageId != 0)
      MsgBox(Language.LoadLanguageStringX(messageId), vbCritical | vbOKOnly, Language.LoadLanguageStringX(101));
    RemoveFromTray();
    const int32_t result = resultCode;
    ShowMainWindowAgain();
    GetAllDrives(TreeView);
    return result;
  } catch (const RuntimeError&) {
    return -1;  // the caller's result says the finish itself failed
  }
}
