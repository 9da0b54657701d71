/*
 * Shows the record of the drive numbered SelectedDrive on two tabs and lets the user replace its
 * detected geometry with one entered by hand. The constructor creates the controls before the two
 * tab functions lay them out. Form_Load translates the texts, fills the preset list and copies the
 * record into the controls. The OK button takes the way back: CheckGeometryInputs tests the three
 * text boxes, StoreManualGeometry writes to the same record in DriveTable, and the click unloads
 * the form only if both return 0.
 */
#include "frm_drive_properties.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "drive_record.h"
#include "global_functions.h"
#include "globals.h"
#include "language.h"
#include "message_box.h"
#include "program_version.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

// A text that converts to a number, also one too large for 32 bits.
bool IsNumericText(const QString& text) {
  // Only the failure matters here; the converted number is dropped. A text that raises a
  // RuntimeError other than overflow is not numeric.
  try {
    ConvertToWholeNumber(text);
    return true;
  } catch (const RuntimeError& failure) {
    // Too large is still a number; the store refuses it with its own message.
    return failure.Number() == kErrOverflow;
  }
}

void ShowInformation(int32_t messageId) {
  MsgBox(Language.LoadLanguageStringX(messageId), vbInformation, kAppTitle);
}

// Rows of a static label and the value beside it.
QGridLayout* LabelledRows(std::initializer_list<std::pair<QLabel*, QWidget*>> rows) {
  // The grid starts without a parent. When the caller adds it to a page's layout, Qt moves its
  // labels and values from the dialog to that page.
  auto* grid = new QGridLayout;
  int row = 0;
  for (const auto& [label, value] : rows) {
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  grid->setHorizontalSpacing(12);
  return grid;
}

}  // namespace

frmDriveProperties::frmDriveProperties(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@220"));
  SSTab1 = AddControl(new QTabWidget(this), "SSTab1");
  // Pairs the address of each label member with its object name, so that the loop can set the
  // pointer and register the label in one step.
  const std::pair<QLabel**, const char*> values[] = {
      {&labDriveNumber, "labDriveNumber"}, {&labDiskSize, "labDiskSize"},
      {&labPartitionen, "labPartitionen"}, {&labGesperrt, "labGesperrt"},
      {&labTyp, "labTyp"}, {&labBUS, "labBUS"},
      {&labVendorID, "labVendorID"}, {&labProductID, "labProductID"},
      {&labProductRevision, "labProductRevision"}, {&labSerialNumber, "labSerialNumber"},
      {&labTracksPerCylinder, "labTracksPerCylinder"}, {&labSectorsPerTrack, "labSectorsPerTrack"},
      {&labBytesPerSector, "labBytesPerSector"}, {&labCFSize, "labCFSize"},
      {&labDescription, "labDescription"}, {&labMethod, "labMethod"}};
  for (const auto& [label, name] : values) {
    *label = AddControl(new QLabel(this), name);
    (*label)->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  chkManalGeometry = AddControl(new QCheckBox(QStringLiteral("@238"), this), "chkManalGeometry");
  fraManualGeometry = AddControl(new QGroupBox(QStringLiteral("@256"), this), "fraManualGeometry");
  fraAutomaticGeometry = AddControl(new QGroupBox(QStringLiteral("@233"), this), "fraAutomaticGeometry");
  // The inputs are children of fraManualGeometry, so the frame has to exist first, and disabling
  // it disables them as well.
  txtTracksPerCylinder = AddControl(new QLineEdit(fraManualGeometry), "txtTracksPerCylinder");
  txtSectorsPerTrack = AddControl(new QLineEdit(fraManualGeometry), "txtSectorsPerTrack");
  txtBytesPerSector = AddControl(new QLineEdit(fraManualGeometry), "txtBytesPerSector");
  cmbManualGeometrie = AddControl(new QComboBox(fraManualGeometry), "cmbManualGeometrie");
  cmbManualGeometrie->setEditable(true);
  cmbManualGeometrie->setInsertPolicy(QComboBox::NoInsert);
  cmbManualGeometrie->setMinimumContentsLength(24);
  cmdUsePresets = AddControl(new QPushButton(QStringLiteral("@239"), fraManualGeometry), "cmdUsePresets");
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdOK->setDefault(true);
  // Label[i] takes entry i and is named with i + 1: Label[13] shows "@237" and is called Label14.
  // "@234" to "@236" occur twice, at 10 to 12 for the detected values and at 14 to 16 for the
  // manual ones. The table needs an entry for each element of Label.
  const char* const staticTexts[] = {"@223", "@224", "@225", "@226", "@227", "@228",
                                     "@229", "@230", "@231", "@232", "@234", "@235",
                                     "@236", "@237", "@234", "@235", "@236", "@257"};
  for (size_t i = 0; i < Label.size(); ++i)
    Label[i] = AddControl(new QLabel(QString::fromLatin1(staticTexts[i]), this),
                          qPrintable(QStringLiteral("Label%1").arg(i + 1)));

  SSTab1->addTab(CreateDriveTab(), QStringLiteral("@221"));
  SSTab1->addTab(CreateGeometryTab(), QStringLiteral("@222"));
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SSTab1);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);
  setMinimumWidth(460);

  connect(chkManalGeometry, &QCheckBox::toggled, this, &frmDriveProperties::chkManalGeometry_Click);
  connect(cmdUsePresets, &QPushButton::clicked, this, &frmDriveProperties::cmdUsePresets_Click);
  connect(cmdOK, &QPushButton::clicked, this, &frmDriveProperties::cmdOK_Click);
}

