// The installer's main window: the drive tree, the operating-system and card-file inputs, the
// partition list, the toolbar, the menus and the status bar. Its load scans the drives and restores the last
// inputs; its unload saves them, and the program ends with it.
#pragma once
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "controls/button_plus.h"
#include "controls/frame_plus.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/picture_box.h"
#include "main_form.h"
#include "temporary_file.h"
#include "vb_boolean.h"

class frmMain : public QvMainForm {
  Q_OBJECT
 public:
  explicit frmMain(QWidget* owner = nullptr);
  void Form_Load() override;

  // Drive scan and drive tree.
  int32_t GetAllDrives(QTreeWidget* tree);
  void RefreshPartitionList();
  void SetWriteControlsEnabled(VbBoolean enable);
  void TreeView_NodeClick(QTreeWidgetItem* node);

  // Partition list: the selected drive's size less its partitions', leaving out the partition
  // with the given index (-1: none); may be negative; -10000 when no drive or index fits.
  int64_t FreeUnpartionedDiskSpace(int32_t DoNotCheckThisPartition);

  // Inputs and settings.
  VbBoolean AllOSFilesExist(QString& strFolder, VbBoolean ShowMessageBox);
  int32_t GetOptionFromIniFile(const QString& Section, const QString& Key);
  void OpenOnlineHelp(int32_t& lngID);
  VbBoolean IsCompressionWanted();

  // Notification-area icon of card writing and imaging; its tips are language strings.
  void CreateTrayIcon();
  void UpdateTrayIcon(int32_t& lngLanguageID);
  void RemoveFromTray();
  // The notice gate of card writing and imaging: true = go on. A target text, when given, is
  // appended to the notice so that the operator sees which disk will be overwritten.
  VbBoolean ShowNoticeDialog(int32_t id, const QString& target = QString());

  // While a write or an imaging run is under way, the window's commands do not start again: the
  // run lets window messages through after each tip, which could deliver a queued click.
  class CommandRun {
   public:
    explicit CommandRun(frmMain& window) : window_(window) { ++window_.runningCommands_; }
    ~CommandRun() { --window_.runningCommands_; }
    CommandRun(const CommandRun&) = delete;
    CommandRun& operator=(const CommandRun&) = delete;

   private:
    frmMain& window_;
  };
  bool IsCommandRunning() const { return runningCommands_ > 0; }

  // The option button element 0 or 1 of optStartDat.
  QRadioButton* optStartDatElement(int index) const { return optStartDat[static_cast<size_t>(index)]; }

  // Controls, in design order.
  QMenu* MNU_FILE;
  QAction* MNU_FILE_EXIT;
  QMenu* MNU_DRIVES;
  QAction* MNU_DRIVES_REFRESH_TARGET_DRIVES;
  QMenu* MNU_EXTRAS;
  QAction* MNU_OPTIONS;
  QMenu* MNU_HELP;
  QAction* MNU_HELP_CONTENT;
  QAction* MNU_DUMMY;
  QAction* MNU_EXTRAS_ABOUT;
  QToolBar* Toolbar;
  // The toolbar's buttons, keyed "Refresh", "DEVICEINFO", "WriteCF", "GETIMAGE" and "PUTIMAGE".
  QAction* ToolbarRefresh;
  QAction* ToolbarDeviceInfo;
  QAction* ToolbarWriteCF;
  QAction* ToolbarGetImage;
  QAction* ToolbarPutImage;
  QTreeWidget* TreeView;
  QTabWidget* SSTab;
  FramePlus* fraOperatingSystem;
  QLabel* labOSType;
  QComboBox* cmbOSType;
  FramePlus* fraOpertingsystemfiles;
  QLabel* labOperatingSystem;
  QLineEdit* txtSource;
  ButtonPlus* cmdSource;
  FramePlus* fraImageID;
  QCheckBox* chkCreateImageID;
  QLabel* Label5;
  QLineEdit* txtImageID;
  FramePlus* fraHideSystemFiles;
  QCheckBox* chkHideSystemFilesOnCF;
  QLabel* Label4;
  FramePlus* frmBinCompress;
  QCheckBox* chkCompressImage;
  QLabel* Label3;
  FramePlus* fraStartDat;
  std::array<QRadioButton*, 2> optStartDat;
  QLabel* labStartApplication;
  QLineEdit* txtStartApplication;
  ButtonPlus* cmdExplorer;
  QCheckBox* chkEnableTouchCalibration;
  QLabel* Label1;
  QLineEdit* txtStartDat;
  ButtonPlus* cmdSelectStartDat;
  FramePlus* fraMkeyCod;
  QLabel* labMkeyCod;
  QLineEdit* txtMkeyCod;
  ButtonPlus* cmdMkeyCod;
  FramePlus* fraSettingsReg;
  QLabel* labSettingsReg;
  QLineEdit* txtSettingsReg;
  ButtonPlus* cmdSettingsReg;
  ListView* listViewPartitions;
  ButtonPlus* cmdAddPartition;
  ButtonPlus* cmdRemoveVolume;
  ButtonPlus* cmdProperties;
  QLabel* Label2;
  QStatusBar* StatusBarX;
  ImageList* ilsTrayicon;
  ImageList* ilsTreeView;
  ImageList* ilsToolbar;
  ImageList* ilsToolbar_Disabled;
  PictureBox* imgSettingsReg;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool MayUnload() override;
  void Form_Unload() override;

