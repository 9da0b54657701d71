/*
 * Builds the partition dialog and moves one partition entry between DriveTable and the boxes.
 * Loading copies the entry at SelectedDrive and SelectedPartition into the boxes; OK first
 * validates the boxes and stores them only when nothing was refused, so a refused input leaves the
 * record as it was. Both globals are read again at each step instead of being kept, so they must
 * stay on the same entry while the dialog is open. Sizes pass through the boxes as megabyte text
 * in the regional number format, and the checks compare the numbers shown, not the exact byte
 * counts.
 */
#include "frm_preferences_partition.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "ansi_text.h"
#include "browse_for_folder.h"
#include "drive_record.h"
#include "frm_main.h"
#include "global_functions.h"
#include "globals.h"
#include "language.h"
#include "megabyte_text.h"
#include "message_box.h"
#include "os_type_table.h"
#include "partition_refusal.h"
#include "pictures.h"
#include "program_version.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

// Longest name the box takes, in characters; a name within it can still be refused by the name
// check in ValidatePartitionInput.
constexpr int kVolumeNameLimit = 31;
// 512 KiB (512 * 1024). The lower bound for a typed size, compared in shown megabytes.
constexpr int64_t kSmallestPartitionBytes = 524288;
// Written to the entry on each store, whatever type the record held before.
constexpr int32_t kEditedPartitionType = 4;

void InformationMessage(const QString& text) {
  MsgBox(text, vbInformation | vbOKOnly, Language.LoadLanguageStringX(101));
}

// The number that FormatMB shows for the byte count.
double ShownMB(int64_t bytes) {
  // Parsing the text that FormatMB made gives a bound the same rounding as the figure the user
  // sees, so typing the shown maximum is not refused over bytes that the text leaves out.
  double value = 0;
  // Without the throw a bound that cannot be read would be compared as if it were a real size.
  if (!ReadRegionalNumber(FormatMB(bytes), value)) throw TypeMismatchError();
  return value;
}

// The tool tip is a language key such as @161, left for TranslateAllTexts in Form_Load.
QLineEdit* TextBox(QWidget* parent, const QString& text, const char* toolTip) {
  auto* box = new QLineEdit(text, parent);
  box->setToolTip(QString::fromLatin1(toolTip));
  return box;
}

