/*
 * Checks how the main form reacts to clicks in the drive tree: which drive becomes selected, what
 * the partition list shows and which toolbar buttons and write controls are on. A click handler
 * takes its data from the global DriveTable, so tests alter records there and click again to see
 * the effect. The write controls depend further on the operating system named in the combo box,
 * which is compared with OSTypeTable row by row.
 */
#include <gtest/gtest.h>

#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "global_functions.h"
#include "os_type_table.h"
#include "testing/leak_suppressions.h"

namespace {

// Works on the shared form held by Forms::frmMain, so unlike a form made with new it is not
// deleted here. The settings are written before the form is fetched, because the tests use its
// drive nodes at once without a scan of their own.
class DriveTreeTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    WriteSettings("SHOWFIXEDDRIVES=2\r\nSEARCHNOTMOUNTEDDRIVES=1\r\nENABLEIMAGING=1");
    form_ = &Forms::frmMain.Get();
  }
  // Calls the handler directly with the node found by key; no mouse event is involved.
  void Click(const char* key) { form_->TreeView_NodeClick(FindNode(form_->TreeView, QString::fromLatin1(key))); }
  QStringList Line(int index) {
    QStringList texts;
    // An index beyond the list gives a null item, so tests check the line count before they call
    // this.
    QTreeWidgetItem* line = form_->listViewPartitions->topLevelItem(index);
    for (int column = 0; column < 7; ++column) texts.append(line->text(column));
    return texts;
  }
  // True only if all four controls are on; a false result therefore proves just that at least one
  // is off.
  bool WriteControlsOn() {
    return form_->cmbOSType->isEnabled() && form_->txtSource->isEnabled() &&
           form_->SSTab->isEnabled() && form_->ToolbarWriteCF->isEnabled();
  }

  frmMain* form_ = nullptr;
};

TEST_F(DriveTreeTest, ClickOnAnAccessibleCardSelectsItAndListsItsPartitions) {
  Click("DRIVE:1");
  EXPECT_EQ(SelectedDrive, 1);
  EXPECT_TRUE(form_->ToolbarDeviceInfo->isEnabled());
  EXPECT_TRUE(WriteControlsOn());
  EXPECT_TRUE(form_->ToolbarPutImage->isEnabled());
  EXPECT_TRUE(form_->ToolbarGetImage->isEnabled());
  ASSERT_EQ(form_->listViewPartitions->topLevelItemCount(), 1);
  // Line numbers shown to the user start at 1 while the node key PART0 counts from 0. Texts 242
  // and 344 belong to a partition that is not hidden and has a formatted volume.
  EXPECT_EQ(Line(0), QStringList({"1.", DriveTable[1].Volumes[0].Volumename,
                                  FormatMB(DriveTable[1].Partitions[0].PartitionSize), "", "",
                                  "Text 242", "Text 344"}));
  EXPECT_EQ(NodeKey(form_->listViewPartitions->topLevelItem(0)), "PART0");
  EXPECT_EQ(SelectedPartition, 0);
  // The partition list's headers are translated.
  QTreeWidgetItem* header = form_->listViewPartitions->headerItem();
  const char* headers[] = {"Text 115", "Text 116", "Text 117", "Text 118", "Text 119", "Text 249", "Text 343"};
  for (int column = 0; column < 7; ++column) EXPECT_EQ(header->text(column), headers[column]);
}

// The card is clicked first so that there is a line to remove; an empty list alone would prove
// nothing.
TEST_F(DriveTreeTest, ClickOnABlankCardEmptiesTheList) {
  Click("DRIVE:1");
  Click("DRIVE:2");
  EXPECT_EQ(SelectedDrive, 2);
  EXPECT_EQ(form_->listViewPartitions->topLevelItemCount(), 0);
  EXPECT_EQ(SelectedPartition, 0);
  EXPECT_TRUE(WriteControlsOn());
}

TEST_F(DriveTreeTest, ClickOnADriveThatIsNotAccessibleKeepsTheListAndTheWriteControlsOff) {
  Click("DRIVE:1");
  // Changed after the tree was built, so the click must go by the current record and not by the
  // node's image.
  DriveTable[2].Accessible = VbFalse;
  Click("DRIVE:2");
  EXPECT_EQ(SelectedDrive, 2);
  EXPECT_TRUE(form_->ToolbarDeviceInfo->isEnabled());
  EXPECT_FALSE(WriteControlsOn());
  EXPECT_EQ(form_->listViewPartitions->topLevelItemCount(), 1);  // still the card's
}

TEST_F(DriveTreeTest, ClickOnTheRootDeselects) {
  Click("DRIVE:1");
  Click("DESKTOP");
  EXPECT_EQ(SelectedDrive, -1);
  EXPECT_FALSE(form_->ToolbarDeviceInfo->isEnabled());
  EXPECT_FALSE(WriteControlsOn());
  EXPECT_FALSE(form_->ToolbarPutImage->isEnabled());
}

