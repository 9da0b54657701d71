/*
 * Loads the drive properties dialog against a prepared record in the global DriveTable and checks
 * what it shows, how presets fill the manual geometry boxes, and what OK or closing leaves in the
 * record. The fixture and the form communicate only through the globals DriveTable, CFCardPresets
 * and SelectedDrive, so a test changes these first and calls Load afterwards. Tests that loop over
 * a table of cases end each pass with Reload, so the next Load starts from a new form. Texts such
 * as "Text 221" pin the number of a language text, not its wording.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "drive_record.h"
#include "forms/frm_drive_properties.h"
#include "globals.h"
#include "program_version.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"
#include "testing/test_language_folder.h"

namespace {

// Not zero, so a dialog that read slot 0 instead of the selected disk would find an empty record
// and fail the checks.
constexpr int kDisk = 3;

// The numbers follow the order of the boxes in ManualTexts: tracks, sectors, bytes.
CFCardPreset Preset(const char* name, int32_t tracks, int32_t sectors, int32_t bytes) {
  CFCardPreset preset;
  preset.Name = QString::fromLatin1(name);
  preset.TracksPerCylinder = tracks;
  preset.SectorsPerTrack = sectors;
  preset.BytesPerSector = bytes;
  return preset;
}

// The tables are process-wide, so the fixture clears them both before and after each test;
// otherwise records or presets of one test would show up in the next.
class DrivePropertiesTest : public TestLanguageFolder {
 protected:
  void SetUp() override {
    TestLanguageFolder::SetUp();
    for (DriveRecord& record : DriveTable) record = DriveRecord{};
    CFCardPresets.Clear();
    SelectedDrive = kDisk;
    DriveRecord& r = DriveTable[kDisk];
    // 64 * 1048576 + 524288 is 67633152 bytes, exactly 64.5 times 1048576, which makes the size
    // label prove that a fraction is shown.
    r.DiskSize = 64 * 1048576 + 524288;
    r.MediaType = kMediaTypeRemovable;
    r.Accessible = VbTrue;
    r.PartitionCnt = 2;
    r.BusType = "USB";
    r.VendorID = "SanDisk";
    r.ProductID = "SDCFB-64";
    r.ProductRevision = "HDX 4.04";
    r.SerialNumber = "X1234";
    r.TracksPerCylinder = 8;
    r.SectorsPerTrack = 32;
    r.BytesPerSector = 512;
    // These differ from the detected 8, 32 and 512 so that a test can tell which geometry a box
    // shows. ManualGeometry itself keeps its default, so the dialog opens with the box unticked.
    r.ManualTracksPerCylinder = 4;
    r.ManualSectorsPerTrack = 17;
    r.ManualBytesPerSector = 1024;
    r.CFSizeMB = 64;
    r.Description = "SanDisk CompactFlash 64 MB";
    r.AutoDetectGeometryMethod = 1;
  }
  void TearDown() override {
    // The form goes before the tables it was loaded from are reset. Sending the DeferredDelete
    // events carries out pending deleteLater calls here instead of leaving them to a later event
    // loop.
    Forms::frmDriveProperties.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (DriveRecord& record : DriveTable) record = DriveRecord{};
    CFCardPresets.Clear();
    SelectedDrive = -1;
    TestLanguageFolder::TearDown();
  }
  static frmDriveProperties& Load() { return Forms::frmDriveProperties.Get(); }
  // Only unloads, despite the name: the next Load brings up the form again, and with it the
  // current state of the record. References obtained from an earlier Load must not be used after
  // this.
  static void Reload() {
    Forms::frmDriveProperties.Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static QStringList ManualTexts(const frmDriveProperties& form) {
    return {form.txtTracksPerCylinder->text(), form.txtSectorsPerTrack->text(), form.txtBytesPerSector->text()};
  }
  // Puts the flag first, then tracks, sectors and bytes. The flag appears as a number, so VbTrue
  // reads "-1" and VbFalse "0".
  static QStringList StoredGeometry() {
    const DriveRecord& r = DriveTable[kDisk];
    return {QString::number(r.ManualGeometry), QString::number(r.ManualTracksPerCylinder),
            QString::number(r.ManualSectorsPerTrack), QString::number(r.ManualBytesPerSector)};
  }
};

TEST_F(DrivePropertiesTest, ShowsTheRecordOfTheSelectedDrive) {
  frmDriveProperties& form = Load();
  EXPECT_EQ(form.SSTab1->currentIndex(), 0);
  EXPECT_EQ(form.SSTab1->tabText(0), "Text 221");
  EXPECT_EQ(form.SSTab1->tabText(1), "Text 222");
  // The caption is text 220 directly followed by the media type's text, without a space between
  // them.
  EXPECT_EQ(form.windowTitle(), "Text 220Text 110");
  // Mixes values copied from the record with derived ones: the size in megabytes, the description
  // with " :" appended, and the language texts chosen for access, media type and detection method.
  const std::pair<QLabel*, const char*> shown[] = {
      {form.labDriveNumber, "3"},          {form.labDiskSize, "64.5 MBytes"},
      {form.labPartitionen, "2"},          {form.labGesperrt, "Text 242"},
      {form.labTyp, "Text 110"},           {form.labBUS, "USB"},
      {form.labVendorID, "SanDisk"},       {form.labProductID, "SDCFB-64"},
      {form.labProductRevision, "HDX 4.04"}, {form.labSerialNumber, "X1234"},
      {form.labTracksPerCylinder, "8"},    {form.labSectorsPerTrack, "32"},
      {form.labBytesPerSector, "512"},     {form.labCFSize, "64"},
      {form.labDescription, "SanDisk CompactFlash 64 MB :"}, {form.labMethod, "Text 275"}};
  for (const auto& [label, text] : shown) EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
  // The manual boxes are filled from the record even though manual geometry is off and their frame
  // is disabled.
  EXPECT_EQ(ManualTexts(form), QStringList({"4", "17", "1024"}));
  EXPECT_FALSE(form.chkManalGeometry->isChecked());
  EXPECT_FALSE(form.fraManualGeometry->isEnabled());
  EXPECT_TRUE(form.fraAutomaticGeometry->isEnabled());
  EXPECT_EQ(form.chkManalGeometry->text(), "Text 238");
  EXPECT_EQ(form.fraManualGeometry->title(), "Text 256");
  EXPECT_EQ(form.fraAutomaticGeometry->title(), "Text 233");
  EXPECT_EQ(form.cmdUsePresets->text(), "Text 239");
  EXPECT_EQ(form.cmdOK->text(), "Text 125");
  for (QLabel* label : form.Label) EXPECT_TRUE(label->text().startsWith("Text 2")) << label->objectName().toStdString();
  // Looks the controls up by object name, which fails if a control was created without its name
  // being set.
  for (const char* name : {"SSTab1", "labDriveNumber", "labGesperrt", "labTyp", "labBUS", "labMethod",
                           "chkManalGeometry", "fraManualGeometry", "fraAutomaticGeometry",
                           "txtTracksPerCylinder", "txtSectorsPerTrack", "txtBytesPerSector",
                           "cmbManualGeometrie", "cmdUsePresets", "cmdOK", "Label1", "Label18"})
    EXPECT_NE(form.findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

// The label is a pointer to member because the form it belongs to exists only once the loop has
// called Load. The change is a plain function pointer, so its lambdas cannot capture anything.
struct ShowCase {
  const char* name;
  void (*change)(DriveRecord&);
  QLabel* frmDriveProperties::*label;
  const char* text;
};

TEST_F(DrivePropertiesTest, RecordDetailsAsTheyAreShown) {
  const ShowCase cases[] = {
      {"empty description", [](DriveRecord& r) { r.Description.clear(); }, &frmDriveProperties::labDescription,
       "Text 315"},
      {"media type 12", [](DriveRecord& r) { r.MediaType = kMediaTypeFixed; }, &frmDriveProperties::labTyp,
       "Text 111"},
      {"media type 0", [](DriveRecord& r) { r.MediaType = kMediaTypeNone; }, &frmDriveProperties::labTyp,
       "Text 112"},
      {"another media type keeps the design text", [](DriveRecord& r) { r.MediaType = 5; },
       &frmDriveProperties::labTyp, ""},
      {"not accessible", [](DriveRecord& r) { r.Accessible = VbFalse; }, &frmDriveProperties::labGesperrt,
       "Text 241"},
      {"recognised by size", [](DriveRecord& r) { r.AutoDetectGeometryMethod = 2; },
       &frmDriveProperties::labMethod, "Text 276"},
      {"not recognised", [](DriveRecord& r) { r.AutoDetectGeometryMethod = 0; }, &frmDriveProperties::labMethod,
       "Text 337"},
      {"unknown method", [](DriveRecord& r) { r.AutoDetectGeometryMethod = 7; }, &frmDriveProperties::labMethod,
       "Text 337"},
      {"whole megabytes", [](DriveRecord& r) { r.DiskSize = 128 * 1048576; }, &frmDriveProperties::labDiskSize,
       "128 MBytes"},
  };
  // Each case starts from this copy, so it differs from the fixture's record in one field only and
  // earlier changes do not add up.
  const DriveRecord original = DriveTable[kDisk];
  for (const ShowCase& c : cases) {
    DriveTable[kDisk] = original;
    c.change(DriveTable[kDisk]);
    frmDriveProperties& form = Load();
    EXPECT_EQ((form.*c.label)->text(), QString::fromLatin1(c.text)) << c.name;
    // The caption must follow the type label in every case; for media type 5 that label is empty,
    // leaving just "Text 220".
    EXPECT_EQ(form.windowTitle(), "Text 220" + form.labTyp->text()) << c.name;
    Reload();
  }
}

TEST_F(DrivePropertiesTest, ManualGeometryOfTheRecordOpensTheManualFrame) {
  DriveTable[kDisk].ManualGeometry = VbTrue;
  frmDriveProperties& form = Load();
  EXPECT_TRUE(form.chkManalGeometry->isChecked());
  EXPECT_TRUE(form.fraManualGeometry->isEnabled());
  EXPECT_FALSE(form.fraAutomaticGeometry->isEnabled());
  // Clicking swaps the two frames in both directions, so exactly one of them is enabled after each
  // click.
  form.chkManalGeometry->click();
  EXPECT_FALSE(form.fraManualGeometry->isEnabled());
  EXPECT_TRUE(form.fraAutomaticGeometry->isEnabled());
  form.chkManalGeometry->click();
  EXPECT_TRUE(form.fraManualGeometry->isEnabled());
  EXPECT_FALSE(form.fraAutomaticGeometry->isEnabled());
}

TEST_F(DrivePropertiesTest, PresetListHoldsTheNamedPresetsAndShowsTheFirst) {
  CFCardPresets[1] = Preset("CF 16", 4, 32, 512);
  // The nameless entry sits between two named ones to show that the list skips a gap rather than
  // ending at it.
  CFCardPresets[2] = Preset("", 9, 9, 9);
  CFCardPresets[3] = Preset("CF 64", 8, 32, 512);
  frmDriveProperties& form = Load();
  QStringList names;
  for (int i = 0; i < form.cmbManualGeometrie->count(); ++i) names.append(form.cmbManualGeometrie->itemText(i));
  EXPECT_EQ(names, QStringList({"CF 16", "CF 64"}));
  EXPECT_EQ(form.cmbManualGeometrie->currentText(), "CF 16");
}

struct PresetCase {
  const char* name;
  const char* chosen;
  QStringList boxes;  // tracks, sectors, bytes afterwards
};

// Position in the list and position in the table differ once a nameless preset is skipped, so the
// cases pin a lookup by name. The empty text, "twin" and "CF 999" are not list entries;
// setCurrentText can put such a text into a combo box only if that is editable.
TEST_F(DrivePropertiesTest, UsePresetCopiesTheFirstPresetOfThatName) {
  CFCardPresets[1] = Preset("CF 16", 4, 32, 512);
  CFCardPresets[2] = Preset("Twin", 8, 32, 512);
  CFCardPresets[3] = Preset("", 6, 48, 256);
  CFCardPresets[4] = Preset("Twin", 16, 63, 512);
  const PresetCase cases[] = {
      {"listed preset", "CF 16", {"4", "32", "512"}},
      {"duplicate names take the lower entry", "Twin", {"8", "32", "512"}},
      {"an empty text takes the preset without a name", "", {"6", "48", "256"}},
      {"names compare exactly", "twin", {"4", "17", "1024"}},
      {"no such preset", "CF 999", {"4", "17", "1024"}},
  };
  for (const PresetCase& c : cases) {
    frmDriveProperties& form = Load();
    form.chkManalGeometry->click();  // the preset button sits in the manual frame
    form.cmbManualGeometrie->setCurrentText(QString::fromLatin1(c.chosen));
    form.cmdUsePresets->click();
    EXPECT_EQ(ManualTexts(form), c.boxes) << c.name;
    EXPECT_TRUE(form.chkManalGeometry->isChecked()) << c.name;
    Reload();
  }
}

// With the table cleared, the empty combo text matches a nameless entry whose values are zero, and
// these replace the 4, 17 and 1024 loaded from the record.
TEST_F(DrivePropertiesTest, WithoutPresetsUsePresetFillsZeros) {
  frmDriveProperties& form = Load();
  EXPECT_EQ(form.cmbManualGeometrie->count(), 0);
  EXPECT_EQ(form.cmbManualGeometrie->currentText(), QString());
  form.chkManalGeometry->click();
  form.cmdUsePresets->click();
  EXPECT_EQ(ManualTexts(form), QStringList({"0", "0", "0"}));
}

struct OkCase {
  const char* name;
  bool manual;
  QStringList texts;       // tracks, sectors, bytes
  const char* message;     // null: none
  bool closed;
  QStringList stored;      // ManualGeometry, tracks, sectors, bytes
  bool manualBefore = false;  // the record's ManualGeometry when the dialog opens
};

TEST_F(DrivePropertiesTest, OkChecksAndStoresTheManualGeometry) {
  // The leading "0" is the ManualGeometry flag, the rest the values that each pass writes into the
  // record before loading.
  const QStringList untouched = {"0", "4", "17", "1024"};
  // Two kinds of bad input are told apart. A text that is no number is reported even when the box
  // is unticked, while a number too large for 32 bits, such as 1E10, matters only when it would be
  // stored. Halves go to the even neighbour: 2.5 gives 2, 62.5 gives 62 and 511.5 gives 512.
  const OkCase cases[] = {
      {"manual geometry stored", true, {"16", "63", "512"}, nullptr, true, {"-1", "16", "63", "512"}},
      {"fractions round half to even", true, {"2.5", "62.5", "511.5"}, nullptr, true, {"-1", "2", "62", "512"}},
      {"unticked keeps the stored values", false, {"16", "63", "512"}, nullptr, true, untouched},
      {"unticking clears the manual geometry", false, {"16", "63", "512"}, nullptr, true, untouched, true},
      {"empty bytes per sector", true, {"16", "63", ""}, "Text 260", false, untouched},
      {"heads no number", true, {"x", "63", "512"}, "Text 261", false, untouched},
      {"sectors no number", true, {"16", "6 3", "512"}, "Text 262", false, untouched},
      {"checked also when unticked", false, {"16", "63", ""}, "Text 260", false, untouched},
      {"bytes beyond 32 bits", true, {"16", "63", "1E10"}, "Text 260", false, untouched},
      {"heads beyond 32 bits", true, {"4294967296", "63", "512"}, "Text 261", false, untouched},
      {"sectors beyond 32 bits", true, {"16", "-3000000000", "512"}, "Text 262", false, untouched},
      {"unticked ignores a value beyond 32 bits", false, {"16", "63", "1E10"}, nullptr, true, untouched},
  };
  for (const OkCase& c : cases) {
    // Set anew in each pass because a case that stores its geometry would otherwise change the
    // starting point of the next one.
    DriveTable[kDisk].ManualGeometry = c.manualBefore ? VbTrue : VbFalse;
    DriveTable[kDisk].ManualTracksPerCylinder = 4;
    DriveTable[kDisk].ManualSectorsPerTrack = 17;
    DriveTable[kDisk].ManualBytesPerSector = 1024;
    frmDriveProperties& form = Load();
    form.chkManalGeometry->setChecked(c.manual);
    form.txtTracksPerCylinder->setText(c.texts[0]);
    form.txtSectorsPerTrack->setText(c.texts[1]);
    form.txtBytesPerSector->setText(c.texts[2]);
    // Must exist before the click, since the message box is raised while the click is being
    // handled.
    MessageBoxCatcher catcher;
    form.cmdOK->click();
    if (c.message) {
      // An assertion rather than an expectation: the lines below index the first caught box and
      // must not run on an empty list.
      ASSERT_EQ(catcher.Caught().size(), 1) << c.name;
      EXPECT_EQ(catcher.Caught()[0].text, QString::fromLatin1(c.message)) << c.name;
      EXPECT_EQ(catcher.Caught()[0].title, kAppTitle) << c.name;
      EXPECT_EQ(catcher.Caught()[0].icon, QMessageBox::Information) << c.name;
    } else {
      EXPECT_TRUE(catcher.Caught().isEmpty()) << c.name;
    }
    // A rejected input has to leave the dialog open so that it can be corrected.
    EXPECT_EQ(!Forms::frmDriveProperties.IsLoaded(), c.closed) << c.name;
    EXPECT_EQ(StoredGeometry(), c.stored) << c.name;
    Reload();
  }
}

// Covers both ways out, reject for Escape and close for the window's close button, with valid
// values typed in that OK would have stored.
TEST_F(DrivePropertiesTest, ClosingWithoutOkStoresNothing) {
  for (bool escape : {false, true}) {
    const QStringList before = StoredGeometry();
    frmDriveProperties& form = Load();
    form.show();
    form.chkManalGeometry->setChecked(true);
    form.txtTracksPerCylinder->setText("16");
    form.txtSectorsPerTrack->setText("63");
    form.txtBytesPerSector->setText("512");
    if (escape)
      form.reject();
    else
      form.close();
    EXPECT_FALSE(Forms::frmDriveProperties.IsLoaded()) << escape;
    EXPECT_EQ(StoredGeometry(), before) << escape;
    Reload();
  }
}

TEST_F(DrivePropertiesTest, NoSelectedDriveShowsNothing) {
  // With -1 no record is selected: the labels keep their empty design text and the caption gets no
  // media type.
  SelectedDrive = -1;
  frmDriveProperties& form = Load();
  EXPECT_EQ(form.labDriveNumber->text(), QString());
  EXPECT_EQ(form.windowTitle(), "Text 220");
}

}  // namespace