// Changes a copy of the label's own font, so family and size stay. Returns the label so that the
// call can wrap a new expression.
QLabel* Heading(QLabel* label) {
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

// Creates the controls, then the layouts, then the connections, as each stage uses pointers set by
// the one before. The texts beginning with @ are language keys that stay until Form_Load
// translates them.
frmPreferencesPartition::frmPreferencesPartition(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@122"));
  SSTab1 = AddControl(new QTabWidget(this), "SSTab1");
  // Made without a parent, since addTab takes the page over; the controls created on it are
  // deleted with it.
  auto* page = new QWidget;
  SSTab1->addTab(page, QStringLiteral("@123"));
  Label1 = AddControl(new QLabel(QStringLiteral("@124"), page), "Label1");
  labPartitionNumber = AddControl(new QLabel(page), "labPartitionNumber");
  Frame1 = AddControl(new QGroupBox(page), "Frame1");
  Label2 = AddControl(Heading(new QLabel(QStringLiteral("@153"), Frame1)), "Label2");
  labVolumeName = AddControl(new QLabel(QStringLiteral("@154"), Frame1), "labVolumeName");
  txtVolumename = AddControl(TextBox(Frame1, QStringLiteral("New Volume"), "@161"), "txtVolumename");
  // QLineEdit also cuts a text set by the program to this length, not just a typed one.
  txtVolumename->setMaxLength(kVolumeNameLimit);
  FramePlus1 = AddControl(new FramePlus(QStringLiteral("@332"), false, page), "FramePlus1");
  labSize = AddControl(new QLabel(QStringLiteral("@155"), FramePlus1), "labSize");
  txtSize = AddControl(TextBox(FramePlus1, QStringLiteral("100"), "@162"), "txtSize");
  cmdCalculateFreeSpace = AddControl(new QPushButton(QStringLiteral("@331"), FramePlus1), "cmdCalculateFreeSpace");
  cmdDetectSizeOfPartition =
      AddControl(new QPushButton(QStringLiteral("@326"), FramePlus1), "cmdDetectSizeOfPartition");
  chkHidePartitions = AddControl(new QCheckBox(QStringLiteral("@244"), FramePlus1), "chkHidePartitions");
  Label3 = AddControl(Heading(new QLabel(QStringLiteral("@156"), page)), "Label3");
  txtApplicationData = AddControl(TextBox(page, QString(), "@163"), "txtApplicationData");
  txtApplicationData->setReadOnly(true);
  // Gives the read-only box the colour of a button, so that it does not look like one that takes
  // typing.
  QPalette locked = txtApplicationData->palette();
  locked.setColor(QPalette::Base, locked.color(QPalette::Button));
  txtApplicationData->setPalette(locked);
  txtApplicationData->setMinimumWidth(260);
  cmdSelectApplicationDataPath =
      AddControl(new ButtonPlus(QStringLiteral("..."), page), "cmdSelectApplicationDataPath");
  cmdSelectApplicationDataPath->setFixedWidth(36);
  labTargetDirectory = AddControl(new QLabel(QStringLiteral("@157"), page), "labTargetDirectory");
  txtTargetdirectory = AddControl(TextBox(page, QString(), "@165"), "txtTargetdirectory");
  imgIcon = AddControl(new PictureBox(this), "imgIcon");
  imgIcon->SetPicture(DrivePicture());
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdCancel = AddControl(new ButtonPlus(QStringLiteral("@126"), this), "cmdCancel");
  cmdOK->setDefault(true);

  // The layouts number, data and top start without a parent; the addLayout calls below hand them
  // to the outer layouts, which then own them.
  auto* number = new QHBoxLayout;
  number->addWidget(Label1);
  number->addWidget(labPartitionNumber, 1);
  auto* volume = new QGridLayout(Frame1);
  volume->addWidget(Label2, 0, 0, 1, 2);
  volume->addWidget(labVolumeName, 1, 0);
  volume->addWidget(txtVolumename, 1, 1);
  auto* size = new QGridLayout(FramePlus1);
  size->addWidget(labSize, 0, 0);
  size->addWidget(txtSize, 0, 1);
  size->addWidget(cmdCalculateFreeSpace, 0, 2);
  size->addWidget(cmdDetectSizeOfPartition, 0, 3);
  size->addWidget(chkHidePartitions, 1, 0, 1, 4);
  size->setColumnStretch(1, 1);
  auto* data = new QHBoxLayout;
  data->addWidget(txtApplicationData, 1);
  data->addWidget(cmdSelectApplicationDataPath);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addLayout(number);
  pageLayout->addWidget(Frame1);
  pageLayout->addWidget(FramePlus1);
  pageLayout->addWidget(Label3);
  pageLayout->addLayout(data);
  pageLayout->addWidget(labTargetDirectory);
  pageLayout->addWidget(txtTargetdirectory);
  pageLayout->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(imgIcon, 0, Qt::AlignTop);
  top->addWidget(SSTab1, 1);
  top->setSpacing(12);
  auto* buttons = new QDialogButtonBox(this);
  // The button box takes both buttons over and places them by their roles. The click connections
  // below do the work, not the box's own signals.
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);

  // Lets eventFilter see the key presses of this box before the box does.
  txtApplicationData->installEventFilter(this);
  connect(cmdOK, &QPushButton::clicked, this, &frmPreferencesPartition::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmPreferencesPartition::cmdCancel_Click);
  connect(cmdSelectApplicationDataPath, &QPushButton::clicked, this,
          &frmPreferencesPartition::cmdSelectApplicationDataPath_Click);
  connect(cmdCalculateFreeSpace, &QPushButton::clicked, this,
          &frmPreferencesPartition::cmdCalculateFreeSpace_Click);
  connect(cmdDetectSizeOfPartition, &QPushButton::clicked, this,
          &frmPreferencesPartition::cmdDetectSizeOfPartition_Click);
}

