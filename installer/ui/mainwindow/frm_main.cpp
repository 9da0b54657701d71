/*
 * Builds the main window in its constructor: image lists first, then menus and toolbar, then the
 * drive tree beside a three-page tab control, and finally the event connections. The named
 * controls pass through AddControl and are kept in members, through which the window's other
 * methods reach them. The image lists have to be filled before the toolbar is made, because its
 * buttons take their pictures from them. Later, SetInputEnabled switches menus, toolbar and
 * central area off and on, using scanning_ and toolbarOn_ to bring the toolbar back in its former
 * state.
 */
#include "frm_main.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>
#include <limits>

#include "main_window_pictures.h"

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch one pixel is 1440 / 96 = 15 twips.
constexpr int kTwipsPerPixel = 15;

// Both image lists are asked for the same picture name, so each must hold it. The key goes into
// the object name and the action's data, which identifies a button independently of its caption.
QAction* AddToolbarButton(QToolBar* bar, const ImageList& pictures, const ImageList& disabled,
                          const char* key, const char* picture, const char* caption,
                          const char* toolTip) {
  QIcon icon(pictures.Picture(QString::fromLatin1(picture)));
  // Without a pixmap of its own for the disabled state, QIcon would derive a greyed one from the
  // normal picture.
  icon.addPixmap(disabled.Picture(QString::fromLatin1(picture)), QIcon::Disabled);
  QAction* button = bar->addAction(icon, QString::fromLatin1(caption));
  button->setObjectName(QString::fromLatin1(key));
  button->setData(QString::fromLatin1(key));
  button->setToolTip(QString::fromLatin1(toolTip));
  return button;
}

// Returns its argument, as the two box helpers below do, so that the call can wrap a new control
// inside AddControl.
ButtonPlus* BrowseButton(ButtonPlus* button) {
  button->setFixedWidth(36);
  return button;
}

// A box whose text is saved: it keeps whatever the settings hold or the operator types, however
// long (a line edit cuts at 32767 characters by default).
QLineEdit* SavedTextBox(QLineEdit* box) {
  // The limit has to go up before text arrives: QLineEdit cuts text as it is set, and raising the
  // limit later does not bring the lost end back.
  box->setMaxLength(std::numeric_limits<int>::max());
  return box;
}

QLineEdit* PathBox(QLineEdit* box) {
  box->setMinimumWidth(220);
  return SavedTextBox(box);
}

}  // namespace

// The controls have Qt parents that lead up to this window and are deleted with it, so the members
// are plain pointers and must not be deleted separately.
frmMain::frmMain(QWidget* owner) : QvMainForm(owner) {
  setWindowTitle(QStringLiteral("@101"));
  // Qt::Window keeps this a top-level window even when it has an owner. The maximize hint is not
  // in the list, so the title bar offers only minimize and close.
  setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

  ilsTrayicon = AddControl(new ImageList(this), "ilsTrayicon");
  ilsTrayicon->Add(TrayPicture());
  ilsTreeView = AddControl(new ImageList(this), "ilsTreeView");
  FillTreeImages(*ilsTreeView);
  ilsToolbar = AddControl(new ImageList(this), "ilsToolbar");
  FillToolbarImages(*ilsToolbar, false);
  // The second list is filled by the same function with the flag set to true; the toolbar looks up
  // each picture name in both.
  ilsToolbar_Disabled = AddControl(new ImageList(this), "ilsToolbar_Disabled");
  FillToolbarImages(*ilsToolbar_Disabled, true);

  CreateMenus(menuBar());
  CreateToolbar();

  // This widget becomes the central widget, so disabling it in SetInputEnabled reaches the tree
  // and all three tabs at once.
  auto* content = new QWidget(this);
  TreeView = AddControl(new QTreeWidget(content), "TreeView");
  TreeView->setHeaderHidden(true);
  // Long drive captions scroll rather than being cut.
  TreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // A tree widget starts with one column, which is also its last. A stretched last section takes
  // its width from the view instead of its contents, and the scrolling described above would not
  // happen.
  TreeView->header()->setStretchLastSection(false);
  TreeView->setIconSize(QSize(20, 20));
  TreeView->setMinimumWidth(300);

  SSTab = AddControl(new QTabWidget(content), "SSTab");
  // The order of these calls fixes the tab indexes: 0 operating system, 1 card files, 2
  // partitions. The pages are created without a parent, and addTab gives them one.
  SSTab->addTab(CreateOperatingSystemTab(), QStringLiteral("@113"));
  SSTab->addTab(CreateCardFilesTab(), QStringLiteral("@204"));
  SSTab->addTab(CreatePartitionsTab(), QStringLiteral("@114"));

  StatusBarX = AddControl(new QStatusBar(this), "StatusBarX");
  StatusBarX->setSizeGripEnabled(false);
  setStatusBar(StatusBarX);

  auto* splitter = new QSplitter(Qt::Horizontal, content);
  splitter->addWidget(TreeView);
  splitter->addWidget(SSTab);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  // The splitter treats these as proportions when they do not add up to its real width: 370 + 450
  // = 820, while the window's 823 pixels less 12 of margin leave 811, handle included.
  splitter->setSizes({370, 450});
  splitter->setChildrenCollapsible(false);
  auto* contentLayout = new QVBoxLayout(content);
  contentLayout->addWidget(splitter);
  contentLayout->setContentsMargins(6, 0, 6, 0);
  setCentralWidget(content);
  // The size is given in twips: 12345 / 15 = 823 pixels wide and 9465 / 15 = 631 high, both
  // without remainder.
  resize(12345 / kTwipsPerPixel, 9465 / kTwipsPerPixel);

  // Comes last, when the menus, the toolbar and the controls of all tabs exist and their members
  // are set.
  ConnectEvents();
}

