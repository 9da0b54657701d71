/*
 * Builds the two-tab options dialog, fills it from the settings file and writes it back on OK. The
 * constructor creates the controls with "@number" captions; Form_Load then translates these, loads
 * the options and the manufacturer list, and clears OptionsChanged. User actions on the options
 * that the drive scan reads set that flag. OK saves first, closes only if every write succeeded,
 * and then starts a new scan if the flag was set. Reading and writing both go through IniReader
 * with SettingsPath, and the key names must agree between LoadOptions and SaveOptions.
 */
#include "frm_options.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <utility>

#include "globals.h"
#include "language.h"
#include "mainwindow/frm_main.h"
#include "message_box.h"
#include "pictures.h"
#include "program_version.h"
#include "runtime_error.h"
#include "whole_number.h"

namespace {

const QString kOptions = QStringLiteral("OPTIONS");

// Raised when a stored value names no control state (a button number or slider position).
RuntimeError InvalidPropertyValue() {
  return RuntimeError(380, QStringLiteral("Invalid property value"));
}

// True only if the key exists, which lets callers tell a missing key from one with an empty value
// and fall back to their default.
bool ReadOption(const QString& section, const QString& key, QString& value) {
  return IniReader.ReadKey(SettingsPath, section, key, value) == clsIniReader::kKeyFound;
}

// Returns 0 on success and a failure code otherwise; SaveOptions passes the code on.
int32_t WriteOption(const char* key, const QString& value) {
  return IniReader.WriteKey(SettingsPath, kOptions, QString::fromLatin1(key), value);
}

// A picture beside an explaining text, at the top of each tab.
QHBoxLayout* PictureAndText(PictureBox* picture, QLabel* text) {
  text->setWordWrap(true);
  // The row has no parent yet; the addLayout call of the tab that receives it takes ownership.
  auto* row = new QHBoxLayout;
  row->addWidget(picture, 0, Qt::AlignTop);
  row->addWidget(text, 1);
  row->setSpacing(14);
  return row;
}

}  // namespace

