// The main window's event handlers: inputs, toolbar and menus.
#include <QCoreApplication>
#include <QKeyEvent>

#include "browse_for_folder.h"
#include "drive_record.h"
#include "forms/frm_about.h"
#include "frm_main.h"
#include "language.h"
#include "message_box.h"
#include "open_file_dialog.h"
#include "runtime_error.h"

namespace {
constexpr int kEnterKeyCode = 13;
}

// Call it once, after the controls exist: a second call would connect each signal again and run
// its handler twice per event.
void frmMain::ConnectEvents() {
  // activated comes only from the operator's choice. Text that LoadTempSettings puts into the box
  // does not start the handler.
  connect(cmbOSType, &QComboBox::activated, this, &frmMain::cmbOSType_Click);
  cmbOSType->installEventFilter(this);
  // An editable combo box receives typed keys in its inner line edit, so the filter has to sit
  // there as well as on the box. A box that is not editable has no line edit, hence the test.
  if (cmbOSType->lineEdit()) cmbOSType->lineEdit()->installEventFilter(this);
  // clicked is not emitted when code sets the state, so restoring the saved tick at load shows no
  // message.
  connect(chkCompressImage, &QCheckBox::clicked, this, &frmMain::chkCompressImage_Click);
  optStartDatGroup_ = new QButtonGroup(this);
  optStartDatGroup_->addButton(optStartDat[0], 0);
  optStartDatGroup_->addButton(optStartDat[1], 1);
  // idClicked also answers to the operator alone, which is why LoadTempSettings calls
  // optStartDat_Click itself after setting the two buttons.
  connect(optStartDatGroup_, &QButtonGroup::idClicked, this, &frmMain::optStartDat_Click);
  connect(fraStartDat, &FramePlus::Change, this, &frmMain::fraStartDat_Change);
  connect(cmdExplorer, &QPushButton::clicked, this, &frmMain::cmdExplorer_Click);
  connect(cmdSource, &QPushButton::clicked, this, &frmMain::cmdSource_Click);
  connect(cmdMkeyCod, &QPushButton::clicked, this, &frmMain::cmdMkeyCod_Click);
  connect(cmdSelectStartDat, &QPushButton::clicked, this, &frmMain::cmdSelectStartDat_Click);
  connect(cmdSettingsReg, &QPushButton::clicked, this, &frmMain::cmdSettingsReg_Click);
  connect(listViewPartitions, &QTreeWidget::itemClicked, this, &frmMain::listViewPartitions_Click);
  connect(listViewPartitions, &QTreeWidget::itemDoubleClicked, this, &frmMain::EditSelectedPartition);
  listViewPartitions->installEventFilter(this);
  connect(cmdAddPartition, &QPushButton::clicked, this, &frmMain::cmdAddPartition_Click);
  connect(cmdRemoveVolume, &QPushButton::clicked, this, &frmMain::cmdRemoveVolume_Click);
  connect(cmdProperties, &QPushButton::clicked, this, &frmMain::cmdProperties_Click);
  // Unlike the click signals, currentChanged also fires when code changes the page, as
  // SetWriteControlsEnabled does.
  connect(SSTab, &QTabWidget::currentChanged, this, &frmMain::SSTab_Click);
  connect(TreeView, &QTreeWidget::itemClicked, this, &frmMain::TreeView_NodeClick);
  connect(ToolbarRefresh, &QAction::triggered, this, &frmMain::RefreshDrives);
  connect(ToolbarDeviceInfo, &QAction::triggered, this, &frmMain::ToolbarDeviceInfo_Click);
  connect(ToolbarWriteCF, &QAction::triggered, this, &frmMain::ToolbarWriteCF_Click);
  connect(ToolbarGetImage, &QAction::triggered, this, &frmMain::ToolbarGetImage_Click);
  connect(ToolbarPutImage, &QAction::triggered, this, &frmMain::ToolbarPutImage_Click);
  connect(MNU_FILE_EXIT, &QAction::triggered, this, &frmMain::MNU_FILE_EXIT_Click);
  connect(MNU_DRIVES_REFRESH_TARGET_DRIVES, &QAction::triggered, this,
          &frmMain::MNU_DRIVES_REFRESH_TARGET_DRIVES_Click);
  connect(MNU_OPTIONS, &QAction::triggered, this, &frmMain::MNU_OPTIONS_Click);
  connect(MNU_HELP_CONTENT, &QAction::triggered, this, &frmMain::MNU_HELP_CONTENT_Click);
  connect(MNU_EXTRAS_ABOUT, &QAction::triggered, this, &frmMain::MNU_EXTRAS_ABOUT_Click);
}