void frmMain::CreateMenus(QMenuBar* bar) {
  MNU_FILE = AddControl(bar->addMenu(QStringLiteral("@103")), "MNU_FILE");
  MNU_FILE_EXIT = AddControl(MNU_FILE->addAction(QStringLiteral("@104")), "MNU_FILE_EXIT");
  MNU_FILE_EXIT->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  MNU_DRIVES = AddControl(bar->addMenu(QStringLiteral("@105")), "MNU_DRIVES");
  MNU_DRIVES_REFRESH_TARGET_DRIVES = AddControl(MNU_DRIVES->addAction(QStringLiteral("@106")),
                                                "MNU_DRIVES_REFRESH_TARGET_DRIVES");
  MNU_DRIVES_REFRESH_TARGET_DRIVES->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  MNU_EXTRAS = AddControl(bar->addMenu(QStringLiteral("@107")), "MNU_EXTRAS");
  MNU_OPTIONS = AddControl(MNU_EXTRAS->addAction(QStringLiteral("@108")), "MNU_OPTIONS");
  MNU_HELP = AddControl(bar->addMenu(QStringLiteral("?")), "MNU_HELP");
  MNU_HELP_CONTENT = AddControl(MNU_HELP->addAction(QStringLiteral("@272")), "MNU_HELP_CONTENT");
  // addSeparator also returns an action, which is why this member is a QAction although it has no
  // command.
  MNU_DUMMY = AddControl(MNU_HELP->addSeparator(), "MNU_DUMMY");
  // In spite of its name this action belongs to the help menu, not to MNU_EXTRAS.
  MNU_EXTRAS_ABOUT = AddControl(MNU_HELP->addAction(QStringLiteral("@146")), "MNU_EXTRAS_ABOUT");
  // The shortcuts work while the menus are closed.
  addAction(MNU_FILE_EXIT);
  addAction(MNU_DRIVES_REFRESH_TARGET_DRIVES);
}

// Reads ilsToolbar and ilsToolbar_Disabled through references, so the constructor must have
// created and filled both before this call.
void frmMain::CreateToolbar() {
  Toolbar = AddControl(new QToolBar(this), "Toolbar");
  Toolbar->setIconSize(QSize(32, 32));
  Toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  Toolbar->setMovable(false);
  Toolbar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, Toolbar);
  const ImageList& on = *ilsToolbar;
  const ImageList& off = *ilsToolbar_Disabled;
  ToolbarRefresh = AddToolbarButton(Toolbar, on, off, "Refresh", "Refresh", "@334", "@246");
  // Key and picture name are separate arguments: here the key is DEVICEINFO and the picture is
  // Properties. Changing one does not change the other.
  ToolbarDeviceInfo = AddToolbarButton(Toolbar, on, off, "DEVICEINFO", "Properties", "@335", "@298");
  ToolbarWriteCF = AddToolbarButton(Toolbar, on, off, "WriteCF", "WriteCF", "@336", "@190");
  ToolbarGetImage = AddToolbarButton(Toolbar, on, off, "GETIMAGE", "GetImage", "@292", "@296");
  ToolbarPutImage = AddToolbarButton(Toolbar, on, off, "PUTIMAGE", "PutImage", "@293", "@297");
}

