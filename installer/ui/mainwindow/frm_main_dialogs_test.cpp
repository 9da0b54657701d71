/*
 * Exercises the options and drive properties dialogs through the main window's own menu and
 * toolbar actions, and checks what each leaves in the settings file and in drive record 1. The
 * fixture registers the window's surroundings, writes known settings and takes the main form, so
 * each test starts from a known manufacturer and probing option. Since a modal dialog blocks the
 * trigger that opens it, WhileShown must queue the clicks first. ManualGeometry serves as the
 * probe for a rescan, because a scan clears it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "forms/frm_drive_properties.h"
#include "forms/frm_options.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "testing/leak_suppressions.h"

namespace {

class MainWindowDialogsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    // The preselected manufacturer is ID1, the first of the two listed, so that a single step down
    // the list lands on ID2.
    WriteSettings("SHOWFIXEDDRIVES=2\r\nSEARCHNOTMOUNTEDDRIVES=1\r\nCFMANUFACTURER=ID1",
                  "[CFMANUFACTURER]\r\nCOMPANY1=Maker One,ID1\r\nCOMPANY2=Maker Two,ID2\r\n");
    form_ = &Forms::frmMain.Get();
  }
  // The dialogs are global form instances: one left loaded would carry its state into the next
  // test, so both go before the base fixture is torn down.
  void TearDown() override {
    Forms::frmOptions.Unload();
    Forms::frmDriveProperties.Unload();
    MainWindowTest::TearDown();
  }
  QString Key(const char* key) {
    QString value;
    IniReader.ReadKey(SettingsPath, QStringLiteral("OPTIONS"), QString::fromLatin1(key), value);
    return value;
  }
  // Runs act on the dialog while it is shown modally, and notes whether the main window owns it.
  template <class Form>
  void WhileShown(FormInstance<Form>& instance, std::function<void(Form&)> act) {
    // A zero timer fires only once an event loop runs, here the dialog's own while the trigger is
    // still waiting. The action has to close the dialog, or the trigger never returns.
    QTimer::singleShot(0, [this, &instance, act] {
      Form& dialog = instance.Get();
      ownedModally_ = dialog.isVisible() && dialog.isModal() && dialog.parentWidget() == form_;
      act(dialog);
    });
  }

  frmMain* form_ = nullptr;
  bool ownedModally_ = false;
};

// One visit to the options dialog: what is touched before OK, the key and value then expected in
// the settings, and whether a scan must follow.
struct OptionsCase {
  const char* name;
  void (*touch)(frmOptions&);
  const char* key;
  const char* written;
  bool rescan;
};

TEST_F(MainWindowDialogsTest, OptionsFromTheMenuRescanOnlyForOptionsTheScanReads) {
  const OptionsCase cases[] = {
      {"temporary files box", [](frmOptions& f) { f.chkUseTemporaryFiles->click(); }, "TEMPFILES", "1", false},
      {"manufacturer from the list",
       [](frmOptions& f) {
         // The choice is made with keys in the open list, as an operator would make it: Down moves
         // from ID1 to ID2 and Return accepts it.
         f.cmbPreSelectedCFManufacterer->showPopup();
         QTest::keyClick(f.cmbPreSelectedCFManufacterer->view(), Qt::Key_Down);
         QTest::keyClick(f.cmbPreSelectedCFManufacterer->view(), Qt::Key_Return);
       },
       "CFMANUFACTURER", "ID2", true},
      {"nothing touched", [](frmOptions&) {}, "USEDATABASE", "1", false},
  };
  for (const OptionsCase& c : cases) {
    // A manual geometry survives only as long as no scan replaces the record.
    DriveTable[1].ManualGeometry = VbTrue;
    WhileShown<frmOptions>(Forms::frmOptions, [&c](frmOptions& dialog) {
      c.touch(dialog);
      dialog.cmdOK->click();
    });
    form_->MNU_OPTIONS->trigger();
    EXPECT_TRUE(ownedModally_) << c.name;
    EXPECT_FALSE(Forms::frmOptions.IsLoaded()) << c.name;
    EXPECT_EQ(Key(c.key), QString::fromLatin1(c.written)) << c.name;
    // A cleared flag means the record was replaced by a scan; a flag still set means none ran. The
    // manufacturer case expects the first, the other two the second.
    EXPECT_EQ(DriveTable[1].ManualGeometry == VbFalse, c.rescan) << c.name;
    EXPECT_NE(FindNode(form_->TreeView, QStringLiteral("DRIVE:1")), nullptr) << c.name;
  }
}

TEST_F(MainWindowDialogsTest, CancelledOptionsStoreNothingAndDoNotRescan) {
  DriveTable[1].ManualGeometry = VbTrue;
  // An option is changed before Cancel, so the unchanged key shows that the change was dropped and
  // not merely that nothing was touched.
  WhileShown<frmOptions>(Forms::frmOptions, [](frmOptions& dialog) {
    dialog.optSearchDrives[0]->click();
    dialog.cmdCancel->click();
  });
  form_->MNU_OPTIONS->trigger();
  EXPECT_TRUE(ownedModally_);
  EXPECT_EQ(Key("SEARCHNOTMOUNTEDDRIVES"), "1");
  EXPECT_EQ(DriveTable[1].ManualGeometry, VbTrue);
}

TEST_F(MainWindowDialogsTest, DrivePropertiesShowTheSelectedCardAndKeepItsManualGeometryUntilTheNextScan) {
  form_->TreeView_NodeClick(FindNode(form_->TreeView, QStringLiteral("DRIVE:1")));
  ASSERT_EQ(SelectedDrive, 1);
  QStringList shown;
  WhileShown<frmDriveProperties>(Forms::frmDriveProperties, [&shown](frmDriveProperties& dialog) {
    // The texts are copied while the dialog is open, because it is unloaded by the time the
    // trigger returns.
    shown = {dialog.labDriveNumber->text(), dialog.labVendorID->text(), dialog.labProductID->text(),
             dialog.labTyp->text(), dialog.windowTitle()};
    dialog.chkManalGeometry->click();
    dialog.txtTracksPerCylinder->setText(QStringLiteral("16"));
    dialog.txtSectorsPerTrack->setText(QStringLiteral("63"));
    dialog.txtBytesPerSector->setText(QStringLiteral("512"));
    dialog.cmdOK->click();
  });
  form_->ToolbarDeviceInfo->trigger();
  EXPECT_TRUE(ownedModally_);
  EXPECT_EQ(shown, QStringList({"1", "SanDisk", "SDCFB-64", "Text 110", "Text 220Text 110"}));
  EXPECT_FALSE(Forms::frmDriveProperties.IsLoaded());
  EXPECT_EQ(DriveTable[1].ManualGeometry, VbTrue);
  EXPECT_EQ(DriveTable[1].ManualTracksPerCylinder, 16);
  EXPECT_EQ(DriveTable[1].ManualSectorsPerTrack, 63);
  EXPECT_EQ(DriveTable[1].ManualBytesPerSector, 512);

  // The refresh builds a new record for the disk, which drops the geometry entered by hand.
  form_->ToolbarRefresh->trigger();
  EXPECT_EQ(DriveTable[1].ManualGeometry, VbFalse);
}

}  // namespace