// Returning true ends a key press here; everything else must reach the base class, or the watched
// controls would lose their normal handling.
bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The operating system is chosen from the list only; Tab still moves on.
    if ((watched == cmbOSType || watched == cmbOSType->lineEdit()) && key->key() != Qt::Key_Tab &&
        key->key() != Qt::Key_Backtab)
      return true;
    // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter; both
    // open the partition dialog, like a double click.
    if (watched == listViewPartitions && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      static_assert(kEnterKeyCode == 13);
      EditSelectedPartition();
      return true;
    }
  }
  return QvMainForm::eventFilter(watched, event);
}

// Applies the limits of the newly chosen system to the frames and tabs, and brings the first page
// to the front.
void frmMain::cmbOSType_Click() { SetWriteControlsEnabled(VbTrue); }

// The click has already changed the state when this runs, so the message appears after unticking;
// the box stays unticked.
void frmMain::chkCompressImage_Click() {
  if (chkCompressImage->checkState() == Qt::Unchecked)
    MsgBox(Language.LoadLanguageStringX(333), vbInformation, Language.LoadLanguageStringX(101));
}

// The index is not needed, since the first button's state alone tells which of the two is chosen.
void frmMain::optStartDat_Click(int /*index*/) { ApplyStartDatMode(optStartDat[0]->isChecked()); }

// The two groups of inputs exclude each other: true opens the start application and touch
// calibration, false opens the path of an existing file.
void frmMain::ApplyStartDatMode(bool generated) {
  for (QWidget* control : std::initializer_list<QWidget*>{labStartApplication, txtStartApplication,
                                                          chkEnableTouchCalibration, cmdExplorer})
    control->setEnabled(generated);
  txtStartDat->setEnabled(!generated);
  cmdSelectStartDat->setEnabled(!generated);
}

// Switching the frame on applies the chosen mode to its inputs again; switching it off changes
// nothing here.
void frmMain::fraStartDat_Change(VbBoolean newState) {
  if (newState == VbTrue) optStartDat_Click(optStartDat[0]->isChecked() ? 0 : 1);
}

void frmMain::cmdExplorer_Click() { txtStartApplication->setText(QStringLiteral("\\Windows\\Explorer.exe")); }