// Translates before loading, so that a value from the record, such as a volume name beginning with
// @, is not yet in a box when the @ texts are replaced.
void frmPreferencesPartition::Form_Load() {
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  LoadPartitionEntry();
}

// Fills the boxes from the records at the zero-based SelectedPartition; the number shown is one
// higher, so index 0 reads as partition 1.
void frmPreferencesPartition::LoadPartitionEntry() {
  try {
    const int32_t p = SelectedPartition;
    labPartitionNumber->setText(QString::number(p + 1));
    const DriveRecord& drive = DriveTable[SelectedDrive];
    const PartitionRecord& partition = drive.Partitions[p];
    txtVolumename->setText(drive.Volumes[p].Volumename);
    txtSize->setText(FormatMB(partition.PartitionSize));
    txtApplicationData->setText(partition.DataDir);
    txtTargetdirectory->setText(partition.TargetDir);
    // Compared with VbTrue, not tested for non-zero: no other value ticks the box.
    chkHidePartitions->setChecked(partition.Hidden == VbTrue);
    // Size detection adds up the operating system's files for the first partition, so the button
    // is enabled for index 0 alone, and then only if the selected system type allows it.
    const QString os = Forms::frmMain->cmbOSType->currentText();
    cmdDetectSizeOfPartition->setEnabled(p == 0 && GetOSSizeDetectionAllowed(os) == VbTrue);
  } catch (const RuntimeError&) {
    // The load stops where it failed; the boxes not reached keep their design texts.
  }
}

// The checks run from the name over the size to the folders and stop at the first refusal, so the
// user gets one message at a time. Neither the boxes nor the record are changed, so a caller can
// stop on 1 with nothing to undo.
int32_t frmPreferencesPartition::ValidatePartitionInput() {
  try {
    if (txtVolumename->text().isEmpty()) {
      InformationMessage(Language.LoadLanguageStringX(218));
      return 1;
    }
    // The name as it is stored: the library refuses some that the box takes.
    if (const int32_t fault = VolumeNameFaultText(FindVolumeNameFault(AnsiUpperCase(txtVolumename->text())));
        fault != 0) {
      InformationMessage(PartitionRefusalText(SelectedPartition, fault));
      return 1;
    }
    double size = 0;
    // A text that is no number gets a message of its own before size is compared with any bound.
    if (!ReadRegionalNumber(txtSize->text(), size)) {
      InformationMessage(Language.LoadLanguageStringX(160));
      return 1;
    }
    // The bounds themselves are accepted: a size is refused when it is strictly below this minimum
    // or strictly above the disk size or the free space.
    if (size < ShownMB(kSmallestPartitionBytes)) {
      InformationMessage(Language.LoadLanguageStringX(158) + QLatin1Char(' ') +
                         FormatMB(kSmallestPartitionBytes) + QStringLiteral(" MByte"));
      return 1;
    }
    const int64_t diskSize = DriveTable[SelectedDrive].DiskSize;
    // Tested before the free space, so that a size beyond the whole disk gets the message that
    // names the disk's size.
    if (ShownMB(diskSize) < size) {
      InformationMessage(Language.LoadLanguageStringX(159) + QLatin1Char(' ') + FormatMB(diskSize) +
                         QStringLiteral(" MByte"));
      return 1;
    }
    if (ShownMB(Forms::frmMain->FreeUnpartionedDiskSpace(SelectedPartition)) < size) {
      InformationMessage(Language.LoadLanguageStringX(347));
      return 1;
    }
    // Both folders share one message, which does not tell which of them was refused.
    if (!FitsIntoFileList(txtApplicationData->text()) || !FitsIntoFileList(txtTargetdirectory->text())) {
      InformationMessage(PartitionRefusalText(SelectedPartition, kFolderBreaksFileListText));
      return 1;
    }
    // The folder as it is stored: the library makes it on the card only after the card is laid out.
    if (const QString target = CompleteTargetFolder(txtTargetdirectory->text(), txtApplicationData->text());
        !TargetFolderFitsOnTheCard(target)) {
      InformationMessage(PartitionRefusalText(SelectedPartition, kTargetFolderNameText, QLatin1Char(' ') + target));
      return 1;
    }
    return 0;
  } catch (const RuntimeError&) {
    // Invalid without a message: the entry is not written.
    return 1;
  }
}

