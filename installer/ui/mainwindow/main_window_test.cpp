/*
 * Tests the main window by writing a settings file, loading the form, acting on its controls and
 * reading back what was saved. The form comes from the global Forms object, and the tests also
 * touch globals such as SettingsPath, DriveTable and SelectedPartition, so the order of steps
 * matters: settings that the load should see are written before it. Message boxes and file dialogs
 * are answered by a catcher and a hook, so no test waits for a user. The tests of a running scan
 * queue a zero timer first, whose callback then runs inside the scan.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "help_file.h"
#include "mainwindow/open_file_dialog.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "os_type_table.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"

namespace {

// Disabled by the window itself, not only through a frame whose box is off.
bool ExplicitlyDisabled(const QWidget* control) { return control->testAttribute(Qt::WA_ForceDisabled); }

// A text of 40,000 characters that starts with the name and ends with a mark.
QByteArray LongText(const char* name) { return (QByteArray(name) + QByteArray(40000, 'x')).left(39999) + '!'; }

// Adds to the shared fixture the steps these tests repeat: loading the form, opening its inputs,
// unloading it and reading a saved key. Load returns the form that is already loaded, if there is
// one, so a test that wants a fresh load calls Close first.
class MainWindowLoadTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
  }
  frmMain& Load() { return Forms::frmMain.Get(); }
  // What a click on a card and the operator's choices make available: every tab, every frame,
  // the boxes of the card-file frames on.
  static void OpenAllInputs(frmMain& form) {
    // Qt reports a control as disabled while one of its parents is, and click() does nothing on a
    // disabled button. The tab widget, its tabs and the frames are therefore all opened before a
    // test clicks inside them.
    form.SSTab->setEnabled(true);
    for (int tab = 0; tab < form.SSTab->count(); ++tab) form.SSTab->setTabEnabled(tab, true);
    for (FramePlus* frame : {form.fraImageID, form.fraHideSystemFiles, form.fraMkeyCod, form.frmBinCompress})
      frame->setEnabled(true);
    for (FramePlus* frame : {form.fraStartDat, form.fraMkeyCod, form.fraSettingsReg}) frame->SetValue(VbTrue);
  }
  void Close() {
    Forms::frmMain.Unload();
    // Objects given to deleteLater are destroyed by the event loop, which a test body does not
    // run. Delivering these events by hand gets rid of the old window before the next load.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QString Key(const char* section, const char* key) {
    QString value;
    // A key that cannot be found gives a marker text, so a test can tell it from a key saved with
    // an empty value.
    if (IniReader.ReadKey(SettingsPath, QString::fromLatin1(section), QString::fromLatin1(key), value) !=
        clsIniReader::kKeyFound)
      return QStringLiteral("<missing>");
    return value;
  }
};

// Checks the state right after the load, before any input. Most captions are expected as a
// numbered text, so two swapped captions fail even though both were translated.
TEST_F(MainWindowLoadTest, LoadTranslatesTheTextsAndPreparesTheWindow) {
  frmMain& form = Load();
  EXPECT_EQ(form.windowTitle(), "Text 101");
  EXPECT_EQ(form.width(), 832);
  EXPECT_EQ(form.SSTab->tabText(0), "Text 113");
  EXPECT_EQ(form.SSTab->tabText(1), "Text 204");
  EXPECT_EQ(form.SSTab->tabText(2), "Text 114");
  const std::pair<QAction*, const char*> menus[] = {
      {form.MNU_FILE->menuAction(), "Text 103"}, {form.MNU_FILE_EXIT, "Text 104"},
      {form.MNU_DRIVES->menuAction(), "Text 105"}, {form.MNU_DRIVES_REFRESH_TARGET_DRIVES, "Text 106"},
      {form.MNU_EXTRAS->menuAction(), "Text 107"}, {form.MNU_OPTIONS, "Text 108"},
      {form.MNU_HELP->menuAction(), "?"}, {form.MNU_HELP_CONTENT, "Text 272"},
      {form.MNU_EXTRAS_ABOUT, "Text 146"}};
  for (const auto& [entry, text] : menus) EXPECT_EQ(entry->text(), text);
  EXPECT_TRUE(form.MNU_DUMMY->isSeparator());
  EXPECT_EQ(form.MNU_FILE_EXIT->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(form.MNU_DRIVES_REFRESH_TARGET_DRIVES->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_FALSE(form.MNU_DRIVES_REFRESH_TARGET_DRIVES->icon().isNull());
  const struct {
    const char* key;
    const char* caption;
    const char* toolTip;
  } buttons[] = {{"Refresh", "Text 334", "Text 246"},
                 {"DEVICEINFO", "Text 335", "Text 298"},
                 {"WriteCF", "Text 336", "Text 190"},
                 {"GETIMAGE", "Text 292", "Text 296"},
                 {"PUTIMAGE", "Text 293", "Text 297"}};
  // This has to be an assertion that stops the test: the loop below reads five actions by index
  // and relies on their order matching the table of buttons.
  ASSERT_EQ(form.Toolbar->actions(), QList<QAction*>({form.ToolbarRefresh, form.ToolbarDeviceInfo,
                                                       form.ToolbarWriteCF, form.ToolbarGetImage,
                                                       form.ToolbarPutImage}));
  for (int i = 0; i < 5; ++i) {
    QAction* button = form.Toolbar->actions()[i];
    EXPECT_EQ(button->data().toString(), buttons[i].key);
    EXPECT_EQ(button->text(), buttons[i].caption);
    EXPECT_EQ(button->toolTip(), buttons[i].toolTip);
    EXPECT_FALSE(button->icon().isNull());
  }
  const std::pair<QString, QString> texts[] = {
      {form.fraOperatingSystem->title(), "Text 321"}, {form.labOSType->text(), "Text 216"},
      {form.fraOpertingsystemfiles->title(), "Text 322"}, {form.labOperatingSystem->text(), "Text 131"},
      {form.cmdSource->text(), "..."}, {form.fraImageID->title(), "Text 287"},
      {form.chkCreateImageID->text(), "Text 289"}, {form.Label5->text(), "Text 288"},
      {form.fraHideSystemFiles->title(), "Text 269"}, {form.chkHideSystemFilesOnCF->text(), "Text 215"},
      {form.Label4->text(), "Text 270"}, {form.frmBinCompress->title(), "Text 266"},
      {form.chkCompressImage->text(), "Text 268"}, {form.Label3->text(), "Text 267"},
      {form.fraStartDat->title(), "Text 133"}, {form.optStartDat[0]->text(), "Text 205"},
      {form.optStartDat[1]->text(), "Text 206"}, {form.labStartApplication->text(), "Text 207"},
      {form.cmdExplorer->text(), "Explorer"}, {form.chkEnableTouchCalibration->text(), "Text 208"},
      {form.Label1->text(), "Text 280"}, {form.fraMkeyCod->title(), "Text 278"},
      {form.labMkeyCod->text(), "Text 209"}, {form.fraSettingsReg->title(), "Text 134"},
      {form.labSettingsReg->text(), "Text 279"}, {form.cmdAddPartition->text(), "Text 120"},
      {form.cmdRemoveVolume->text(), "Text 121"}, {form.cmdProperties->text(), "Text 147"},
      {form.Label2->text(), "Text 319"}};
  for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, expected);
  // The tree images, in their order.
  const char* images[] = {"Removeable", "Fixed", "Desktop", "Unknown", "FixedSelected",
                          "RemoveableSelected", "FixedNotAccessible", "RemoveableNotAccessible"};
  // The count is checked as well as the keys, so an extra picture in the list is noticed too.
  ASSERT_EQ(form.ilsTreeView->Count(), 8);
  for (const char* key : images) EXPECT_FALSE(form.ilsTreeView->Picture(QString::fromLatin1(key)).isNull()) << key;

  EXPECT_EQ(form.StatusBarX->currentMessage(), "Text 197");
  // The window's bars are the designed controls.
  EXPECT_EQ(form.statusBar(), form.StatusBarX);
  EXPECT_EQ(form.menuBar()->actions().first(), form.MNU_FILE->menuAction());
  EXPECT_EQ(form.toolBarArea(form.Toolbar), Qt::TopToolBarArea);
  // The load selects no drive, which -1 stands for, and the button for the device's properties is
  // off.
  EXPECT_EQ(SelectedDrive, -1);
  EXPECT_FALSE(form.ToolbarDeviceInfo->isEnabled());
  EXPECT_EQ(form.SSTab->currentIndex(), 0);
  EXPECT_EQ(HelpFile(), AppPath() + "\\QvVelmarOS.chm");
  QStringList names;
  for (int i = 0; i < form.cmbOSType->count(); ++i) names.append(form.cmbOSType->itemText(i));
  EXPECT_EQ(names, QStringList({"Microsoft Windows CE 4.1", "Microsoft Windows CE 4.2",
                                "Microsoft Windows CE 5.0", "Microsoft Windows CE 6.0"}));
  // The scan has already run as part of the load and left a single root in the tree. After a
  // failed scan the tree has none.
  EXPECT_EQ(form.TreeView->topLevelItemCount(), 1);
  EXPECT_TRUE(form.Toolbar->isEnabled());
}

TEST_F(MainWindowLoadTest, FirstStartShowsEmptyInputsAndHidesImaging) {
  frmMain& form = Load();
  for (QLineEdit* box : {form.txtSource, form.txtStartDat, form.txtSettingsReg, form.txtMkeyCod,
                         form.txtImageID, form.txtStartApplication})
    EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
  EXPECT_EQ(form.cmbOSType->currentText(), "");
  EXPECT_FALSE(form.optStartDat[0]->isChecked());
  EXPECT_TRUE(form.optStartDat[1]->isChecked());
  // isEnabled() would not do here, because the frame around these boxes is off and so both would
  // read as disabled. The attribute shows which of them the window itself has switched off.
  EXPECT_TRUE(ExplicitlyDisabled(form.txtStartApplication));
  EXPECT_FALSE(ExplicitlyDisabled(form.txtStartDat));
  for (QCheckBox* box : {form.chkCreateImageID, form.chkHideSystemFilesOnCF, form.chkCompressImage,
                         form.chkEnableTouchCalibration})
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.fraStartDat->Value(), VbFalse);
  // An action's visibility is a flag of its own, so it can be checked although the window is not
  // shown.
  EXPECT_FALSE(form.ToolbarPutImage->isVisible());
  EXPECT_FALSE(form.ToolbarGetImage->isVisible());
  EXPECT_TRUE(form.ToolbarWriteCF->isVisible());
}

TEST_F(MainWindowLoadTest, InputsAreRestoredAndSavedAgain) {
  // The first argument holds lines of the OPTIONS section; the second adds further sections as
  // they stand.
  WriteSettings("HIDESYSTEMFILES=1\r\nENABLEIMAGING=1",
                "[TEMPSETTINGS]\r\nOSPATH=C:\\os\\ce\\\r\nSTARTDATPATH=C:\\cards\\START.DAT\r\n"
                "SETTINGSREGPATH=C:\\cards\\SETTINGS.REG\r\nUSEMKEYCOD=2\r\nCREATEIMAGEID=2\r\n"
                "IMAGEIDTEXT=Line 7\r\nUSESETTINGSREG=2\r\nUSESTARTDAT=1\r\n"
                "AUTOSTARTAPPLICATION=\\Windows\\app.exe\r\nSTARTDATAUTOCONFIG=1\r\nTOUCH=1\r\n"
                "MKEY=C:\\cards\\MKEY.COD\r\nSELECTEDOS=Velmar OS 9\r\nCOMPRESSIMAGE=1\r\n");
  MessageBoxCatcher boxes;
  frmMain& form = Load();
  EXPECT_EQ(form.txtSource->text(), "C:\\os\\ce\\");
  EXPECT_EQ(form.txtStartDat->text(), "C:\\cards\\START.DAT");
  EXPECT_EQ(form.txtSettingsReg->text(), "C:\\cards\\SETTINGS.REG");
  EXPECT_EQ(form.fraMkeyCod->Value(), VbFalse);  // only 1 turns it on
  // The file's 2 means the greyed state, while Qt's own value 2 is Qt::Checked and 1 is
  // Qt::PartiallyChecked. A plain cast between the two would mix them up.
  EXPECT_EQ(form.chkCreateImageID->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(form.txtImageID->text(), "Line 7");
  // The same 2 that leaves the frame of the Mkey file off turns this frame on, so the two keys
  // follow different rules when they are read.
  EXPECT_EQ(form.fraSettingsReg->Value(), VbTrue);
  EXPECT_EQ(form.fraStartDat->Value(), VbTrue);
  EXPECT_EQ(form.txtStartApplication->text(), "\\Windows\\app.exe");
  EXPECT_TRUE(form.optStartDat[0]->isChecked());
  EXPECT_FALSE(form.optStartDat[1]->isChecked());
  EXPECT_FALSE(ExplicitlyDisabled(form.txtStartApplication));
  EXPECT_TRUE(ExplicitlyDisabled(form.txtStartDat));
  EXPECT_TRUE(ExplicitlyDisabled(form.cmdSelectStartDat));
  EXPECT_EQ(form.chkEnableTouchCalibration->checkState(), Qt::Checked);
  EXPECT_EQ(form.txtMkeyCod->text(), "C:\\cards\\MKEY.COD");
  EXPECT_EQ(form.cmbOSType->currentText(), "Velmar OS 9");
  EXPECT_EQ(form.chkCompressImage->checkState(), Qt::Checked);
  EXPECT_EQ(form.chkHideSystemFilesOnCF->checkState(), Qt::Checked);
  EXPECT_TRUE(form.ToolbarPutImage->isVisible());
  EXPECT_TRUE(boxes.Caught().isEmpty());  // restoring the compression box shows nothing
  // An operating system that is not in the list: every file counts as present, no compression.
  QString folder = QStringLiteral("C:\\nowhere\\");
  EXPECT_EQ(form.AllOSFilesExist(folder, VbTrue), VbTrue);
  EXPECT_EQ(form.IsCompressionWanted(), VbFalse);

  // The option button below ignores click() while a parent is disabled, so the tab widget and its
  // second tab are opened first.
  form.SSTab->setEnabled(true);
  form.SSTab->setTabEnabled(1, true);
  form.txtImageID->setText(QStringLiteral("Line 8"));
  form.optStartDat[1]->click();
  form.chkHideSystemFilesOnCF->setChecked(false);
  form.MNU_FILE_EXIT->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Forms::frmMain.IsLoaded());
  // The untouched keys come back in normal form rather than as they were read: USESETTINGSREG goes
  // from 2 to 1, while USEMKEYCOD and CREATEIMAGEID go from 2 to 0. STARTDATAUTOCONFIG goes from 1
  // to 0 because of the click on the second option.
  const std::pair<const char*, const char*> saved[] = {
      {"IMAGEIDTEXT", "Line 8"}, {"CREATEIMAGEID", "0"},  // greyed is saved as 0
      {"OSPATH", "C:\\os\\ce\\"}, {"USESETTINGSREG", "1"},
      {"SETTINGSREGPATH", "C:\\cards\\SETTINGS.REG"}, {"USESTARTDAT", "1"},
      {"STARTDATPATH", "C:\\cards\\START.DAT"}, {"USEMKEYCOD", "0"},
      {"STARTDATAUTOCONFIG", "0"}, {"AUTOSTARTAPPLICATION", "\\Windows\\app.exe"},
      {"TOUCH", "1"}, {"MKEY", "C:\\cards\\MKEY.COD"}, {"SELECTEDOS", "Velmar OS 9"},
      {"COMPRESSIMAGE", "1"}};
  for (const auto& [key, value] : saved) EXPECT_EQ(Key("TEMPSETTINGS", key), value) << key;
  // This box is saved under OPTIONS, unlike the other inputs, which go to TEMPSETTINGS.
  EXPECT_EQ(Key("OPTIONS", "HIDESYSTEMFILES"), "0");
}

// Covers the second way out: the window's own close must save the inputs just as the menu's exit
// entry does.
TEST_F(MainWindowLoadTest, ClosingTheWindowSavesTheInputs) {
  frmMain& form = Load();
  form.ShowModeless();
  form.txtSource->setText(QStringLiteral("C:\\closed\\"));
  form.close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Forms::frmMain.IsLoaded());
  EXPECT_EQ(Key("TEMPSETTINGS", "OSPATH"), "C:\\closed\\");
  EXPECT_EQ(Key("TEMPSETTINGS", "STARTDATAUTOCONFIG"), "0");
}

// A text box cuts at 32767 characters unless told otherwise; the saved texts come back whole.
TEST_F(MainWindowLoadTest, LongTextsAreSavedAsTheyWereRead) {
  const char* keys[] = {"OSPATH", "STARTDATPATH", "SETTINGSREGPATH", "IMAGEIDTEXT", "AUTOSTARTAPPLICATION",
                        "MKEY", "SELECTEDOS"};
  QByteArray section = "[TEMPSETTINGS]\r\nSTARTDATAUTOCONFIG=1\r\n";
  // Every text begins with its own key and ends with a mark, so a mix-up of two keys shows as
  // clearly as a lost end.
  for (const char* key : keys) section += QByteArray(key) + '=' + LongText(key) + "\r\n";
  WriteSettings("", section);
  Load();
  Close();
  for (const char* key : keys) {
    const QString saved = Key("TEMPSETTINGS", key);
    EXPECT_EQ(saved.size(), 40000) << key;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of 40,000 characters on
    // a failure.
    EXPECT_TRUE(saved == QString::fromLatin1(LongText(key))) << key;
  }
}

TEST_F(MainWindowLoadTest, AValueThatIsNoNumberEndsTheRestoreAtItsKey) {
  // The 3 is a number, but it lies outside the states 0, 1 and 2 of a check box and must end the
  // restore just as the letters do.
  for (const char* bad : {"abc", "3"}) {
    WriteSettings("", QByteArray("[TEMPSETTINGS]\r\nOSPATH=C:\\os\\\r\nCREATEIMAGEID=") + bad +
                          "\r\nIMAGEIDTEXT=later\r\nAUTOSTARTAPPLICATION=\r\n");
    frmMain& form = Load();
    // OSPATH is restored before CREATEIMAGEID and so arrives. IMAGEIDTEXT comes after it, and its
    // box stays empty although the file holds a text.
    EXPECT_EQ(form.txtSource->text(), "C:\\os\\") << bad;
    EXPECT_EQ(form.txtImageID->text(), "") << bad;
    EXPECT_EQ(form.txtStartApplication->text(), "\\Windows\\Explorer.exe") << bad;
    // No ENABLEIMAGING is written here, yet the button is expected to be visible, unlike on a
    // first start.
    EXPECT_TRUE(form.ToolbarPutImage->isVisible()) << bad;
    // Without this the next round would get the same loaded form back and would not read the new
    // file.
    Close();
  }
}

TEST_F(MainWindowLoadTest, AFailedScanLeavesAnEmptyTreeAndADisabledToolbar) {
  DiskImageObject.Release();
  // A machine without the library takes the scan machine's place.
  machine_ = std::make_unique<qvtest::EmulatedMachine>();
  // The new machine is built before the assignment destroys the old one. This checks that the
  // variable is still set once the old one is gone.
  ASSERT_NE(std::getenv("QVPLAT_MACHINE"), nullptr);
  frmMain& form = Load();
  EXPECT_EQ(form.TreeView->topLevelItemCount(), 0);
  EXPECT_FALSE(form.Toolbar->isEnabled());
  EXPECT_FALSE(form.MNU_DRIVES_REFRESH_TARGET_DRIVES->isEnabled());
  EXPECT_EQ(form.StatusBarX->currentMessage(), "Text 197");  // the load went on
}

// The catcher is in place before the first click, since a modal box would otherwise hold up the
// test. The box starts unticked, so the first click ticks it and the second one brings the notice.
TEST_F(MainWindowLoadTest, UntickingCompressionShowsItsNotice) {
  frmMain& form = Load();
  OpenAllInputs(form);
  MessageBoxCatcher boxes;
  form.chkCompressImage->click();  // ticked: nothing
  EXPECT_TRUE(boxes.Caught().isEmpty());
  form.chkCompressImage->click();  // unticked
  ASSERT_EQ(boxes.Caught().size(), 1);
  EXPECT_EQ(boxes.Caught()[0].text, "Text 333");
  EXPECT_EQ(boxes.Caught()[0].title, "Text 101");
  EXPECT_EQ(boxes.Caught()[0].icon, QMessageBox::Information);
}

// With all parents opened, isEnabled() shows the effect of the mode alone. Element 0 enables the
// four controls of the start application and disables the choice of a file; element 1 does the
// reverse.
TEST_F(MainWindowLoadTest, StartDatModeFollowsElementZero) {
  frmMain& form = Load();
  OpenAllInputs(form);
  form.optStartDat[0]->click();
  for (QWidget* control : std::initializer_list<QWidget*>{form.labStartApplication, form.txtStartApplication,
                                                          form.chkEnableTouchCalibration, form.cmdExplorer})
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_FALSE(form.txtStartDat->isEnabled());
  EXPECT_FALSE(form.cmdSelectStartDat->isEnabled());
  form.optStartDat[1]->click();
  EXPECT_FALSE(form.txtStartApplication->isEnabled());
  EXPECT_TRUE(form.txtStartDat->isEnabled());
  // Turning the frame's box off and on again applies the mode once more.
  form.fraStartDat->SetValue(VbFalse);
  // Switching the frame back on must not simply enable everything in it: the second option is
  // still chosen, so the start application has to stay disabled.
  form.fraStartDat->SetValue(VbTrue);
  EXPECT_FALSE(form.txtStartApplication->isEnabled());
  EXPECT_TRUE(form.cmdSelectStartDat->isEnabled());
  form.txtStartApplication->setText(QStringLiteral("x"));
  // The Explorer button works in this mode alone, so the option is clicked first. The x shows that
  // the button replaces a text that is already there.
  form.optStartDat[0]->click();
  form.cmdExplorer->click();
  EXPECT_EQ(form.txtStartApplication->text(), "\\Windows\\Explorer.exe");
}

TEST_F(MainWindowLoadTest, TheOperatingSystemListTakesNoTyping) {
  frmMain& form = Load();
  form.cmbOSType->setEditText(QStringLiteral("Microsoft Windows CE 5.0"));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  // The event goes straight to the inner line edit, so neither a shown window nor the keyboard
  // focus is needed.
  QApplication::sendEvent(form.cmbOSType->lineEdit(), &press);
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(form.cmbOSType->lineEdit(), &backspace);
  EXPECT_EQ(form.cmbOSType->currentText(), "Microsoft Windows CE 5.0");
}

// The answer has three values: 1 for a number that comes out as 1, such as 01 or 1.4, 0 for
// another number, such as 2, and -1 for a key that is empty, not numeric or absent.
TEST_F(MainWindowLoadTest, OptionsAreReadAsOneZeroOrMissing) {
  frmMain& form = Load();
  const std::pair<const char*, int32_t> cases[] = {{"V=1", 1},   {"V=01", 1}, {"V=1.4", 1}, {"V=0", 0},
                                                   {"V=2", 0},   {"V=", -1},  {"V=abc", -1}, {"", -1}};
  for (const auto& [line, expected] : cases) {
    // The file changes under the loaded window, so the option must be read from it at the time of
    // the call and not remembered from the load.
    WriteSettings(line);
    EXPECT_EQ(form.GetOptionFromIniFile(QStringLiteral("OPTIONS"), QStringLiteral("V")), expected) << line;
  }
}

// The second argument decides whether a box names the file that was not found; the result is the
// same either way.
TEST_F(MainWindowLoadTest, OperatingSystemFilesAreLookedForInTheFolder) {
  frmMain& form = Load();
  form.cmbOSType->setEditText(OSTypeTable[1].Name);
  // File names count from 1 up to FileCount. More than one is needed so that some files are
  // present while the last one is not.
  ASSERT_GT(OSTypeTable[1].FileCount, 1);
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("os")));
  QString osFolder = HostPath(QStringLiteral("os")) + QLatin1Char('\\');
  for (int j = 1; j < OSTypeTable[1].FileCount; ++j)
    WriteFile(QStringLiteral("os/") + OSTypeTable[1].FileNames[j], "x");
  // The last file is a folder: folders do not count.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("os/") + OSTypeTable[1].FileNames[OSTypeTable[1].FileCount]));
  MessageBoxCatcher boxes;
  EXPECT_EQ(form.AllOSFilesExist(osFolder, VbFalse), VbFalse);
  EXPECT_TRUE(boxes.Caught().isEmpty());
  EXPECT_EQ(form.AllOSFilesExist(osFolder, VbTrue), VbFalse);
  ASSERT_EQ(boxes.Caught().size(), 1);
  EXPECT_EQ(boxes.Caught()[0].text, "Text 245 " + OSTypeTable[1].FileNames[OSTypeTable[1].FileCount] + ".");
  EXPECT_EQ(boxes.Caught()[0].title, "QVN Velmar OS Installer");
  // The folder has to go first, because a file cannot be created while a folder holds its name.
  QDir(folder_.path()).rmdir(QStringLiteral("os/") + OSTypeTable[1].FileNames[OSTypeTable[1].FileCount]);
  WriteFile(QStringLiteral("os/") + OSTypeTable[1].FileNames[OSTypeTable[1].FileCount], "x");
  EXPECT_EQ(form.AllOSFilesExist(osFolder, VbTrue), VbTrue);
}

TEST_F(MainWindowLoadTest, CompressionIsWantedOnlyWhereTheSystemAllowsIt) {
  frmMain& form = Load();
  for (const OSTypeRecord& row : OSTypeTable) {
    // The table may have unused rows at its end; the first empty name marks where the used ones
    // stop.
    if (row.Name.isEmpty()) break;
    form.cmbOSType->setEditText(row.Name);
    form.chkCompressImage->setChecked(true);
    EXPECT_EQ(form.IsCompressionWanted(), row.CompressionAllowed) << row.Name.toStdString();
    // setChecked() emits toggled but not clicked. No catcher is installed here, so the notice that
    // follows a user's untick must not appear.
    form.chkCompressImage->setChecked(false);
    EXPECT_EQ(form.IsCompressionWanted(), VbFalse);
  }
}

TEST_F(MainWindowLoadTest, FileButtonsFillTheirBoxesUnlessCancelled) {
  frmMain& form = Load();
  struct Seen {
    QString initialDir, title, filter;
  } seen;
  QString answer;
  // Replaces the real dialog: it notes what the window asked for and returns the prepared answer,
  // where an empty one stands for Cancel.
  SetOpenFileDialogAnswer([&](const QString& dir, const QString& title, const QString& filter) {
    seen = {dir, title, filter};
    return answer;
  });
  const struct {
    ButtonPlus* button;
    QLineEdit* box;
    const char* title;
    const char* filter;
  } cases[] = {{form.cmdMkeyCod, form.txtMkeyCod, "Text 210", "Mkey.cod (*.cod)|*.cod"},
               {form.cmdSelectStartDat, form.txtStartDat, "Text 149", "Start.dat (*.dat) | *.dat"},
               {form.cmdSettingsReg, form.txtSettingsReg, "Text 150", "Settings.reg (*.reg)|*.reg"}};
  OpenAllInputs(form);
  // The button for the START.DAT file is disabled in the other mode, and its click would then do
  // nothing.
  form.optStartDat[1]->click();
  for (const auto& c : cases) {
    c.box->setText(QStringLiteral("C:\\old\\file"));
    answer.clear();  // cancelled
    c.button->click();
    EXPECT_EQ(c.box->text(), "C:\\old\\file");
    // The path already in the box is handed to the dialog as its starting point, file name
    // included.
    EXPECT_EQ(seen.initialDir, "C:\\old\\file");
    EXPECT_EQ(seen.title, c.title);
    EXPECT_EQ(seen.filter, c.filter);
    answer = QStringLiteral("C:\\new\\chosen");
    c.button->click();
    EXPECT_EQ(c.box->text(), "C:\\new\\chosen");
  }
  // The hook refers to local variables of this test, so it is taken out before they go out of
  // scope.
  SetOpenFileDialogAnswer(nullptr);
}

TEST_F(MainWindowLoadTest, ToolbarButtonsRunTheirCommands) {
  frmMain& form = Load();
  EXPECT_EQ(FindNode(form.TreeView, QStringLiteral("DRIVE:2")), nullptr);  // no probe-all, no letter
  // The option is switched on after the load, so drive 2 can appear only if the refresh reads the
  // settings again.
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  form.ToolbarRefresh->trigger();
  EXPECT_NE(FindNode(form.TreeView, QStringLiteral("DRIVE:2")), nullptr);
  // The disk is added while the window is open; the menu entry must ask the machine again to find
  // it.
  machine_->AddDisk(3, scantest::CardSpec(scantest::kBlankSize, "QvEmu", "New Card"));
  form.MNU_DRIVES_REFRESH_TARGET_DRIVES->trigger();
  EXPECT_NE(FindNode(form.TreeView, QStringLiteral("DRIVE:3")), nullptr);
  // Commands of parts not built yet, and properties without a selected drive, change nothing.
  for (QAction* button : {form.ToolbarDeviceInfo, form.ToolbarWriteCF, form.ToolbarGetImage, form.ToolbarPutImage})
    button->trigger();
  EXPECT_TRUE(Forms::frmMain.IsLoaded());
}

TEST_F(MainWindowLoadTest, PartitionListClicksSelectALine) {
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  frmMain& form = Load();
  // No click in this test would give 7, so the value shows that a click on an empty list leaves
  // the selection alone.
  SelectedPartition = 7;
  emit form.listViewPartitions->itemClicked(nullptr, 0);  // an empty list
  EXPECT_EQ(SelectedPartition, 7);
  // The count is set by hand so that the click on the drive fills the list with two lines. Lines
  // count from 0, so the second one gives 1.
  DriveTable[1].PartitionCnt = 2;
  form.TreeView_NodeClick(FindNode(form.TreeView, QStringLiteral("DRIVE:1")));
  // Emitting the signal does not move the current item as a real click would, so it is set first.
  form.listViewPartitions->setCurrentItem(form.listViewPartitions->topLevelItem(1));
  emit form.listViewPartitions->itemClicked(form.listViewPartitions->topLevelItem(1), 0);
  EXPECT_EQ(SelectedPartition, 1);
}

TEST_F(MainWindowLoadTest, TheRefreshShortcutStartsNoSecondScanWhileOneRuns) {
  frmMain& form = Load();
  form.ShowModeless();
  form.activateWindow();
  // A shortcut reaches its action only in an active window; without the wait the key press might
  // have no effect and would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  bool pressed = false;
  bool inputStillOff = false;
  bool statusStillShown = false;
  // Pressed from inside the scan, once the scan has disabled the window.
  std::function<void()> pressDuringScan = [&] {
    // The timer may fire before the scan has disabled the window. The callback then queues itself
    // again until the toolbar is off.
    if (form.Toolbar->isEnabled()) {
      QTimer::singleShot(0, pressDuringScan);
      return;
    }
    QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
    pressed = true;
    // Both values are noted while the first scan is still running, because afterwards the window
    // is back to normal. A nested scan that ran to its end would have enabled the toolbar and
    // removed the status window.
    inputStillOff = !form.Toolbar->isEnabled();
    statusStillShown = Forms::frmRefreshTargetDrives.IsLoaded();
  };
  QTimer::singleShot(0, pressDuringScan);
  // The call returns when the scan is over. The queued callback gets its turn while the scan
  // processes events.
  EXPECT_EQ(form.GetAllDrives(form.TreeView), 0);
  // If the callback did not run, the two flags below would still be false and point to the wrong
  // cause.
  ASSERT_TRUE(pressed);
  EXPECT_TRUE(inputStillOff);
  EXPECT_TRUE(statusStillShown);
  EXPECT_TRUE(form.Toolbar->isEnabled());
}

TEST_F(MainWindowLoadTest, TheWindowDoesNotCloseWhileAScanRuns) {
  frmMain& form = Load();
  form.ShowModeless();
  bool tried = false;
  bool closed = true;
  // The type is written out because the callback names itself when it queues the next attempt,
  // which a lambda held by auto cannot do.
  std::function<void()> closeDuringScan = [&] {
    if (form.Toolbar->isEnabled()) {
      QTimer::singleShot(0, closeDuringScan);
      return;
    }
    // close() returns false when the window refuses the close event, and that is the answer
    // expected here.
    closed = form.close();  // the window's close box
    tried = true;
  };
  QTimer::singleShot(0, closeDuringScan);
  EXPECT_EQ(form.GetAllDrives(form.TreeView), 0);
  ASSERT_TRUE(tried);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(Forms::frmMain.IsLoaded());
  // The refusal must end with the scan: the next close succeeds and still saves a text entered in
  // between.
  form.txtSource->setText(QStringLiteral("C:\\after\\scan\\"));
  EXPECT_TRUE(form.close());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Forms::frmMain.IsLoaded());
  EXPECT_EQ(Key("TEMPSETTINGS", "OSPATH"), "C:\\after\\scan\\");
}

TEST_F(MainWindowLoadTest, ClosingTheStatusWindowDuringAScanDoesNotStopIt) {
  // Without this option drive 2 is not listed, and the check at the end would have nothing to
  // find.
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  frmMain& form = Load();
  bool closed = false;
  std::function<void()> closeDuringScan = [&] {
    // Get() would load a status window if none were there, so the callback first waits until the
    // scan has opened its own.
    if (form.Toolbar->isEnabled() || !Forms::frmRefreshTargetDrives.IsLoaded()) {
      QTimer::singleShot(0, closeDuringScan);
      return;
    }
    Forms::frmRefreshTargetDrives.Get().close();  // the window's close box
    closed = true;
  };
  QTimer::singleShot(0, closeDuringScan);
  EXPECT_EQ(form.GetAllDrives(form.TreeView), 0);
  ASSERT_TRUE(closed);
  EXPECT_NE(FindNode(form.TreeView, QStringLiteral("DRIVE:2")), nullptr);
  EXPECT_TRUE(form.Toolbar->isEnabled());
}

}  // namespace