// Returns a page without a parent, which the caller must put into the tab control. Controls are
// children of their frame, so disabling a frame disables what it holds.
QWidget* frmMain::CreateOperatingSystemTab() {
  auto* page = new QWidget;
  fraOperatingSystem = AddControl(new FramePlus(QStringLiteral("@321"), false, page), "fraOperatingSystem");
  labOSType = AddControl(new QLabel(QStringLiteral("@216"), fraOperatingSystem), "labOSType");
  // The box's current text, chosen or typed, is the operating system name that card writing uses.
  // START.DAT generation compares it with whole names, so a typed variant gets no generated form.
  cmbOSType = AddControl(new QComboBox(fraOperatingSystem), "cmbOSType");
  cmbOSType->setEditable(true);
  cmbOSType->setEditText(QStringLiteral("Combo1"));
  cmbOSType->setInsertPolicy(QComboBox::NoInsert);
  // lineEdit() is null until the combo box is editable, so setEditable(true) must run before this
  // call.
  SavedTextBox(cmbOSType->lineEdit());
  auto* osLayout = new QHBoxLayout(fraOperatingSystem);
  osLayout->addWidget(labOSType);
  osLayout->addWidget(cmbOSType, 1);

  fraOpertingsystemfiles =
      AddControl(new FramePlus(QStringLiteral("@322"), false, page), "fraOpertingsystemfiles");
  labOperatingSystem = AddControl(new QLabel(QStringLiteral("@131"), fraOpertingsystemfiles),
                                  "labOperatingSystem");
  labOperatingSystem->setWordWrap(true);
  txtSource = AddControl(PathBox(new QLineEdit(fraOpertingsystemfiles)), "txtSource");
  cmdSource = AddControl(BrowseButton(new ButtonPlus(QStringLiteral("..."), fraOpertingsystemfiles)), "cmdSource");
  auto* filesLayout = new QGridLayout(fraOpertingsystemfiles);
  filesLayout->addWidget(labOperatingSystem, 0, 0, 1, 2);
  filesLayout->addWidget(txtSource, 1, 0);
  filesLayout->addWidget(cmdSource, 1, 1);

  // IMAGEID.TXT is written only if the check box is checked, this frame is not itself disabled and
  // the text is not empty; otherwise the write goes on without it.
  fraImageID = AddControl(new FramePlus(QStringLiteral("@287"), false, page), "fraImageID");
  chkCreateImageID = AddControl(new QCheckBox(QStringLiteral("@289"), fraImageID), "chkCreateImageID");
  Label5 = AddControl(new QLabel(QStringLiteral("@288"), fraImageID), "Label5");
  txtImageID = AddControl(SavedTextBox(new QLineEdit(fraImageID)), "txtImageID");
  auto* idLayout = new QGridLayout(fraImageID);
  idLayout->addWidget(chkCreateImageID, 0, 0, 1, 2);
  idLayout->addWidget(Label5, 1, 0);
  idLayout->addWidget(txtImageID, 1, 1);

  fraHideSystemFiles =
      AddControl(new FramePlus(QStringLiteral("@269"), false, page), "fraHideSystemFiles");
  chkHideSystemFilesOnCF =
      AddControl(new QCheckBox(QStringLiteral("@215"), fraHideSystemFiles), "chkHideSystemFilesOnCF");
  Label4 = AddControl(new QLabel(QStringLiteral("@270"), fraHideSystemFiles), "Label4");
  Label4->setWordWrap(true);
  auto* hideLayout = new QVBoxLayout(fraHideSystemFiles);
  hideLayout->addWidget(chkHideSystemFilesOnCF);
  hideLayout->addWidget(Label4);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(fraOperatingSystem);
  layout->addWidget(fraOpertingsystemfiles);
  layout->addWidget(fraImageID);
  layout->addWidget(fraHideSystemFiles);
  // The stretch takes the spare height, so the frames stay together at the top.
  layout->addStretch(1);
  return page;
}