QWidget* frmDriveProperties::CreateDriveTab() {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(LabelledRows({{Label[0], labDriveNumber},
                                  {Label[1], labDiskSize},
                                  {Label[2], labTyp},
                                  {Label[3], labBUS},
                                  {Label[4], labVendorID},
                                  {Label[5], labProductID},
                                  {Label[6], labProductRevision},
                                  {Label[7], labSerialNumber},
                                  {Label[8], labPartitionen},
                                  {Label[9], labGesperrt}}));
  layout->addStretch(1);
  return tab;
}

QWidget* frmDriveProperties::CreateGeometryTab() {
  auto* detected = new QVBoxLayout(fraAutomaticGeometry);
  detected->addLayout(LabelledRows(
      {{Label[10], labTracksPerCylinder}, {Label[11], labSectorsPerTrack}, {Label[12], labBytesPerSector}}));
  auto* card = new QHBoxLayout;
  // One line made of three labels, for example "CompactFlash 64 MB :", "64" and the text of
  // Label[13].
  card->addWidget(labDescription);
  card->addWidget(labCFSize);
  card->addWidget(Label[13]);
  card->addStretch(1);
  detected->addLayout(card);
  detected->addWidget(labMethod);

  auto* preset = new QHBoxLayout;
  preset->addWidget(cmbManualGeometrie, 1);
  preset->addWidget(cmdUsePresets);
  auto* manual = new QVBoxLayout(fraManualGeometry);
  manual->addLayout(LabelledRows({{Label[14], txtTracksPerCylinder},
                                  {Label[15], txtSectorsPerTrack},
                                  {Label[16], txtBytesPerSector}}));
  manual->addWidget(Label[17]);
  manual->addLayout(preset);

  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addWidget(fraAutomaticGeometry);
  layout->addWidget(chkManalGeometry);
  layout->addWidget(fraManualGeometry);
  layout->addStretch(1);
  return tab;
}

std::array<frmDriveProperties::GeometryInput, 3> frmDriveProperties::GeometryInputs() const {
  // Pairs each box with the message for a bad value. StoreManualGeometry assigns its numbers by
  // position in this array, so a change of order has to be made there too. The order also decides
  // which bad box is reported first.
  return {{{txtBytesPerSector, 260}, {txtTracksPerCylinder, 261}, {txtSectorsPerTrack, 262}}};
}

void frmDriveProperties::Form_Load() {
  // Translation comes first because ShowDriveData replaces some design texts, among them the
  // window title, with final values.
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  SSTab1->setCurrentIndex(0);
  FillGeometryPresets();
  ShowDriveData();
}

void frmDriveProperties::FillGeometryPresets() {
  for (const CFCardPreset& preset : CFCardPresets)
    if (!preset.Name.isEmpty()) cmbManualGeometrie->addItem(preset.Name);
  // As the combo box is editable, this puts the name into the edit field without needing a
  // matching list entry.
  cmbManualGeometrie->setCurrentText(CFCardPresets[CFCardPresets.kFirst].Name);
}