TEST_F(DriveTreeTest, PartitionLinesShowHiddenAndUnformattedPartitions) {
  DriveRecord& drive = DriveTable[1];
  // The second partition exists only in the table. No rescan follows, as it would overwrite these
  // values from the disk.
  drive.PartitionCnt = 2;
  drive.Partitions[1].PartitionType = 0x16;
  drive.Partitions[1].Hidden = VbTrue;
  // One and a half MiB, 1572864 bytes, so the size is not a whole number of megabytes.
  drive.Partitions[1].PartitionSize = 3 * 1048576 / 2;
  drive.Partitions[1].DataDir = QStringLiteral("C:\\data\\");
  drive.Partitions[1].TargetDir = QStringLiteral("\\target");
  drive.Volumes[1].Format = 0;
  Click("DRIVE:1");
  ASSERT_EQ(form_->listViewPartitions->topLevelItemCount(), 2);
  EXPECT_EQ(Line(1), QStringList({"2.", "", FormatMB(3 * 1048576 / 2), "C:\\data\\", "\\target",
                                  "Text 241", "Text 345"}));
  EXPECT_EQ(NodeKey(form_->listViewPartitions->topLevelItem(1)), "PART1");
}

TEST_F(DriveTreeTest, RefreshWithoutASelectedDriveLeavesTheListEmpty) {
  Click("DRIVE:1");
  SelectedDrive = -1;
  // An arbitrary value that a refresh with no drive selected must leave as it is.
  SelectedPartition = 5;
  form_->RefreshPartitionList();
  EXPECT_EQ(form_->listViewPartitions->topLevelItemCount(), 0);
  EXPECT_EQ(SelectedPartition, 5);
}

TEST_F(DriveTreeTest, WriteControlsFollowTheOperatingSystemTable) {
  for (const OSTypeRecord& row : OSTypeTable) {
    // The first row without a name ends the used part of the table.
    if (row.Name.isEmpty()) break;
    form_->cmbOSType->setEditText(row.Name);
    form_->SetWriteControlsEnabled(VbTrue);
    EXPECT_EQ(form_->fraImageID->isEnabled(), row.ImageIdAllowed == VbTrue) << row.Name.toStdString();
    EXPECT_EQ(form_->fraHideSystemFiles->isEnabled(), row.HideSystemFilesAllowed == VbTrue);
    EXPECT_EQ(form_->fraMkeyCod->isEnabled(), row.MkeyCodAllowed == VbTrue);
    EXPECT_EQ(form_->frmBinCompress->isEnabled(), row.CompressionAllowed == VbTrue);
    EXPECT_EQ(form_->SSTab->isTabEnabled(1), row.ExtraFilesAllowed == VbTrue);
    EXPECT_EQ(form_->SSTab->currentIndex(), 0);
  }
  // A name that is not in the table still leaves the combo box usable, so another system can be
  // chosen, but the optional parts go off.
  form_->cmbOSType->setEditText(QStringLiteral("Unknown OS"));
  form_->SetWriteControlsEnabled(VbTrue);
  EXPECT_TRUE(form_->cmbOSType->isEnabled());
  EXPECT_FALSE(form_->fraImageID->isEnabled());
  EXPECT_FALSE(form_->SSTab->isTabEnabled(1));
  form_->SetWriteControlsEnabled(VbFalse);
  for (QWidget* control : std::initializer_list<QWidget*>{
           form_->labOSType, form_->cmbOSType, form_->SSTab, form_->txtSource, form_->cmdSource,
           form_->labOperatingSystem, form_->fraOperatingSystem, form_->fraOpertingsystemfiles,
           form_->fraImageID, form_->fraHideSystemFiles, form_->fraMkeyCod, form_->frmBinCompress})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  EXPECT_FALSE(form_->ToolbarWriteCF->isEnabled());
}

TEST_F(DriveTreeTest, ChoosingAnOperatingSystemSwitchesTheWriteControlsOn) {
  form_->SetWriteControlsEnabled(VbFalse);
  form_->SSTab->setEnabled(true);
  form_->cmbOSType->setEnabled(true);
  form_->cmbOSType->setCurrentIndex(2);
  // Setting the index from code does not emit activated, which Qt sends only for a user's choice,
  // so the test emits it itself.
  emit form_->cmbOSType->activated(2);
  EXPECT_TRUE(WriteControlsOn());
}

TEST_F(DriveTreeTest, HiddenImagingButtonsAreLeftAlone) {
  form_->ToolbarPutImage->setVisible(false);
  form_->ToolbarGetImage->setVisible(false);
  // With imaging enabled in the settings a visible button would be switched on by the next call; a
  // hidden one must keep this state.
  form_->ToolbarPutImage->setEnabled(false);
  form_->SetWriteControlsEnabled(VbTrue);
  EXPECT_FALSE(form_->ToolbarPutImage->isEnabled());
}

}  // namespace