QWidget* frmMain::CreateCardFilesTab() {
  auto* page = new QWidget;
  frmBinCompress = AddControl(new FramePlus(QStringLiteral("@266"), false, page), "frmBinCompress");
  chkCompressImage = AddControl(new QCheckBox(QStringLiteral("@268"), frmBinCompress), "chkCompressImage");
  Label3 = AddControl(new QLabel(QStringLiteral("@267"), frmBinCompress), "Label3");
  Label3->setWordWrap(true);
  auto* compressLayout = new QVBoxLayout(frmBinCompress);
  compressLayout->addWidget(chkCompressImage);
  compressLayout->addWidget(Label3);

  fraStartDat = AddControl(new FramePlus(QStringLiteral("@133"), true, page), "fraStartDat");
  // Element 0 has START.DAT generated from the controls below it; otherwise the write copies the
  // file named in txtStartDat. Both buttons carry the same name, so the Index property, equal to
  // the array position, tells them apart.
  optStartDat[0] = AddControl(new QRadioButton(QStringLiteral("@205"), fraStartDat), "optStartDat");
  optStartDat[1] = AddControl(new QRadioButton(QStringLiteral("@206"), fraStartDat), "optStartDat");
  optStartDat[0]->setProperty("Index", 0);
  optStartDat[1]->setProperty("Index", 1);
  labStartApplication =
      AddControl(new QLabel(QStringLiteral("@207"), fraStartDat), "labStartApplication");
  txtStartApplication = AddControl(SavedTextBox(new QLineEdit(fraStartDat)), "txtStartApplication");
  // The doubled backslashes are C++ escapes; the box shows \Windows\Explorer.exe. This text goes
  // into the generated START.DAT as it stands.
  txtStartApplication->setText(QStringLiteral("\\Windows\\Explorer.exe"));
  cmdExplorer = AddControl(new ButtonPlus(QStringLiteral("Explorer"), fraStartDat), "cmdExplorer");
  chkEnableTouchCalibration =
      AddControl(new QCheckBox(QStringLiteral("@208"), fraStartDat), "chkEnableTouchCalibration");
  Label1 = AddControl(new QLabel(QStringLiteral("@280"), fraStartDat), "Label1");
  txtStartDat = AddControl(PathBox(new QLineEdit(fraStartDat)), "txtStartDat");
  cmdSelectStartDat = AddControl(BrowseButton(new ButtonPlus(QStringLiteral("..."), fraStartDat)), "cmdSelectStartDat");
  // Three columns: each option button spans a whole row, 0 and 3, with the controls that belong to
  // it in the rows beneath.
  auto* startLayout = new QGridLayout(fraStartDat);
  startLayout->addWidget(optStartDat[0], 0, 0, 1, 3);
  startLayout->addWidget(labStartApplication, 1, 0);
  startLayout->addWidget(txtStartApplication, 1, 1);
  startLayout->addWidget(cmdExplorer, 1, 2);
  startLayout->addWidget(chkEnableTouchCalibration, 2, 1, 1, 2);
  startLayout->addWidget(optStartDat[1], 3, 0, 1, 3);
  startLayout->addWidget(Label1, 4, 0);
  startLayout->addWidget(txtStartDat, 4, 1);
  startLayout->addWidget(cmdSelectStartDat, 4, 2);

  // The write copies this file only when the frame's Value() is VbTrue, the box is not empty and
  // the file is found. If one of these fails, the file is left out and the write continues.
  fraMkeyCod = AddControl(new FramePlus(QStringLiteral("@278"), true, page), "fraMkeyCod");
  labMkeyCod = AddControl(new QLabel(QStringLiteral("@209"), fraMkeyCod), "labMkeyCod");
  txtMkeyCod = AddControl(PathBox(new QLineEdit(fraMkeyCod)), "txtMkeyCod");
  cmdMkeyCod = AddControl(BrowseButton(new ButtonPlus(QStringLiteral("..."), fraMkeyCod)), "cmdMkeyCod");
  auto* mkeyLayout = new QGridLayout(fraMkeyCod);
  mkeyLayout->addWidget(labMkeyCod, 0, 0);
  mkeyLayout->addWidget(txtMkeyCod, 0, 1);
  mkeyLayout->addWidget(cmdMkeyCod, 0, 2);

  fraSettingsReg = AddControl(new FramePlus(QStringLiteral("@134"), true, page), "fraSettingsReg");
  labSettingsReg = AddControl(new QLabel(QStringLiteral("@279"), fraSettingsReg), "labSettingsReg");
  txtSettingsReg = AddControl(PathBox(new QLineEdit(fraSettingsReg)), "txtSettingsReg");
  cmdSettingsReg = AddControl(BrowseButton(new ButtonPlus(QStringLiteral("..."), fraSettingsReg)), "cmdSettingsReg");
  imgSettingsReg = AddControl(new PictureBox(fraSettingsReg), "imgSettingsReg");
  auto* regLayout = new QGridLayout(fraSettingsReg);
  regLayout->addWidget(labSettingsReg, 0, 0);
  regLayout->addWidget(txtSettingsReg, 0, 1);
  regLayout->addWidget(cmdSettingsReg, 0, 2);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(frmBinCompress);
  layout->addWidget(fraStartDat);
  layout->addWidget(fraMkeyCod);
  layout->addWidget(fraSettingsReg);
  layout->addStretch(1);
  return page;
}