 private:
  // Design.
  void CreateMenus(QMenuBar* bar);
  void CreateToolbar();
  QWidget* CreateOperatingSystemTab();
  QWidget* CreateCardFilesTab();
  QWidget* CreatePartitionsTab();
  void ConnectEvents();

  // Load and unload.
  void SetMenuBitmaps();
  void FillOSTypeList(QComboBox* combo);
  int32_t LoadTempSettings();
  void SaveTempSettings();

  // Events.
  void cmbOSType_Click();
  void chkCompressImage_Click();
  void optStartDat_Click(int index);
  void ApplyStartDatMode(bool generated);
  void fraStartDat_Change(VbBoolean newState);
  void cmdExplorer_Click();
  void cmdSource_Click();
  void cmdMkeyCod_Click();
  void cmdSelectStartDat_Click();
  void cmdSettingsReg_Click();
  void ChooseFileInto(QLineEdit* box, int32_t titleId, const QString& filter);
  void listViewPartitions_Click();
  void SSTab_Click(int tab);
  // The toolbar's buttons; none starts while a write or an imaging run is under way.
  void ToolbarDeviceInfo_Click();
  void ToolbarWriteCF_Click();
  void ToolbarGetImage_Click();
  void ToolbarPutImage_Click();
  void RefreshDrives();
  void MNU_FILE_EXIT_Click();
  void MNU_DRIVES_REFRESH_TARGET_DRIVES_Click();
  void MNU_OPTIONS_Click();
  void MNU_HELP_CONTENT_Click();
  void MNU_EXTRAS_ABOUT_Click();

  // Drive scan steps that need the window.
  void AddDriveNode(QTreeWidget* tree, int32_t diskNum, int32_t showFixed);
  // Keeps the operator's hands off the window (menus, toolbar, inputs, close box) during a scan.
  void SetInputEnabled(bool enabled);

  // Commands of the partition editing, card writing, imaging, options and drive properties,
  // which the window dispatches to.
  void EditSelectedPartition();
  void cmdAddPartition_Click();
  void cmdRemoveVolume_Click();
  void cmdProperties_Click();
  void AddPartition();
  void RemoveLastPartition();
  int32_t WriteCompactFlash();
  void RestoreImageToCard();
  int32_t SaveCardToImage();
  void ShowOptionsDialog();
  void ShowDrivePropertiesDialog();

  // Pre-write checks: 0 go on, 1 stop (a message shown, a No answered, or a run-time failure).
  int32_t CheckBeforeWrite();
  // The files that a write puts into the first volume's root before the data folders.
  QStringList FilesBeforeTheData();
  // The card files the installer writes itself: 0 written, 1 failed (or, for CreateStartDat, an
  // operating system it does not handle; for WriteImageIdFile, the copy onto volume 0 failed).
  int32_t CreateStartDat(QString& path);
  int32_t WriteStartDatCE5(QString& path);
  int32_t WriteStartDatCE4(QString& path);
  int32_t WriteImageIdFile();
  // Whether CreateStartDat has a form for the operating system.
  static bool StartDatFormKnown(const QString& os);

  // Card writing: the result codes 0 to 15 of the sequence, its finish, and its steps.
  int32_t FinishWrite(int32_t& messageId, int32_t& resultCode);
  int32_t CheckFreeSpace();
  int32_t CompressNkBin();
  int32_t CopyOSFilesToCard();
  int32_t CopyUserFilesToPartitions();
  void DiscardCompressedNkBin();
  // Shows the hidden window again and activates it.
  void ShowMainWindowAgain();

  friend struct frmMainTestAccess;

  QButtonGroup* optStartDatGroup_;
  bool scanning_ = false;
  int runningCommands_ = 0;
  // The kernel compressed for the running write, in the temporary folder; null when none.
  std::unique_ptr<TemporaryFile> compressedNkBin_;
  // The toolbar's own state while a scan keeps it off.
  bool toolbarOn_ = true;
};

namespace Forms {
inline FormInstance<frmMain> frmMain;
}