// The box changes only when a folder was chosen and it holds the files of the selected system. A
// cancelled browser returns an empty path and ends the handler quietly.
void frmMain::cmdSource_Click() {
  try {
    QString path = BrowseForFolder(this, Language.LoadLanguageStringX(148), txtSource->text());
    if (path.isEmpty()) return;
    // AllOSFilesExist joins folder and file name without a separator, so "D:\Image" must become
    // "D:\Image\", while "D:\" stays as it is.
    if (!path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('\\');
    // With VbTrue the check itself tells the operator which file is missing, so no message is
    // needed here.
    if (AllOSFilesExist(path, VbTrue) == VbTrue) txtSource->setText(path);
  } catch (const RuntimeError&) {
    // A failing browser or file check leaves the box as it was, without a message.
  }
}

// Shared by the three file buttons. The present text goes to the dialog as its starting path, and
// an empty answer keeps it.
void frmMain::ChooseFileInto(QLineEdit* box, int32_t titleId, const QString& filter) {
  try {
    const QString chosen =
        ShowOpenFileDialog(this, box->text(), Language.LoadLanguageStringX(titleId), filter);
    if (!chosen.isEmpty()) box->setText(chosen);
  } catch (const RuntimeError&) {
    // A failing file dialog leaves the box as it was, without a message.
  }
}

void frmMain::cmdMkeyCod_Click() {
  ChooseFileInto(txtMkeyCod, 210, QStringLiteral("Mkey.cod (*.cod)|*.cod"));
}

void frmMain::cmdSelectStartDat_Click() {
  ChooseFileInto(txtStartDat, 149, QStringLiteral("Start.dat (*.dat) | *.dat"));
}

void frmMain::cmdSettingsReg_Click() {
  ChooseFileInto(txtSettingsReg, 150, QStringLiteral("Settings.reg (*.reg)|*.reg"));
}

// Keeps SelectedPartition in step with the list as a zero-based line index, the same numbering as
// the drive record's partitions.
void frmMain::listViewPartitions_Click() {
  if (listViewPartitions->topLevelItemCount() < 1) return;
  if (QTreeWidgetItem* selected = listViewPartitions->currentItem())
    SelectedPartition = listViewPartitions->indexOfTopLevelItem(selected);
}

void frmMain::SSTab_Click(int tab) {
  // The first input of each page; a page beyond the third gives null and leaves the focus where it
  // is.
  QWidget* first = tab == 0 ? static_cast<QWidget*>(cmbOSType)
                   : tab == 1 ? static_cast<QWidget*>(txtStartApplication)
                   : tab == 2 ? static_cast<QWidget*>(cmdProperties)
                              : nullptr;
  // A disabled or hidden input does not take the focus; that is not a failure.
  if (first && first->isEnabled() && first->isVisibleTo(this)) first->setFocus();
}

// SelectedDrive is -1 while no drive node is selected, and the dialog must not open then.
void frmMain::ToolbarDeviceInfo_Click() {
  if (IsCommandRunning()) return;
  if (SelectedDrive != -1) ShowDrivePropertiesDialog();
}

// Imaging commands process pending events while they update the tray icon, so a toolbar click can
// arrive in the middle of one. The guard here and in the neighbouring handlers turns it away.
void frmMain::ToolbarWriteCF_Click() {
  if (IsCommandRunning()) return;
  WriteCompactFlash();
}

// The result code is dropped because SaveCardToImage has already shown success or failure to the
// operator.
void frmMain::ToolbarGetImage_Click() {
  if (IsCommandRunning()) return;
  SaveCardToImage();
}

void frmMain::ToolbarPutImage_Click() {
  if (IsCommandRunning()) return;
  RestoreImageToCard();
}

void frmMain::MNU_FILE_EXIT_Click() { Unload(); }

void frmMain::MNU_DRIVES_REFRESH_TARGET_DRIVES_Click() { RefreshDrives(); }

// The toolbar button and the menu entry both end here, so the guard covers both.
void frmMain::RefreshDrives() {
  // The menu's shortcut still reaches the window while a scan keeps it disabled; a second scan
  // inside the first would close the status window the first one still writes to.
  if (scanning_ || IsCommandRunning()) return;
  GetAllDrives(TreeView);
}

void frmMain::MNU_OPTIONS_Click() {
  if (IsCommandRunning()) return;
  ShowOptionsDialog();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// Needs a variable because OpenOnlineHelp takes a non-const reference. There is no guard here, so
// help can be opened while a command runs.
void frmMain::MNU_HELP_CONTENT_Click() {
  int32_t topic = 0;
  OpenOnlineHelp(topic);
}

void frmMain::MNU_EXTRAS_ABOUT_Click() {
  if (IsCommandRunning()) return;
  Forms::frmAbout->ShowModal(this);
}