int32_t frmDriveProperties::ShowDriveData() {
  try {
    // The lookup comes before the first label is set, so a missing record leaves the controls as
    // they were.
    const DriveRecord& r = DriveTable[SelectedDrive];
    labBUS->setText(r.BusType);
    labDiskSize->setText(FormatMB(r.DiskSize) + QStringLiteral(" MBytes"));
    labDriveNumber->setText(QString::number(SelectedDrive));
    chkManalGeometry->setChecked(r.ManualGeometry == VbTrue);
    // Set here as well because toggled fires only on a change: with the box already clear and
    // ManualGeometry false, chkManalGeometry_Click does not run and the frame would stay enabled.
    fraManualGeometry->setEnabled(r.ManualGeometry == VbTrue);
    labGesperrt->setText(Language.LoadLanguageStringX(r.Accessible == VbTrue ? 242 : 241));
    labPartitionen->setText(QString::number(r.PartitionCnt));
    labProductID->setText(r.ProductID);
    labProductRevision->setText(r.ProductRevision);
    txtSectorsPerTrack->setText(QString::number(r.ManualSectorsPerTrack));
    txtBytesPerSector->setText(QString::number(r.ManualBytesPerSector));
    txtTracksPerCylinder->setText(QString::number(r.ManualTracksPerCylinder));
    labSectorsPerTrack->setText(QString::number(r.SectorsPerTrack));
    labBytesPerSector->setText(QString::number(r.BytesPerSector));
    labTracksPerCylinder->setText(QString::number(r.TracksPerCylinder));
    labCFSize->setText(QString::number(r.CFSizeMB));
    labDescription->setText(r.Description.isEmpty() ? Language.LoadLanguageStringX(315)
                                                    : r.Description + QStringLiteral(" :"));
    labSerialNumber->setText(r.SerialNumber);
    switch (r.MediaType) {
      case kMediaTypeNone: labTyp->setText(Language.LoadLanguageStringX(112)); break;
      case kMediaTypeRemovable: labTyp->setText(Language.LoadLanguageStringX(110)); break;
      case kMediaTypeFixed: labTyp->setText(Language.LoadLanguageStringX(111)); break;
      default: break;
    }
    // Reads labTyp, so it has to follow the switch. A media type without a case leaves labTyp
    // alone, and the title ends with whatever it holds.
    setWindowTitle(Language.LoadLanguageStringX(220) + labTyp->text());
    labVendorID->setText(r.VendorID);
    labMethod->setText(Language.LoadLanguageStringX(r.AutoDetectGeometryMethod == 1   ? 275
                                                    : r.AutoDetectGeometryMethod == 2 ? 276
                                                                                      : 337));
    return 0;
  } catch (const RuntimeError&) {
    // No record for the selected number: the rest keeps its design texts.
    return 1;
  }
}

// Keeps exactly one of the two frames enabled. The record's ManualGeometry is not touched until
// StoreManualGeometry runs.
void frmDriveProperties::chkManalGeometry_Click() {
  const bool manual = chkManalGeometry->isChecked();
  fraManualGeometry->setEnabled(manual);
  fraAutomaticGeometry->setEnabled(!manual);
}

// Copies the first preset whose name equals the text exactly, including case. A typed name that
// matches none leaves the three boxes unchanged.
void frmDriveProperties::cmdUsePresets_Click() {
  const QString chosen = cmbManualGeometrie->currentText();
  for (const CFCardPreset& preset : CFCardPresets) {
    if (preset.Name != chosen) continue;
    txtBytesPerSector->setText(QString::number(preset.BytesPerSector));
    txtSectorsPerTrack->setText(QString::number(preset.SectorsPerTrack));
    txtTracksPerCylinder->setText(QString::number(preset.TracksPerCylinder));
    return;
  }
}

// Stops at the first text that is not a number, so one message appears at a time. The boxes are
// tested whether or not chkManalGeometry is ticked. A number too large for 32 bits passes here.
int32_t frmDriveProperties::CheckGeometryInputs() {
  for (const GeometryInput& input : GeometryInputs()) {
    if (!IsNumericText(input.box->text())) {
      ShowInformation(input.messageId);
      return 1;
    }
  }
  return 0;
}

int32_t frmDriveProperties::StoreManualGeometry() {
  try {
    DriveRecord& r = DriveTable[SelectedDrive];
    if (chkManalGeometry->checkState() != Qt::Checked) {
      // The manual numbers stay in the record, so the next ShowDriveData still displays them.
      r.ManualGeometry = VbFalse;
      return 0;
    }
    // Every value is converted before any is stored: one that does not fit 32 bits leaves the
    // record as it was, rather than half a geometry marked as manual.
    std::array<int32_t, 3> numbers{};
    const std::array<GeometryInput, 3> inputs = GeometryInputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
      // The inner try keeps a failed conversion apart from a missing record: this one shows the
      // message of the box concerned, the outer one returns 1 silently.
      try {
        numbers[i] = ConvertToWholeNumber(inputs[i].box->text());
      } catch (const RuntimeError&) {
        ShowInformation(inputs[i].messageId);
        return 1;
      }
    }
    r.ManualGeometry = VbTrue;
    // With 512 bytes, 8 tracks and 32 sectors entered, numbers is {512, 8, 32}.
    r.ManualBytesPerSector = numbers[0];
    r.ManualTracksPerCylinder = numbers[1];
    r.ManualSectorsPerTrack = numbers[2];
    return 0;
  } catch (const RuntimeError&) {
    // No record for the selected number: there is nothing to store into.
    return 1;
  }
}

// A result of 1 from either function keeps the dialog open. Closing in another way, such as
// Escape, goes to QvForm::done and stores nothing.
void frmDriveProperties::cmdOK_Click() {
  if (CheckGeometryInputs() != 0) return;
  if (StoreManualGeometry() != 0) return;
  Unload();
}