QWidget* frmMain::CreatePartitionsTab() {
  auto* page = new QWidget;
  listViewPartitions = AddControl(new ListView(page), "listViewPartitions");
  // The labels create the seven columns, so they must be set before the widths. A column added
  // here also needs an entry in widths and a higher loop bound.
  listViewPartitions->setHeaderLabels({QStringLiteral("@115"), QStringLiteral("@116"),
                                       QStringLiteral("@117"), QStringLiteral("@118"),
                                       QStringLiteral("@119"), QStringLiteral("@249"),
                                       QStringLiteral("@343")});
  listViewPartitions->setRootIsDecorated(false);
  listViewPartitions->header()->setStretchLastSection(false);
  // Together 36 + 90 + 64 + 80 + 80 + 52 + 44 = 446 pixels, just under the 450 given to the tabs
  // in the splitter.
  const int widths[] = {36, 90, 64, 80, 80, 52, 44};
  for (int column = 0; column < 7; ++column) listViewPartitions->setColumnWidth(column, widths[column]);
  cmdAddPartition = AddControl(new ButtonPlus(QStringLiteral("@120"), page), "cmdAddPartition");
  cmdRemoveVolume = AddControl(new ButtonPlus(QStringLiteral("@121"), page), "cmdRemoveVolume");
  cmdProperties = AddControl(new ButtonPlus(QStringLiteral("@147"), page), "cmdProperties");
  Label2 = AddControl(new QLabel(QStringLiteral("@319"), page), "Label2");
  Label2->setWordWrap(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cmdAddPartition);
  buttons->addWidget(cmdRemoveVolume);
  buttons->addWidget(cmdProperties);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(Label2);
  layout->addWidget(listViewPartitions, 1);
  layout->addLayout(buttons);
  return page;
}

// Calls are not counted: one call with true ends the lock however often false was passed. Only the
// first false stores the toolbar's state; a second one would store the false set by the first, and
// the toolbar would stay off afterwards.
void frmMain::SetInputEnabled(bool enabled) {
  // The toolbar keeps its own state (a failed first scan leaves it off for good).
  if (!enabled && !scanning_) toolbarOn_ = Toolbar->isEnabled();
  menuBar()->setEnabled(enabled);
  // If the toolbar was off before the scan, toolbarOn_ is false and true && false leaves it off
  // when the other parts come back.
  Toolbar->setEnabled(enabled && toolbarOn_);
  // Qt keeps each child's own enabled setting, so controls that were disabled individually stay
  // disabled when the central widget is enabled again.
  centralWidget()->setEnabled(enabled);
  // Set last, because the test at the top needs the value from before this call.
  scanning_ = !enabled;
}