frmOptions::frmOptions(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@137"));
  SSTab = AddControl(new QTabWidget(this), "SSTab");
  chkIgnoreHiddenPartitions =
      AddControl(new QCheckBox(QStringLiteral("@324"), this), "chkIgnoreHiddenPartitions");
  chkAllowEmptyFileSystems =
      AddControl(new QCheckBox(QStringLiteral("@323"), this), "chkAllowEmptyFileSystems");
  chkTargetDirComesFromSourceDir =
      AddControl(new QCheckBox(QStringLiteral("@320"), this), "chkTargetDirComesFromSourceDir");
  chkUseTemporaryFiles = AddControl(new QCheckBox(QStringLiteral("@317"), this), "chkUseTemporaryFiles");
  chkUseDatabase = AddControl(new QCheckBox(QStringLiteral("@277"), this), "chkUseDatabase");
  chkDoNotShowSystemTrayDialog =
      AddControl(new QCheckBox(QStringLiteral("@186"), this), "chkDoNotShowSystemTrayDialog");
  // Radio buttons exclude each other among siblings of one parent. Giving each group its own frame
  // as parent keeps the two choices independent; with a common parent all five buttons would form
  // a single group.
  fraMounted = AddControl(new FramePlus(QStringLiteral("@282"), false, this), "fraMounted");
  optSearchDrives[0] = AddControl(new QRadioButton(QStringLiteral("@283"), fraMounted), "optSearchDrives");
  optSearchDrives[1] = AddControl(new QRadioButton(QStringLiteral("@284"), fraMounted), "optSearchDrives");
  FramePlus1 = AddControl(new FramePlus(QStringLiteral("@252"), false, this), "FramePlus1");
  optShowFixedDrives[0] =
      AddControl(new QRadioButton(QStringLiteral("@253"), FramePlus1), "optShowFixedDrives");
  optShowFixedDrives[1] =
      AddControl(new QRadioButton(QStringLiteral("@254"), FramePlus1), "optShowFixedDrives");
  optShowFixedDrives[2] =
      AddControl(new QRadioButton(QStringLiteral("@255"), FramePlus1), "optShowFixedDrives");
  cmbPreSelectedCFManufacterer = AddControl(new QComboBox(this), "cmbPreSelectedCFManufacterer");
  fraImaging = AddControl(new FramePlus(QStringLiteral("@314"), false, this), "fraImaging");
  sliCompressFactor = AddControl(new QSlider(Qt::Horizontal, fraImaging), "sliCompressFactor");
  labCompressFactor = AddControl(new QLabel(QStringLiteral("@309"), fraImaging), "labCompressFactor");
  labCompressFactorOff = AddControl(new QLabel(QStringLiteral("@310"), fraImaging), "labCompressFactorOff");
  labCompressFactorLow = AddControl(new QLabel(QStringLiteral("@311"), fraImaging), "labCompressFactorLow");
  labCompressFactorMedium =
      AddControl(new QLabel(QStringLiteral("@312"), fraImaging), "labCompressFactorMedium");
  labCompressFactorHigh = AddControl(new QLabel(QStringLiteral("@313"), fraImaging), "labCompressFactorHigh");
  Label1 = AddControl(new QLabel(QStringLiteral("@139"), this), "Label1");
  Label2 = AddControl(new QLabel(QStringLiteral("@185"), this), "Label2");
  Label3 = AddControl(new QLabel(QStringLiteral("@316"), this), "Label3");
  imgGeneral = AddControl(new PictureBox(this), "imgGeneral");
  imgGeneral->SetPicture(ProgramPicture());
  imgDrives = AddControl(new PictureBox(this), "imgDrives");
  imgDrives->SetPicture(DrivePicture());
  Frame1 = AddControl(new QGroupBox(this), "Frame1");
  Frame2 = AddControl(new QGroupBox(this), "Frame2");
  cmdOK = AddControl(new ButtonPlus(QStringLiteral("@125"), this), "cmdOK");
  cmdCancel = AddControl(new ButtonPlus(QStringLiteral("@126"), this), "cmdCancel");
  cmdOK->setDefault(true);

  // As designed: the first button of each group is set, the imaging frame hidden.
  optSearchDrives[0]->setChecked(true);
  optShowFixedDrives[0]->setChecked(true);
  fraImaging->setVisible(false);
  // The four positions 0 to 3 match the four labels below the slider. LoadOptions checks the
  // stored factor against this range, so it must be set before the form loads.
  sliCompressFactor->setRange(0, 3);
  sliCompressFactor->setPageStep(1);
  sliCompressFactor->setTickPosition(QSlider::TicksBelow);
  sliCompressFactor->setTickInterval(1);
  // Typed keys must not pick a manufacturer: only the list chooses one.
  cmbPreSelectedCFManufacterer->installEventFilter(this);
  cmbPreSelectedCFManufacterer->setMinimumContentsLength(24);

  // The tab builders only arrange controls that already exist, so they have to run after
  // everything above has been created.
  SSTab->addTab(CreateGeneralTab(), QStringLiteral("@123"));
  SSTab->addTab(CreateDrivesTab(), QStringLiteral("@138"));
  // The button box just places the buttons in the platform's order. Its accepted and rejected
  // signals are not connected here; the clicked signals below do the work.
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
  buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SSTab);
  layout->addWidget(buttons);
  layout->setContentsMargins(16, 16, 16, 12);
  setMinimumWidth(520);

  connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);
  // Only the options that the drive scan reads ask for a new scan.
  connect(chkUseDatabase, &QCheckBox::clicked, this, &frmOptions::MarkOptionsChanged);
  for (QRadioButton* button : optSearchDrives)
    connect(button, &QRadioButton::clicked, this, &frmOptions::MarkOptionsChanged);
  for (QRadioButton* button : optShowFixedDrives)
    connect(button, &QRadioButton::clicked, this, &frmOptions::MarkOptionsChanged);
  connect(cmbPreSelectedCFManufacterer, &QComboBox::activated, this, &frmOptions::MarkOptionsChanged);
}

