// The partition dialog's sizes: the operating system's files, the smallest first partition that
// holds them with the card files, and the detect button that offers it.
#include <limits>

#include "file_length.h"
#include "file_search.h"
#include "frm_main.h"
#include "frm_preferences_partition.h"
#include "global_functions.h"
#include "globals.h"
#include "language.h"
#include "library_imports.h"
#include "megabyte_text.h"
#include "message_box.h"
#include "os_type_table.h"
#include "runtime_error.h"
#include "temporary_file.h"
#include "xprs_container_check.h"

namespace {

constexpr int64_t kGeneratedCardFileBytes = 1024;
constexpr int64_t kFirstPartitionReserve = 0x180000;

const QString kKernelImage = QStringLiteral("NK.BIN");

// Sums as the 32-bit total does: a sum beyond it is an overflow.
void AddTo(int64_t& total, int64_t bytes) {
  total += bytes;
  if (total > std::numeric_limits<int32_t>::max() || total < std::numeric_limits<int32_t>::min())
    throw OverflowError();
}

// The kernel's compressed length, from a fresh temporary file: the operator's folder is never
// written to, and a compressed kernel kept there stays as it is.
int64_t CompressedLength(const QString& kernel) {
  TemporaryFile compressed("QvNkCmp");
  LibraryImports::CompressFile(kernel, compressed.Path());
  // The library reports nothing; a container that does not cover the whole kernel measures
  // nothing that would be written.
  if (!IsWholeXprsContainer(compressed.Path(), FileLength(kernel)))
    throw RuntimeError(53, QStringLiteral("File not found"));
  return FileLength(compressed.Path());
}

// Adds the length of a card file the operator names; false after its message when it is missing.
bool AddOperatorFile(int64_t& total, const QString& path, int32_t missingMessage) {
  if (path.isEmpty() || !SearchFinds(path, false)) {
    MsgBox(Language.LoadLanguageStringX(missingMessage), vbInformation | vbOKOnly,
           Language.LoadLanguageStringX(101));
    return false;
  }
  AddTo(total, FileLength(path));
  return true;
}

}  // namespace

int32_t frmPreferencesPartition::GetSizeOfOperatingSystem() {
  try {
    frmMain& window = Forms::frmMain.Get();
    QString folder = window.txtSource->text();
    if (window.AllOSFilesExist(folder, VbFalse) != VbTrue) return 0;
    const QString name = window.cmbOSType->currentText();
    const OSTypeRecord* os = nullptr;
    for (const OSTypeRecord& row : OSTypeTable)
      if (!row.Name.isEmpty() && row.Name == name) os = &row;
    if (!os) throw RuntimeError(9, QStringLiteral("Subscript out of range"));
    const bool compress = os->CompressionAllowed == VbTrue && window.chkCompressImage->checkState() == Qt::Checked;
    int64_t total = 0;
    for (int j = 1; j <= 10; ++j) {
      const QString file = os->FileNames[j].toUpper();
      if (file.isEmpty()) continue;
      const QString path = folder + file;
      AddTo(total, file == kKernelImage && compress ? CompressedLength(path) : FileLength(path));
    }
    return static_cast<int32_t>(total);
  } catch (const RuntimeError&) {
    // Files that cannot be measured give no size at all.
    return 0;
  }
}

int32_t frmPreferencesPartition::GetMinimumSizeOfFirstPartition() {
  try {
    const int32_t os = GetSizeOfOperatingSystem();
    if (os == 0) {
      MsgBox(Language.LoadLanguageStringX(330), vbInformation | vbOKOnly, Language.LoadLanguageStringX(101));
      return 0;
    }
    frmMain& window = Forms::frmMain.Get();
    int64_t total = os;
    if (window.chkCreateImageID->checkState() == Qt::Checked) AddTo(total, kGeneratedCardFileBytes);
    if (window.optStartDat[0]->isChecked()) {
      AddTo(total, kGeneratedCardFileBytes);
    } else if (!AddOperatorFile(total, window.txtStartDat->text(), 328)) {
      return 0;
    }
    if (window.fraMkeyCod->Value() == VbTrue && !AddOperatorFile(total, window.txtMkeyCod->text(), 329)) return 0;
    if (window.fraSettingsReg->Value() == VbTrue && !AddOperatorFile(total, window.txtSettingsReg->text(), 327))
      return 0;
    AddTo(total, kFirstPartitionReserve);
    return static_cast<int32_t>(total);
  } catch (const RuntimeError&) {
    // An overflow of the total, say: no size and no message.
    return 0;
  }
}

void frmPreferencesPartition::cmdDetectSizeOfPartition_Click() {
  setCursor(Qt::WaitCursor);
  setEnabled(false);
  try {
    const int32_t minimum = GetMinimumSizeOfFirstPartition();
    if (minimum != 0) {
      const int32_t osMinimum = GetOSMinFirstPartitionMB(Forms::frmMain->cmbOSType->currentText());
      double shown = 0;
      if (!ReadRegionalNumber(FormatMB(minimum), shown)) throw TypeMismatchError();
      txtSize->setText(osMinimum != 0 && shown < osMinimum ? QString::number(osMinimum) : FormatMB(minimum));
    }
  } catch (const RuntimeError&) {
    // The box keeps its text; the dialog comes back below in any case.
  }
  setEnabled(true);
  unsetCursor();
}
