/*
 * Drives the options dialog against a settings file on disk. A test writes that file, lets
 * Forms::frmOptions load a form from it, works the controls and then compares what the dialog
 * shows, its OptionsChanged flag or the bytes left in the file. Tables of cases carry the
 * variations, and each round needs a newly loaded form, because the settings are read while the
 * form loads. OK stores and unloads, Cancel only unloads, so a form reference is good only until
 * the deferred deletes are flushed.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "forms/frm_options.h"
#include "program_version.h"
#include "qv/fileapi.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"
#include "testing/test_language_folder.h"

namespace {

// Names the language library, so it has to lead the settings files here. Tests that compare the
// whole file build their expected bytes from it too.
const QByteArray kGeneral = "[GENERAL]\r\nLANGUAGEDLL=QvTestLanguage.so\r\n";

// Holds the helpers that turn settings text into a file and dialog state into short comparable
// values. The form instance is global, so it has to be unloaded after each test or the next one
// would meet the old form.
class OptionsDialogTest : public TestLanguageFolder {
 protected:
  void TearDown() override {
    Forms::frmOptions.Unload();
    // No event loop runs between tests, so pending deferred deletions are delivered by hand,
    // before the base class takes its own set-up down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestLanguageFolder::TearDown();
  }
  // The settings file: the language, then the given sections as they stand.
  void WriteSettings(const QByteArray& sections) {
    // The sections must start with their own header line; keys put first would land in GENERAL.
    WriteFile(QStringLiteral("Settings.ini"), kGeneral + sections);
  }
  // Numbers the makers from 1: Companies(2) gives COMPANY1=Maker 1,ID1 and COMPANY2=Maker 2,ID2. A
  // count of 0 leaves just the section header.
  static QByteArray Companies(int count) {
    QByteArray lines = "[CFMANUFACTURER]\r\n";
    for (int n = 1; n <= count; ++n) lines += "COMPANY" + QByteArray::number(n) + "=Maker " +
                                              QByteArray::number(n) + ",ID" + QByteArray::number(n) + "\r\n";
    return lines;
  }
  // Reads a key of OPTIONS back from disk with three outcomes: its value, an empty string for a
  // key that is there without a value, and "<missing>" for a key that is not there.
  QString Key(const char* key) {
    QString value;
    const int32_t status = IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QString::fromLatin1(key), value);
    if (status == clsIniReader::kKeyFound) return value;
    // An empty value reads as missing; tell the two apart by the line itself.
    return ReadFile(QStringLiteral("Settings.ini")).contains("\r\n" + QByteArray(key) + "=\r\n")
               ? QString()
               : QStringLiteral("<missing>");
  }
  // The six check boxes as '1' (ticked) or '0', in the order of the settings keys they stand for:
  // hidden partitions, empty file systems, target folder, temporary files, notice, recognition.
  static std::string Boxes(const frmOptions& form) {
    // Only a full tick gives '1'; a greyed box gives '0'. "000001" therefore means that just the
    // recognition box is ticked. The order of the list below must stay in step with the strings in
    // the case tables.
    std::string boxes;
    for (const QCheckBox* box : {form.chkIgnoreHiddenPartitions, form.chkAllowEmptyFileSystems,
                                 form.chkTargetDirComesFromSourceDir, form.chkUseTemporaryFiles,
                                 form.chkDoNotShowSystemTrayDialog, form.chkUseDatabase})
      boxes += box->checkState() == Qt::Checked ? '1' : '0';
    return boxes;
  }
  // The two groups of buttons have arrays of different length, so each length gets an overload and
  // both share the template.
  static int SetButton(const std::array<QRadioButton*, 2>& buttons) { return SetButtonOf(buttons); }
  static int SetButton(const std::array<QRadioButton*, 3>& buttons) { return SetButtonOf(buttons); }
  // Gives the index of the first button that is set, or -1 when none is. Radio buttons of one
  // group exclude each other, so the first is also the only one.
  template <class Buttons>
  static int SetButtonOf(const Buttons& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->isChecked()) return static_cast<int>(i);
    return -1;
  }
};

// The test language answers text number N with "Text N", so an expected "Text 137" checks both
// that the caption was translated and that it uses the right number.
TEST_F(OptionsDialogTest, ShowsItsTranslatedTextsOnTheFirstTab) {
  WriteSettings("");
  frmOptions& form = Forms::frmOptions.Get();
  EXPECT_EQ(form.windowTitle(), "Text 137");
  EXPECT_EQ(form.SSTab->count(), 2);
  EXPECT_EQ(form.SSTab->tabText(0), "Text 123");
  EXPECT_EQ(form.SSTab->tabText(1), "Text 138");
  EXPECT_EQ(form.SSTab->currentIndex(), 0);
  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {form.chkIgnoreHiddenPartitions, "Text 324"}, {form.chkAllowEmptyFileSystems, "Text 323"},
      {form.chkTargetDirComesFromSourceDir, "Text 320"}, {form.chkUseTemporaryFiles, "Text 317"},
      {form.chkUseDatabase, "Text 277"}, {form.chkDoNotShowSystemTrayDialog, "Text 186"},
      {form.optSearchDrives[0], "Text 283"}, {form.optSearchDrives[1], "Text 284"},
      {form.optShowFixedDrives[0], "Text 253"}, {form.optShowFixedDrives[1], "Text 254"},
      {form.optShowFixedDrives[2], "Text 255"}, {form.cmdOK, "Text 125"}, {form.cmdCancel, "Text 126"}};
  // The object name goes into the message because a failure inside the loop would not tell which
  // control it was.
  for (const auto& [button, text] : buttons) EXPECT_EQ(button->text(), text) << button->objectName().toStdString();
  const std::pair<QLabel*, const char*> labels[] = {
      {form.labCompressFactor, "Text 309"}, {form.labCompressFactorOff, "Text 310"},
      {form.labCompressFactorLow, "Text 311"}, {form.labCompressFactorMedium, "Text 312"},
      {form.labCompressFactorHigh, "Text 313"}, {form.Label1, "Text 139"},
      {form.Label2, "Text 185"}, {form.Label3, "Text 316"}};
  for (const auto& [label, text] : labels) EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
  EXPECT_EQ(form.fraMounted->title(), "Text 282");
  EXPECT_EQ(form.FramePlus1->title(), "Text 252");
  EXPECT_EQ(form.fraImaging->title(), "Text 314");
  // These two frames carry no caption, and the translation must not give them one.
  EXPECT_EQ(form.Frame1->title(), QString());
  EXPECT_EQ(form.Frame2->title(), QString());
  EXPECT_FALSE(form.imgGeneral->pixmap().isNull());
  EXPECT_FALSE(form.imgDrives->pixmap().isNull());
  // Four positions, 0 to 3, for the four labels Off, Low, Medium and High. The range also decides
  // which stored COMPRESSFACTOR values can be loaded.
  EXPECT_EQ(form.sliCompressFactor->minimum(), 0);
  EXPECT_EQ(form.sliCompressFactor->maximum(), 3);
  // Checks the object names, not the members. For the two button arrays findChild stops at the
  // first match, so this proves one button of that name, not the full set.
  for (const char* name : {"SSTab", "chkIgnoreHiddenPartitions", "chkAllowEmptyFileSystems",
                           "chkTargetDirComesFromSourceDir", "chkUseTemporaryFiles", "chkUseDatabase",
                           "chkDoNotShowSystemTrayDialog", "fraMounted", "optSearchDrives", "FramePlus1",
                           "optShowFixedDrives", "cmbPreSelectedCFManufacterer", "fraImaging",
                           "sliCompressFactor", "labCompressFactor", "labCompressFactorOff",
                           "labCompressFactorLow", "labCompressFactorMedium", "labCompressFactorHigh",
                           "Label1", "Label2", "Label3", "imgGeneral", "imgDrives", "Frame1", "Frame2",
                           "cmdOK", "cmdCancel"})
    EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

// One row of the load test: the lines placed under [OPTIONS], then the state the controls must
// have after loading.
struct LoadCase {
  const char* name;
  const char* options;
  const char* boxes;  // see Boxes()
  int search;         // the set button of optSearchDrives
  int fixed;          // the set button of optShowFixedDrives
  bool imaging;       // the imaging frame is shown
  int slider;
};

// Covers defaults, odd values and values that stop the loading. A missing key leaves its box
// clear, except for the recognition box, which is ticked by default.
TEST_F(OptionsDialogTest, LoadShowsTheStoredOptions) {
  // The last three rows show the load order, which is that of the code and not of the file. With
  // ALLOWEMPTYFILESYSTEMS=yes the hidden partitions box is already loaded, though its key comes
  // later in the file, while TEMPFILES=1 is not reached and even the recognition box misses its
  // default tick: "100000". With SHOWFIXEDDRIVES=7 the imaging keys are not reached, and with
  // COMPRESSFACTOR=4 the frame is shown but the slider stays at 0.
  const LoadCase cases[] = {
      {"no keys at all", "", "000001", 0, 0, false, 0},
      {"every box on", "IGNOREHIDDENPARTITIONS=1\r\nALLOWEMPTYFILESYSTEMS=1\r\nTARGETDIRCREATEDBYDATADIR=1\r\n"
                       "TEMPFILES=1\r\nSYSTEMTRAYINFO=1\r\nUSEDATABASE=1",
       "111111", 0, 0, false, 0},
      {"every box off", "IGNOREHIDDENPARTITIONS=0\r\nALLOWEMPTYFILESYSTEMS=0\r\nTARGETDIRCREATEDBYDATADIR=0\r\n"
                        "TEMPFILES=0\r\nSYSTEMTRAYINFO=0\r\nUSEDATABASE=0",
       "000000", 0, 0, false, 0},
      {"notice value 2", "SYSTEMTRAYINFO=2", "000001", 0, 0, false, 0},
      {"a fraction that rounds to 1 ticks", "TEMPFILES=1.4", "000101", 0, 0, false, 0},
      {"an empty value counts as missing", "USEDATABASE=", "000001", 0, 0, false, 0},
      {"search every disk, all fixed disks", "SEARCHNOTMOUNTEDDRIVES=1\r\nSHOWFIXEDDRIVES=2", "000001", 1, 2,
       false, 0},
      {"search value 3 is button 0", "SEARCHNOTMOUNTEDDRIVES=3\r\nSHOWFIXEDDRIVES=1", "000001", 0, 1, false, 0},
      {"imaging missing, slider still loaded", "COMPRESSFACTOR=2", "000001", 0, 0, false, 2},
      {"imaging 0", "ENABLEIMAGING=0\r\nCOMPRESSFACTOR=3", "000001", 0, 0, false, 3},
      {"imaging on", "ENABLEIMAGING=1\r\nCOMPRESSFACTOR=1", "000001", 0, 0, true, 1},
      {"imaging on as any other number", "ENABLEIMAGING=-2", "000001", 0, 0, true, 0},
      // A value that names no control state ends the loading where it stands.
      {"no such fixed-disk button", "SHOWFIXEDDRIVES=7\r\nENABLEIMAGING=1\r\nCOMPRESSFACTOR=3", "000001", 0, 0,
       false, 0},
      {"a box value that is no number", "ALLOWEMPTYFILESYSTEMS=yes\r\nIGNOREHIDDENPARTITIONS=1\r\nTEMPFILES=1",
       "100000", 0, 0, false, 0},
      {"a slider position beyond the slider", "ENABLEIMAGING=1\r\nCOMPRESSFACTOR=4", "000001", 0, 0, true, 0},
  };
  for (const LoadCase& c : cases) {
    WriteSettings("[OPTIONS]\r\n" + QByteArray(c.options) + "\r\n");
    frmOptions& form = Forms::frmOptions.Get();
    EXPECT_EQ(Boxes(form), c.boxes) << c.name;
    EXPECT_EQ(SetButton(form.optSearchDrives), c.search) << c.name;
    EXPECT_EQ(SetButton(form.optShowFixedDrives), c.fixed) << c.name;
    // The form is not shown in this test, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the frame would appear if the form did.
    EXPECT_EQ(form.fraImaging->isVisibleTo(&form), c.imaging) << c.name;
    EXPECT_EQ(form.sliCompressFactor->value(), c.slider) << c.name;
    // Loading sets the controls from code, and that must not count as a change made by the user.
    EXPECT_EQ(form.OptionsChanged, VbFalse) << c.name;
    // The next row needs a form that reads the new file; without the unload, Get() would hand back
    // the loaded one.
    Forms::frmOptions.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Compares the whole file, which fixes the order of the keys, the blank line before the new
// section and the untouched GENERAL part. USEDATABASE is the one box stored as 1, CFMANUFACTURER
// is stored empty because no maker is chosen, and ENABLEIMAGING must not appear.
TEST_F(OptionsDialogTest, OkWithoutAnyKeyWritesEveryOptionInItsOrder) {
  WriteSettings("");
  // The arrow loads the form on first use, so a single line opens the dialog and confirms it.
  Forms::frmOptions->cmdOK->click();
  EXPECT_FALSE(Forms::frmOptions.IsLoaded());
  EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")),
            kGeneral +
                "\r\n[OPTIONS]\r\nIGNOREHIDDENPARTITIONS=0\r\nALLOWEMPTYFILESYSTEMS=0\r\n"
                "TARGETDIRCREATEDBYDATADIR=0\r\nTEMPFILES=0\r\nUSEDATABASE=1\r\nSYSTEMTRAYINFO=0\r\n"
                "SEARCHNOTMOUNTEDDRIVES=0\r\nSHOWFIXEDDRIVES=0\r\nCOMPRESSFACTOR=0\r\nCFMANUFACTURER=\r\n");
}

// One row of the save test: the stored options, an edit made on the loaded form, and the value
// that one key must have after OK. The edits are lambdas without captures, since only those
// convert to a plain function pointer.
struct SaveCase {
  const char* name;
  const char* options;
  void (*edit)(frmOptions&);
  const char* key;
  const char* written;
};

TEST_F(OptionsDialogTest, OkWritesWhatTheDialogShows) {
  // Rows with an empty edit show what OK does to a value the user left alone. SYSTEMTRAYINFO=2
  // loads as a clear box and so comes back as 0, while COMPRESSFACTOR=2 survives although its
  // frame is hidden.
  const SaveCase cases[] = {
      {"notice value 2 is written as 0", "SYSTEMTRAYINFO=2", [](frmOptions&) {}, "SYSTEMTRAYINFO", "0"},
      {"notice box ticked", "", [](frmOptions& f) { f.chkDoNotShowSystemTrayDialog->click(); },
       "SYSTEMTRAYINFO", "1"},
      {"recognition box cleared", "", [](frmOptions& f) { f.chkUseDatabase->click(); }, "USEDATABASE", "0"},
      {"greyed box is not ticked", "TEMPFILES=1",
       [](frmOptions& f) {
         // The box starts ticked from TEMPFILES=1. Greying it must turn the stored value into 0,
         // as saving counts nothing but a full tick.
         f.chkUseTemporaryFiles->setTristate(true);
         f.chkUseTemporaryFiles->setCheckState(Qt::PartiallyChecked);
       },
       "TEMPFILES", "0"},
      {"search every disk", "", [](frmOptions& f) { f.optSearchDrives[1]->click(); }, "SEARCHNOTMOUNTEDDRIVES",
       "1"},
      {"fixed disks on USB and PCMCIA", "", [](frmOptions& f) { f.optShowFixedDrives[1]->click(); },
       "SHOWFIXEDDRIVES", "1"},
      {"hidden imaging slider kept", "COMPRESSFACTOR=2", [](frmOptions&) {}, "COMPRESSFACTOR", "2"},
      {"slider moved", "ENABLEIMAGING=1", [](frmOptions& f) { f.sliCompressFactor->setValue(3); },
       "COMPRESSFACTOR", "3"},
      {"imaging switch never written", "", [](frmOptions&) {}, "ENABLEIMAGING", "<missing>"},
      {"imaging 0 stays 0", "ENABLEIMAGING=0", [](frmOptions&) {}, "ENABLEIMAGING", "0"},
  };
  for (const SaveCase& c : cases) {
    WriteSettings("[OPTIONS]\r\n" + QByteArray(c.options) + "\r\n");
    frmOptions& form = Forms::frmOptions.Get();
    c.edit(form);
    // OK unloads the dialog when the write succeeds, so the result is read from the file and not
    // from the form.
    form.cmdOK->click();
    EXPECT_FALSE(Forms::frmOptions.IsLoaded()) << c.name;
    EXPECT_EQ(Key(c.key), QString::fromLatin1(c.written)) << c.name;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The file must keep its bytes whichever way the dialog is left without OK.
TEST_F(OptionsDialogTest, CancelAndEscapeStoreNothing) {
  for (bool escape : {false, true}) {
    // Starts from TEMPFILES=0, so the click below would turn it into 1 if anything were stored.
    const QByteArray before = kGeneral + "[OPTIONS]\r\nTEMPFILES=0\r\n";
    WriteFile(QStringLiteral("Settings.ini"), before);
    frmOptions& form = Forms::frmOptions.Get();
    form.chkUseTemporaryFiles->click();
    form.optSearchDrives[1]->click();
    // QDialog answers the Escape key with reject(), so calling it takes the same path without a
    // key event.
    if (escape)
      form.reject();
    else
      form.cmdCancel->click();
    EXPECT_FALSE(Forms::frmOptions.IsLoaded()) << escape;
    EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), before) << escape;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// One row of the maker test: how many makers the file lists and which id is saved, then the
// expected list length, the chosen index and the id stored by OK.
struct ManufacturerCase {
  const char* name;
  int companies;
  const char* saved;  // CFMANUFACTURER of OPTIONS; null for none
  int listed;
  int selected;
  const char* written;  // CFMANUFACTURER after OK
};

TEST_F(OptionsDialogTest, ManufacturerListAndChoice) {
  // List positions count from 0 while makers count from 1, so ID2 is index 1 and ID100 is index
  // 99. An id that matches no maker selects nothing and is replaced by an empty value on OK. With
  // 101 makers the list stops at 100 and loading ends before the choice is made, so ID5 stays
  // unselected although it is in the list.
  const ManufacturerCase cases[] = {
      {"saved id selects its maker", 3, "ID2", 3, 1, "ID2"},
      {"ids compare in upper case", 3, "id3", 3, 2, "ID3"},
      {"unknown id leaves no selection", 3, "NOSUCH", 3, -1, ""},
      {"no saved id", 3, nullptr, 3, -1, ""},
      {"empty saved id", 3, "", 3, -1, ""},
      {"no makers at all", 0, "ID1", 0, -1, ""},
      {"a full table selects its last maker", 100, "ID100", 100, 99, "ID100"},
      {"a 101st maker ends the loading", 101, "ID5", 100, -1, ""},
  };
  for (const ManufacturerCase& c : cases) {
    QByteArray options = "[OPTIONS]\r\n";
    // A null id leaves the key out; an empty one writes "CFMANUFACTURER=" with nothing after it.
    // Both must end without a selection.
    if (c.saved) options += "CFMANUFACTURER=" + QByteArray(c.saved) + "\r\n";
    WriteSettings(options + "\r\n" + Companies(c.companies));
    frmOptions& form = Forms::frmOptions.Get();
    QComboBox* box = form.cmbPreSelectedCFManufacterer;
    // Ends the test on a wrong count, because the item looked up next depends on it.
    ASSERT_EQ(box->count(), c.listed) << c.name;
    if (c.listed > 0) {
      EXPECT_EQ(box->itemText(c.listed - 1), QStringLiteral("Maker %1").arg(c.listed)) << c.name;
    }
    EXPECT_EQ(box->currentIndex(), c.selected) << c.name;
    // Entry 0 stays blank: COMPANY1 goes into entry 1, one place ahead of its position in the
    // list.
    EXPECT_EQ(form.Manufacturers[0].DisplayName, QString()) << c.name;
    EXPECT_EQ(form.OptionsChanged, VbFalse) << c.name;
    form.cmdOK->click();
    EXPECT_EQ(Key("CFMANUFACTURER"), QString::fromLatin1(c.written)) << c.name;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The saved "a" matches id A and selects the first entry, yet OK stores B. The id is found again
// through the name shown, and of two makers with one name the last wins.
TEST_F(OptionsDialogTest, MakersOfTheSameNameStoreTheIdOfTheLastOne) {
  WriteSettings("[OPTIONS]\r\nCFMANUFACTURER=a\r\n\r\n[CFMANUFACTURER]\r\nCOMPANY1=Maker,A\r\nCOMPANY2=Maker,B\r\n");
  frmOptions& form = Forms::frmOptions.Get();
  EXPECT_EQ(form.cmbPreSelectedCFManufacterer->currentIndex(), 0);
  form.cmdOK->click();
  EXPECT_EQ(Key("CFMANUFACTURER"), "B");
}

// An entry is split at its commas and the parts are trimmed: "  Big Maker ,  BIG , extra" gives
// the name "Big Maker" and the id "BIG", and the third part is dropped. An entry without a comma
// is all name and has an empty id.
TEST_F(OptionsDialogTest, ManufacturerEntriesAreTrimmedFields) {
  WriteSettings("[CFMANUFACTURER]\r\nCOMPANY1=  Big Maker ,  BIG , extra\r\nCOMPANY2=NoId\r\n");
  frmOptions& form = Forms::frmOptions.Get();
  EXPECT_EQ(form.Manufacturers[1].DisplayName, "Big Maker");
  EXPECT_EQ(form.Manufacturers[1].Id, "BIG");
  EXPECT_EQ(form.Manufacturers[2].DisplayName, "NoId");
  EXPECT_EQ(form.Manufacturers[2].Id, QString());
  EXPECT_EQ(form.Manufacturers[3].DisplayName, QString());
}

// One row of the change test: an action on the shown form and the OptionsChanged value expected
// right after it.
struct ChangeCase {
  const char* name;
  void (*touch)(frmOptions&);
  VbBoolean changed;
};

// The recognition box, the two button groups and the maker box set OptionsChanged; the other boxes
// and the slider leave it VbFalse, though OK stores them as well.
TEST_F(OptionsDialogTest, OnlyOptionsThatTheScanReadsMarkAChange) {
  const ChangeCase cases[] = {
      {"temporary files box", [](frmOptions& f) { f.chkUseTemporaryFiles->click(); }, VbFalse},
      {"hidden partitions box", [](frmOptions& f) { f.chkIgnoreHiddenPartitions->click(); }, VbFalse},
      {"empty file systems box", [](frmOptions& f) { f.chkAllowEmptyFileSystems->click(); }, VbFalse},
      {"target folder box", [](frmOptions& f) { f.chkTargetDirComesFromSourceDir->click(); }, VbFalse},
      {"notice box", [](frmOptions& f) { f.chkDoNotShowSystemTrayDialog->click(); }, VbFalse},
      {"slider", [](frmOptions& f) { f.sliCompressFactor->triggerAction(QSlider::SliderSingleStepAdd); },
       VbFalse},
      {"recognition box", [](frmOptions& f) { f.chkUseDatabase->click(); }, VbTrue},
      {"search button", [](frmOptions& f) { f.optSearchDrives[1]->click(); }, VbTrue},
      {"fixed-disk button", [](frmOptions& f) { f.optShowFixedDrives[2]->click(); }, VbTrue},
      {"maker chosen from the list",
       [](frmOptions& f) {
         // Goes through the popup list as a user would: from Maker 1, Down moves to Maker 2 and
         // Return takes it. Setting the index from code would not count as a choice by the user.
         f.cmbPreSelectedCFManufacterer->showPopup();
         QTest::keyClick(f.cmbPreSelectedCFManufacterer->view(), Qt::Key_Down);
         QTest::keyClick(f.cmbPreSelectedCFManufacterer->view(), Qt::Key_Return);
       },
       VbTrue},
      {"key typed into the maker box", [](frmOptions& f) { QTest::keyClick(f.cmbPreSelectedCFManufacterer, Qt::Key_M); },
       VbTrue},
      {"arrow key on the maker box", [](frmOptions& f) { QTest::keyClick(f.cmbPreSelectedCFManufacterer, Qt::Key_Down); },
       VbTrue},
      {"tab out of the maker box", [](frmOptions& f) { QTest::keyClick(f.cmbPreSelectedCFManufacterer, Qt::Key_Tab); },
       VbFalse},
      {"Enter on the maker box presses OK",
       [](frmOptions& f) {
         // Enter reaches the default button, which stores and unloads. The caller still reads
         // OptionsChanged from this form afterwards, which works because the deferred deletes are
         // flushed only at the end of the round.
         QTest::keyClick(f.cmbPreSelectedCFManufacterer, Qt::Key_Return);
         EXPECT_FALSE(Forms::frmOptions.IsLoaded()) << "the dialog stays open";
       },
       VbFalse},
  };
  for (const ChangeCase& c : cases) {
    // The start values leave room for each action: search button 0 and fixed-disk button 1 are
    // set, so buttons 1 and 2 are real changes, the imaging frame with the slider is shown, and
    // Maker 1 has a next maker below it.
    WriteSettings("[OPTIONS]\r\nSEARCHNOTMOUNTEDDRIVES=0\r\nSHOWFIXEDDRIVES=1\r\nENABLEIMAGING=1\r\n"
                  "CFMANUFACTURER=ID1\r\n\r\n" +
                  Companies(3));
    frmOptions& form = Forms::frmOptions.Get();
    // The popup needs a visible dialog, and QDialog passes Enter on only to a default button that
    // is visible.
    form.show();
    c.touch(form);
    EXPECT_EQ(form.OptionsChanged, c.changed) << c.name;
    Forms::frmOptions.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Complements the change test: a key on the closed maker box marks a change there, but it must not
// move the selection or alter the stored id.
TEST_F(OptionsDialogTest, TypedKeysDoNotChooseAMaker) {
  WriteSettings("[OPTIONS]\r\nCFMANUFACTURER=ID1\r\n\r\n" + Companies(3));
  frmOptions& form = Forms::frmOptions.Get();
  form.show();
  // A plain combo box would follow several of these keys: Down would go from Maker 1 to Maker 2
  // and End to Maker 3.
  for (Qt::Key key : {Qt::Key_M, Qt::Key_Down, Qt::Key_End, Qt::Key_PageDown, Qt::Key_3})
    QTest::keyClick(form.cmbPreSelectedCFManufacterer, key);
  EXPECT_EQ(form.cmbPreSelectedCFManufacterer->currentIndex(), 0);
  form.cmdOK->click();
  EXPECT_EQ(Key("CFMANUFACTURER"), "ID1");
}

// The dialog has to report a settings file it cannot write and stay open, so that the user can try
// again or cancel.
TEST_F(OptionsDialogTest, AFailedWriteIsShownAndKeepsTheDialogOpen) {
  const QByteArray before = kGeneral + "[OPTIONS]\r\nTEMPFILES=0\r\n";
  WriteFile(QStringLiteral("Settings.ini"), before);
  frmOptions& form = Forms::frmOptions.Get();
  form.chkUseTemporaryFiles->click();
  // Without the read-only mark the write would succeed and the test would prove nothing, hence the
  // assertion.
  ASSERT_TRUE(SetFileAttributesA(TextToAnsi(SettingsPath).constData(), FILE_ATTRIBUTE_READONLY));
  // Has to exist before OK is clicked, as the message box would otherwise wait for an answer.
  MessageBoxCatcher catcher;
  bool stayedOpen = false;
  // ShowModal() blocks, so the clicks are queued first and run inside its loop. The captured
  // locals outlive the lambda because ShowModal() returns before they go out of scope.
  QTimer::singleShot(0, [&form, &stayedOpen] {
    form.cmdOK->click();
    // Noted before Cancel, which unloads the form. Cancel is also what ends the modal loop here.
    stayedOpen = Forms::frmOptions.IsLoaded() && form.isVisible();
    form.cmdCancel->click();
  });
  form.ShowModal();
  EXPECT_TRUE(stayedOpen);
  // The checks below index the first message, so the count has to hold before they run.
  ASSERT_EQ(catcher.Caught().size(), 1);
  EXPECT_EQ(catcher.Caught()[0].text, "Text 240 " + SettingsPath);
  EXPECT_EQ(catcher.Caught()[0].title, kAppTitle);
  EXPECT_EQ(catcher.Caught()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(ReadFile(QStringLiteral("Settings.ini")), before);
  EXPECT_FALSE(Forms::frmOptions.IsLoaded());
}

// Here the folder is missing, not the file locked, and OK must again show a message and leave the
// form loaded.
TEST_F(OptionsDialogTest, AVanishedSettingsFolderIsShown) {
  WriteSettings("");
  frmOptions& form = Forms::frmOptions.Get();
  // Changed only after the form has loaded, so that just the saving meets the missing folder.
  SettingsPath = HostPath(QStringLiteral("gone/Settings.ini"));
  MessageBoxCatcher catcher;
  form.cmdOK->click();
  ASSERT_EQ(catcher.Caught().size(), 1);
  EXPECT_TRUE(catcher.Caught()[0].text.endsWith(SettingsPath));
  EXPECT_TRUE(Forms::frmOptions.IsLoaded());
}

}  // namespace