QWidget* frmOptions::CreateGeneralTab() {
  // Installing the layout on Frame1 makes the check boxes added to it children of that frame.
  // chkUseDatabase is left out because it belongs to the card recognition frame on the other tab.
  auto* boxes = new QVBoxLayout(Frame1);
  for (QCheckBox* box : {chkIgnoreHiddenPartitions, chkAllowEmptyFileSystems,
                         chkTargetDirComesFromSourceDir, chkUseTemporaryFiles,
                         chkDoNotShowSystemTrayDialog})
    boxes->addWidget(box);
  auto* slider = new QGridLayout(fraImaging);
  // The caption and the slider span all four columns, so that the labels Off, Low, Medium and High
  // spread out below the slider's positions 0, 1, 2 and 3.
  slider->addWidget(labCompressFactor, 0, 0, 1, 4);
  slider->addWidget(sliCompressFactor, 1, 0, 1, 4);
  slider->addWidget(labCompressFactorOff, 2, 0, Qt::AlignLeft);
  slider->addWidget(labCompressFactorLow, 2, 1, Qt::AlignCenter);
  slider->addWidget(labCompressFactorMedium, 2, 2, Qt::AlignCenter);
  slider->addWidget(labCompressFactorHigh, 2, 3, Qt::AlignRight);
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(PictureAndText(imgGeneral, Label1));
  layout->addWidget(Frame1);
  // While the frame is hidden it takes no room in the layout, so LoadOptions can show or hide it
  // without rearranging the tab.
  layout->addWidget(fraImaging);
  layout->addStretch(1);
  return tab;
}

QWidget* frmOptions::CreateDrivesTab() {
  // Created without a parent; adding it to the layout of Frame2 below moves the label and the list
  // into that frame.
  auto* manufacturer = new QHBoxLayout;
  manufacturer->addWidget(Label3);
  manufacturer->addWidget(cmbPreSelectedCFManufacterer, 1);
  auto* recognition = new QVBoxLayout(Frame2);
  recognition->addWidget(chkUseDatabase);
  recognition->addLayout(manufacturer);
  auto* search = new QVBoxLayout(fraMounted);
  // The buttons stay children of the frame they were created in, which preserves the grouping.
  for (QRadioButton* button : optSearchDrives) search->addWidget(button);
  auto* fixed = new QVBoxLayout(FramePlus1);
  for (QRadioButton* button : optShowFixedDrives) fixed->addWidget(button);
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->addLayout(PictureAndText(imgDrives, Label2));
  layout->addWidget(Frame2);
  layout->addWidget(fraMounted);
  layout->addWidget(FramePlus1);
  layout->addStretch(1);
  return tab;
}

void frmOptions::Form_Load() {
  // Runs before the manufacturers are loaded, so only the designed captions are translated and not
  // names from the settings file.
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  LoadOptions();
  LoadManufacturers();
  SSTab->setCurrentIndex(0);
  // Setting the option buttons while loading marked the options as changed.
  OptionsChanged = VbFalse;
}

void frmOptions::LoadCheckBox(QCheckBox* box, const QString& section, const QString& key,
                              int defaultValue) {
  // The default counts only when the key is missing. A stored value ticks the box only if it is 1:
  // both "0" and "2" untick it, whatever the default.
  QString value;
  if (ReadOption(section, key, value))
    box->setCheckState(ConvertToWholeNumber(value) == 1 ? Qt::Checked : Qt::Unchecked);
  else
    box->setCheckState(defaultValue == 1 ? Qt::Checked : Qt::Unchecked);
}