// The leading :: picks the free function; without it the method would call itself without end.
int64_t frmPreferencesPartition::MBTextToBytes(const QString& text) { return ::MBTextToBytes(text); }

// Closes the dialog only after a complete store. A refused input or a failed store leaves it open
// for another try.
void frmPreferencesPartition::cmdOK_Click() {
  if (ValidatePartitionInput() != 0) return;
  try {
    StoreEntry();
  } catch (const RuntimeError& failure) {
    MsgBox(failure.Description(), vbOKOnly, kAppTitle);
    return;
  }
  Unload();
}

// Call it only after ValidatePartitionInput returned 0, as nothing is checked again here.
void frmPreferencesPartition::StoreEntry() {
  // Completes the folder in the box first, so that the box and the record get the same text that
  // validation tested for the card.
  txtTargetdirectory->setText(CompleteTargetFolder(txtTargetdirectory->text(), txtApplicationData->text()));
  DriveRecord& drive = DriveTable[SelectedDrive];
  PartitionRecord& partition = drive.Partitions[SelectedPartition];
  partition.Hidden = ToVbBoolean(chkHidePartitions->isChecked());
  partition.HasVolume = VbTrue;
  // Converted from the shown text, so the stored size is only as fine as that text.
  partition.PartitionSize = MBTextToBytes(txtSize->text());
  partition.PartitionType = kEditedPartitionType;
  partition.DataDir = txtApplicationData->text();
  partition.TargetDir = txtTargetdirectory->text();
  // Volumes runs parallel to Partitions: the same index holds the volume of the same partition.
  VolumeRecord& volume = drive.Volumes[SelectedPartition];
  // The same upper-case form that the name check was given, so what is stored is what passed.
  volume.Volumename = AnsiUpperCase(txtVolumename->text());
  volume.Defined = VbTrue;
}

// The dialog writes to the record only in StoreEntry, so closing is all that a cancel needs.
void frmPreferencesPartition::cmdCancel_Click() { Unload(); }

void frmPreferencesPartition::cmdSelectApplicationDataPath_Click() {
  try {
    QString path = BrowseForFolder(this, Language.LoadLanguageStringX(196), txtApplicationData->text());
    // An empty path means that no folder was chosen; both boxes keep their texts.
    if (path.isEmpty()) return;
    if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
    txtApplicationData->setText(path);
    QString value;
    // A missing key counts as switched on: the target becomes the bare root only when the key is
    // found and its value converts to 0.
    const bool found = IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"),
                                         QStringLiteral("TARGETDIRCREATEDBYDATADIR"),
                                         value) == clsIniReader::kKeyFound;
    if (found && ConvertToWholeNumber(value) == 0)
      txtTargetdirectory->setText(QStringLiteral("\\"));
    else
      txtTargetdirectory->setText(path.mid(2));
  } catch (const RuntimeError&) {
    // A setting that is no number leaves the target as it was.
  }
}

// Handled keys are passed on to QvForm as well, so the filter adds to the usual handling and does
// not replace it.
bool frmPreferencesPartition::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtApplicationData && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // The box is read-only: these two keys are the only way to clear a data folder.
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
      txtApplicationData->clear();
      // Cleared along with the data folder, so that a target derived from the former folder does
      // not stay behind.
      txtTargetdirectory->clear();
    }
  }
  return QvForm::eventFilter(watched, event);
}

// Only fills the box; the figure still goes through ValidatePartitionInput on OK like a typed one.
void frmPreferencesPartition::cmdCalculateFreeSpace_Click() {
  try {
    txtSize->setText(FormatMB(UnpartitionedBytes(DriveTable[SelectedDrive], SelectedPartition)));
  } catch (const RuntimeError&) {
    // The box keeps its text.
  }
}