int32_t frmOptions::SaveCheckBox(QCheckBox* box, const QString& section, const QString& key) {
  return IniReader.WriteKey(SettingsPath, section, key,
                            box->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"));
}

void frmOptions::LoadOptions() {
  // The options are read in a fixed order and the first invalid value ends the pass. A
  // SHOWFIXEDDRIVES of 3, for example, leaves the check boxes as loaded but the imaging frame
  // hidden and the slider at 0.
  try {
    const std::pair<QCheckBox*, const char*> boxes[] = {
        {chkIgnoreHiddenPartitions, "IGNOREHIDDENPARTITIONS"},
        {chkAllowEmptyFileSystems, "ALLOWEMPTYFILESYSTEMS"},
        {chkTargetDirComesFromSourceDir, "TARGETDIRCREATEDBYDATADIR"},
        {chkUseTemporaryFiles, "TEMPFILES"},
        {chkDoNotShowSystemTrayDialog, "SYSTEMTRAYINFO"},
    };
    for (const auto& [box, key] : boxes) LoadCheckBox(box, kOptions, QString::fromLatin1(key), 0);
    // The only check box that is ticked when its key is missing.
    LoadCheckBox(chkUseDatabase, kOptions, QStringLiteral("USEDATABASE"), 1);

    QString value;
    if (ReadOption(kOptions, QStringLiteral("SEARCHNOTMOUNTEDDRIVES"), value))
      optSearchDrives[ConvertToWholeNumber(value) == 1 ? 1 : 0]->setChecked(true);
    if (ReadOption(kOptions, QStringLiteral("SHOWFIXEDDRIVES"), value)) {
      const int32_t button = ConvertToWholeNumber(value);
      // Valid values are 0 to 2. The test has to come before the cast to size_t, which would turn
      // -1 into a huge index.
      if (button < 0 || button >= static_cast<int32_t>(optShowFixedDrives.size()))
        throw InvalidPropertyValue();
      optShowFixedDrives[static_cast<size_t>(button)]->setChecked(true);
    }
    // The value is converted only if the key was found. Unlike the check boxes, any number except
    // 0 turns this option on.
    const bool imaging = ReadOption(kOptions, QStringLiteral("ENABLEIMAGING"), value);
    fraImaging->setVisible(imaging && ConvertToWholeNumber(value) != 0);
    int32_t factor = 0;
    if (ReadOption(kOptions, QStringLiteral("COMPRESSFACTOR"), value)) factor = ConvertToWholeNumber(value);
    // QSlider would silently limit a value to its range, so 7 would appear as 3. Checking first
    // rejects it and leaves the slider at 0, which is also the factor for a missing key.
    if (factor < sliCompressFactor->minimum() || factor > sliCompressFactor->maximum())
      throw InvalidPropertyValue();
    sliCompressFactor->setValue(factor);
  } catch (const RuntimeError&) {
    // What was loaded stays; the rest keeps its design state.
  }
}

void frmOptions::LoadManufacturers() {
  QComboBox* list = cmbPreSelectedCFManufacterer;
  // Cleared when the table overflows, so the search for the saved maker is skipped below.
  bool complete = true;
  QString value;
  try {
    // Reads COMPANY1, COMPANY2 and so on up to the first missing number; entries behind a gap are
    // not seen. Entry n goes to slot n of the table and to item n - 1 of the list, an offset that
    // the selection below relies on.
    for (int n = 1;; ++n) {
      if (!ReadOption(QStringLiteral("CFMANUFACTURER"), QStringLiteral("COMPANY") + QString::number(n), value))
        break;
      CFManufacturerEntry& entry = Manufacturers[n];  // a 101st manufacturer raises here
      entry.DisplayName = clsIniReader::ParseCommaSeparatedValues(1, value);
      entry.Id = clsIniReader::ParseCommaSeparatedValues(2, value);
      list->addItem(entry.DisplayName);
    }
  } catch (const RuntimeError&) {
    // The table is full: the list keeps its 100 makers and nothing is selected.
    complete = false;
  }
  // Adding the first item selected it; only the saved id selects one.
  list->setCurrentIndex(-1);
  if (!complete) return;
  // A missing key reads as the empty id.
  value.clear();
  ReadOption(kOptions, QStringLiteral("CFMANUFACTURER"), value);
  const QString saved = value.toUpper();
  try {
    // Compares ids without regard to case and does not stop at a match, so the last of several
    // equal ids wins. A match in slot 2 selects item 1. With three makers that all have ids and an
    // empty saved id, slot 0 sets the index to -1, then slot 4 gives item 3, which the list does
    // not have, and the search ends with nothing selected.
    for (int slot = 0; slot < kManufacturerSlots; ++slot) {
      if (saved != Manufacturers[slot].Id.toUpper()) continue;
      // An empty saved id also matches the empty slots behind the list, which name no entry.
      if (slot - 1 >= list->count()) throw InvalidPropertyValue();
      list->setCurrentIndex(slot - 1);
    }
  } catch (const RuntimeError&) {
    // The selection made so far stays.
  }
}

int32_t frmOptions::SaveOptions() {
  const std::pair<QCheckBox*, const char*> boxes[] = {
      {chkIgnoreHiddenPartitions, "IGNOREHIDDENPARTITIONS"},
      {chkAllowEmptyFileSystems, "ALLOWEMPTYFILESYSTEMS"},
      {chkTargetDirComesFromSourceDir, "TARGETDIRCREATEDBYDATADIR"},
      {chkUseTemporaryFiles, "TEMPFILES"},
      {chkUseDatabase, "USEDATABASE"},
      {chkDoNotShowSystemTrayDialog, "SYSTEMTRAYINFO"},
  };
  // The first failing write returns its code at once. Keys written before it stay in the file, and
  // since the dialog remains open, another OK writes all of them again.
  for (const auto& [box, key] : boxes)
    if (const int32_t failure = SaveCheckBox(box, kOptions, QString::fromLatin1(key))) return failure;
  if (const int32_t failure = WriteOption("SEARCHNOTMOUNTEDDRIVES", optSearchDrives[0]->isChecked()
                                                                         ? QStringLiteral("0")
                                                                         : QStringLiteral("1")))
    return failure;
  // The stored number is the index of the checked button, the same 0 to 2 that LoadOptions
  // accepts. At most one button of the group is checked, so the loop can stop there.
  for (size_t button = 0; button < optShowFixedDrives.size(); ++button) {
    if (!optShowFixedDrives[button]->isChecked()) continue;
    if (const int32_t failure = WriteOption("SHOWFIXEDDRIVES", QString::number(button))) return failure;
    break;
  }
  if (const int32_t failure = WriteOption("COMPRESSFACTOR", QString::number(sliCompressFactor->value())))
    return failure;
  // Every slot of that name stores its id, so the last one is what stays: store only that one
  // (an empty choice matches the empty slots and stores an empty id).
  const QString chosen = cmbPreSelectedCFManufacterer->currentText();
  const CFManufacturerEntry* last = nullptr;
  for (const CFManufacturerEntry& entry : Manufacturers)
    if (entry.DisplayName == chosen) last = &entry;
  if (last) return WriteOption("CFMANUFACTURER", last->Id);
  return 0;
}

void frmOptions::cmdOK_Click() {
  if (SaveOptions() != 0) {
    // The operator must know that the options were not kept; the dialog stays for another try.
    MsgBox(Language.LoadLanguageStringX(240) + QLatin1Char(' ') + SettingsPath, vbExclamation, kAppTitle);
    // OptionsChanged is not reset here, so a later successful OK still starts the scan.
    return;
  }
  // Copied before Unload so that nothing behind that call depends on the state of the closed form.
  // The scan follows the save because it reads the options just written.
  const bool rescan = OptionsChanged == VbTrue;
  Unload();
  if (rescan && Forms::frmMain.IsLoaded()) Forms::frmMain->GetAllDrives(Forms::frmMain->TreeView);
}

// Drops the edits along with the form; a flag that was already set has no effect, since only OK
// looks at it.
void frmOptions::cmdCancel_Click() { Unload(); }

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  // Returning true from an event filter keeps the event from the combo box, returning false passes
  // it on. Only the combo box is watched; the opened list is a widget of its own and handles its
  // keys itself.
  if (watched == cmbPreSelectedCFManufacterer && event->type() == QEvent::KeyPress) {
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    // Moving on, OK and Cancel stay with the dialog, and the keys that open the list still open
    // it; every other key is swallowed.
    const bool opensList = key == Qt::Key_F4 || key == Qt::Key_Space ||
                           ((key == Qt::Key_Up || key == Qt::Key_Down) &&
                            press->modifiers().testFlag(Qt::AltModifier));
    if (opensList || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
        key == Qt::Key_Return || key == Qt::Key_Enter)
      return false;
    // A swallowed key leaves the selection as it is but still counts as touching the option, so OK
    // scans the drives again afterwards.
    OptionsChanged = VbTrue;
    return true;
  }
  return QvForm::eventFilter(watched, event);
}
