/*
 * Runs the main form's drive scan against an emulated machine and checks what it leaves in the
 * global DriveTable and in the tree. Tests write the settings first, because these decide which
 * disks are probed and shown, then scan and compare records, node keys and captions. The machine
 * holds a fixed disk 0, a partitioned card 1 and a blank card 2; some tests add a disk 3. A scan
 * returns 0 on success and 1 when it gives up. The last test does without the fixture, since it
 * needs a machine where the library is not registered.
 */
#include <gtest/gtest.h>

#include <QTreeWidgetItemIterator>

#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "cf_card_presets.h"
#include "global_functions.h"
#include "globals.h"
#include "testing/leak_suppressions.h"

namespace {

struct NodeView {
  QString key, parentKey, text, image, selectedImage;
};

// The iterator visits a parent before its children, so the root is entry 0 and the drives follow
// in tree order. For the root, NodeKey receives a null parent, and the tests expect an empty key
// from it.
std::vector<NodeView> Nodes(QTreeWidget* tree) {
  std::vector<NodeView> nodes;
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    nodes.push_back({NodeKey(*it), NodeKey((*it)->parent()), (*it)->text(0),
                     (*it)->data(0, kNodeImageRole).toString(),
                     (*it)->data(0, kNodeSelectedImageRole).toString()});
  return nodes;
}

QStringList NodeKeys(QTreeWidget* tree) {
  QStringList keys;
  for (const NodeView& node : Nodes(tree)) keys.append(node.key);
  return keys;
}

// Gives each test its own form on the machine prepared by MainWindowTest. DriveTable and the
// selection are globals outside the form, so tests set and read them directly.
class DriveScanTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    form_ = new frmMain;
  }
  // The form goes first, while what the base class set up still exists.
  void TearDown() override {
    delete form_;
    MainWindowTest::TearDown();
  }
  int32_t Scan() { return form_->GetAllDrives(form_->TreeView); }
  // Nothing stays open: the library has no disk, and a writer may open each card.
  void ExpectNoDiskOpen() {
    int32_t disk = 0, media = 0, letters = 0, heads = 0, sectors = 0, bytes = 0, count = 0;
    int64_t size = 0;
    // With no disk open the library must answer this error code. The result is cast to unsigned
    // because the code has its top bit set and would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<uint32_t>(DiskImageObject->GetDiskInfo(disk, media, letters, size, heads,
                                                                 sectors, bytes, count)),
              0x80080015u);
    // Opening and closing card 1 proves that no handle from the scan blocks a writer, and leaves
    // the library without a disk again.
    EXPECT_EQ(DiskImageObject->OpenDiskImage(1, VbTrue, VbFalse), 0);
    EXPECT_EQ(DiskImageObject->CloseDiskImage(), 0);
  }

  frmMain* form_ = nullptr;
};

TEST_F(DriveScanTest, ProbingEveryNumberFillsTheTableAndTheTree) {
  machine_->SetSystemDisk(0);
  WriteSettings("SHOWFIXEDDRIVES=2\r\nSEARCHNOTMOUNTEDDRIVES=1\r\nUSEDATABASE=0");
  // Numbers 5 and 40 have no disk. Stale values are planted in both to tell a probed number, whose
  // Accessible flag is reset, from one that the scan does not reach.
  DriveTable[5].VendorID = QStringLiteral("old");
  DriveTable[5].Accessible = VbTrue;
  DriveTable[40].VendorID = QStringLiteral("untouched");

  ASSERT_EQ(Scan(), 0);

  const std::vector<NodeView> nodes = Nodes(form_->TreeView);
  // The root and three drives; a failed assertion here stops the test before the indexing below
  // could run past the vector.
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes[0].key, "DESKTOP");
  EXPECT_EQ(nodes[0].parentKey, "");
  EXPECT_EQ(nodes[0].text, "Text 109");
  EXPECT_EQ(nodes[0].image, "Desktop");
  EXPECT_EQ(nodes[0].selectedImage, "Desktop");
  const struct {
    const char* key;
    const char* image;
    const char* selectedImage;
  } drives[] = {{"DRIVE:0", "FixedNotAccessible", "FixedNotAccessible"},
                {"DRIVE:1", "Removeable", "RemoveableSelected"},
                {"DRIVE:2", "Removeable", "RemoveableSelected"}};
  // Drive i is node i + 1, because node 0 is the root.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i + 1].key, drives[i].key);
    EXPECT_EQ(nodes[i + 1].parentKey, "DESKTOP");
    EXPECT_EQ(nodes[i + 1].image, drives[i].image) << drives[i].key;
    EXPECT_EQ(nodes[i + 1].selectedImage, drives[i].selectedImage) << drives[i].key;
  }
  // The card: removable, letter D, its FAT volume read through the library.
  const DriveRecord& card = DriveTable[1];
  EXPECT_EQ(card.Accessible, VbTrue);
  EXPECT_EQ(card.DiskNum, 1);
  EXPECT_EQ(card.MediaType, 11);
  // Bit 0 of the mask stands for A, so D is bit 3 and the mask is 8.
  EXPECT_EQ(card.LogicalDrives, 1 << 3);
  EXPECT_EQ(card.DiskSize, static_cast<int64_t>(scantest::kCardSize));
  EXPECT_EQ(card.BusType, "USB");
  EXPECT_EQ(card.VendorID, "SanDisk");
  EXPECT_EQ(card.ProductID, "SDCFB-64");
  EXPECT_EQ(card.ProductRevision, "1.0");
  EXPECT_EQ(card.SerialNumber, "EMU0001");
  EXPECT_EQ(card.PartitionCnt, 1);
  EXPECT_EQ(card.Partitions[0].PartitionType, 6);
  // The partition starts at kFirstSector and runs to the end of the card, so only the sectors in
  // front of it are missing from the size.
  EXPECT_EQ(card.Partitions[0].PartitionSize,
            static_cast<int64_t>(scantest::kCardSize - scantest::kFirstSector * 512));
  EXPECT_EQ(card.Partitions[0].HasVolume, VbTrue);
  EXPECT_EQ(card.Partitions[0].Hidden, VbFalse);
  EXPECT_EQ(card.Volumes[0].Format, 1);
  EXPECT_EQ(card.Volumes[0].Volumename.trimmed(), "CARDVOL");
  // The bound is 62914560 bytes, somewhat below the card's 67108864, which leaves room for the
  // file system's own structures.
  EXPECT_GT(card.Volumes[0].FreeSize, 60ll << 20);
  EXPECT_EQ(card.Volumes[0].Defined, VbFalse);
  EXPECT_EQ(card.AutoDetectGeometryMethod, 0);  // USEDATABASE=0
  EXPECT_EQ(nodes[2].text, "Text 110 (D:), 67108864 Bytes ~ ca. " + FormatMB(card.DiskSize) +
                               " MBytes (USB/SanDisk)");
  // The system disk cannot have its volumes locked: opened raw, without partitions.
  EXPECT_EQ(DriveTable[0].Accessible, VbFalse);
  EXPECT_EQ(DriveTable[0].MediaType, 12);
  EXPECT_EQ(DriveTable[0].PartitionCnt, 0);
  EXPECT_EQ(DriveTable[0].BusType, "SATA");
  // The blank card has no letter and no partition.
  EXPECT_EQ(DriveTable[2].Accessible, VbTrue);
  // An empty letter mask is what puts Text 285 in place of the letters in this card's caption.
  EXPECT_EQ(DriveTable[2].LogicalDrives, 0);
  EXPECT_EQ(DriveTable[2].PartitionCnt, 0);
  EXPECT_EQ(nodes[3].text, "Text 110 (Text 285), 33554432 Bytes ~ ca. 32 MBytes (USB/QvEmu)");
  // A number without a disk keeps its record, now not accessible; disks beyond 31 are never seen.
  EXPECT_EQ(DriveTable[5].VendorID, "old");
  EXPECT_EQ(DriveTable[5].Accessible, VbFalse);
  EXPECT_EQ(DriveTable[40].VendorID, "untouched");

  QTreeWidgetItem* root = form_->TreeView->topLevelItem(0);
  EXPECT_TRUE(root->isExpanded());
  EXPECT_EQ(form_->TreeView->currentItem(), root);
  EXPECT_FALSE(Forms::frmRefreshTargetDrives.IsLoaded());
  EXPECT_FALSE(form_->cmbOSType->isEnabled());
  ExpectNoDiskOpen();
}

// Without SEARCHNOTMOUNTEDDRIVES the scan goes by drive letters, so the blank card, which has
// none, gets neither a node nor a new record. Disk 0 is accessible here because this test does not
// make it the system disk.
TEST_F(DriveScanTest, WithoutProbeAllOnlyLetteredDisksAreRead) {
  WriteSettings("SHOWFIXEDDRIVES=2");
  DriveTable[2].VendorID = QStringLiteral("untouched");
  ASSERT_EQ(Scan(), 0);
  EXPECT_EQ(NodeKeys(form_->TreeView), QStringList({"DESKTOP", "DRIVE:0", "DRIVE:1"}));
  EXPECT_EQ(DriveTable[0].Accessible, VbTrue);
  EXPECT_EQ(DriveTable[2].VendorID, "untouched");
  EXPECT_EQ(DriveTable[2].Accessible, VbFalse);
  ExpectNoDiskOpen();
}

TEST_F(DriveScanTest, FixedDisksFollowTheShowFixedOption) {
  const struct {
    const char* options;
    bool shown;
  } cases[] = {{"", false},
               {"SHOWFIXEDDRIVES=0", false},
               {"SHOWFIXEDDRIVES=1", false},  // disk 0 is on SATA, not USB
               {"SHOWFIXEDDRIVES=2", true},
               {"SHOWFIXEDDRIVES=1.5", true},  // rounds to 2
               {"SHOWFIXEDDRIVES=7", false},
               {"SHOWFIXEDDRIVES=abc", false}};
  // All cases scan into the same tree. After the 1.5 case has shown disk 0, the case with 7 also
  // proves that a rescan removes nodes left by the previous one.
  for (const auto& c : cases) {
    WriteSettings(c.options);
    ASSERT_EQ(Scan(), 0) << c.options;
    EXPECT_EQ(NodeKeys(form_->TreeView).contains("DRIVE:0"), c.shown) << c.options;
    if (c.shown) {
      // Disk 0 is the first drive, so its node comes directly after the root.
      EXPECT_EQ(Nodes(form_->TreeView)[1].image, "Fixed");
      EXPECT_EQ(Nodes(form_->TreeView)[1].selectedImage, "FixedSelected");
    }
    // Recorded either way.
    EXPECT_EQ(DriveTable[0].MediaType, 12) << c.options;
  }
}

// Option 1 admits fixed disks on USB only: disk 3 appears while disk 0, which is on SATA, stays
// out.
TEST_F(DriveScanTest, UsbFixedDiskIsShownWithOptionOne) {
  qvtest::EmulatedDiskSpec usbDisk = scantest::CardSpec(scantest::kBlankSize, "Stick", "USB Disk");
  // Overriding the card's media type and removable flag makes it a fixed disk; the rest of the
  // card description is kept.
  usbDisk.mediaType = 12;
  usbDisk.removable = false;
  machine_->AddDisk(3, usbDisk);
  WriteSettings("SHOWFIXEDDRIVES=1\r\nSEARCHNOTMOUNTEDDRIVES=1");
  ASSERT_EQ(Scan(), 0);
  const QStringList keys = NodeKeys(form_->TreeView);
  EXPECT_TRUE(keys.contains("DRIVE:3"));
  EXPECT_FALSE(keys.contains("DRIVE:0"));
}

// A rescan rebuilds the records from the disks, so a manual geometry mark and a data directory
// entered for a partition are lost. The selected drive number survives.
TEST_F(DriveScanTest, RescanReplacesOperatorEntriesAndKeepsTheSelection) {
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  ASSERT_EQ(Scan(), 0);
  DriveTable[1].ManualGeometry = VbTrue;
  DriveTable[1].Partitions[0].DataDir = QStringLiteral("C:\\data\\");
  SelectedDrive = 1;
  SelectedPartition = 0;
  ASSERT_EQ(Scan(), 0);
  EXPECT_EQ(DriveTable[1].ManualGeometry, VbFalse);
  EXPECT_EQ(DriveTable[1].Partitions[0].DataDir, "");
  EXPECT_EQ(SelectedDrive, 1);
}

TEST_F(DriveScanTest, LastPartitionBeyondTheDiskEndIsCutBelowTheEnd) {
  // A card whose table claims a partition twice as large as the card.
  machine_->AddDisk(3, scantest::CardSpec(scantest::kBlankSize, "QvEmu", "Short Card"));
  // The count is in sectors and covers twice the card's size, so the partition ends far beyond the
  // disk whatever its start.
  machine_->AddPartition(3, 1, 0x06, scantest::kFirstSector,
                         static_cast<uint32_t>(2 * scantest::kBlankSize / 512));
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  ASSERT_EQ(Scan(), 0);
  const DriveRecord& drive = DriveTable[3];
  ASSERT_EQ(drive.PartitionCnt, 1);
  // The cut size is the whole disk less 1 MiB (1048576 bytes), not the space left after the
  // partition's start.
  EXPECT_EQ(drive.Partitions[0].PartitionSize, drive.DiskSize - 1048576);
  // A partition that fits keeps its size.
  EXPECT_EQ(DriveTable[1].Partitions[0].PartitionSize,
            static_cast<int64_t>(scantest::kCardSize - scantest::kFirstSector * 512));
}

TEST_F(DriveScanTest, HiddenPartitionTypesAreMarked) {
  // Types 0x14 and 0x16 must be marked hidden, 0x06 and 0x0B not. Each round rewrites entry 1 of
  // the same card, so the count stays 1 and the mark must also be cleared again after a hidden
  // type.
  for (const uint8_t type : {uint8_t(0x14), uint8_t(0x16), uint8_t(0x06), uint8_t(0x0B)}) {
    machine_->AddPartition(1, 1, type, scantest::kFirstSector,
                           static_cast<uint32_t>(scantest::kCardSize / 512) - scantest::kFirstSector);
    WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
    ASSERT_EQ(Scan(), 0);
    ASSERT_EQ(DriveTable[1].PartitionCnt, 1) << int(type);
    EXPECT_EQ(DriveTable[1].Partitions[0].PartitionType, type);
    EXPECT_EQ(DriveTable[1].Partitions[0].Hidden, ToVbBoolean(type == 0x14 || type == 0x16))
        << int(type);
  }
}

// Media type 0 is neither removable nor fixed. Such a disk is still listed although
// SHOWFIXEDDRIVES is not set, with the Unknown image and the media word Text 112.
TEST_F(DriveScanTest, DisksWithoutAMediaTypeAreShownAsUnknown) {
  qvtest::EmulatedDiskSpec odd = scantest::CardSpec(scantest::kBlankSize, "QvEmu", "Odd");
  odd.mediaType = 0;
  odd.removable = false;
  machine_->AddDisk(3, odd);
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  ASSERT_EQ(Scan(), 0);
  QTreeWidgetItem* node = FindNode(form_->TreeView, QStringLiteral("DRIVE:3"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->data(0, kNodeImageRole).toString(), "Unknown");
  EXPECT_EQ(node->data(0, kNodeSelectedImageRole).toString(), "Unknown");
  EXPECT_TRUE(node->text(0).startsWith("Text 112 (Text 285), ")) << node->text(0).toStdString();
}

TEST_F(DriveScanTest, RecognisedCardsTakeThePresetGeometry) {
  // The presets are global, so they are emptied here and again at the end to keep them from
  // reaching other tests.
  CFCardPresets.Clear();
  // This preset names the card's vendor and product and is found by method 1. The next one leaves
  // both empty, so it can match only by size, which is method 2.
  CFCardPresets[1] = {QStringLiteral("SanDisk"), QStringLiteral("CF64MB"), QStringLiteral("SDCFB-64"), 61, 32, 4, 512};
  CFCardPresets[2] = {QString(), QStringLiteral("Any32"), QString(), 40, 16, 2, 512};
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1\r\nUSEDATABASE=1");
  ASSERT_EQ(Scan(), 0);
  EXPECT_EQ(DriveTable[1].AutoDetectGeometryMethod, 1);
  EXPECT_EQ(DriveTable[1].Description, "CF64MB");
  EXPECT_EQ(DriveTable[1].TracksPerCylinder, 4);
  EXPECT_EQ(DriveTable[1].SectorsPerTrack, 32);
  EXPECT_EQ(DriveTable[1].CFSizeMB, 61);
  EXPECT_EQ(DriveTable[2].AutoDetectGeometryMethod, 2);  // the blank card, by its size
  EXPECT_EQ(DriveTable[2].Description, "Any32");
  EXPECT_EQ(DriveTable[2].TracksPerCylinder, 2);
  CFCardPresets.Clear();
}

// Writes partition entry `slot` (1..4) of the table sector at `tableSector`.
void WriteEntry(qvtest::EmulatedMachine& machine, unsigned disk, uint32_t tableSector, int slot,
                uint8_t type, uint32_t start, uint32_t count) {
  // Bytes that are not set below, the boot flag and the cylinder/head/sector fields, stay zero;
  // the partition is described by its sector numbers alone.
  uint8_t entry[16] = {};
  entry[4] = type;
  for (int i = 0; i < 4; ++i) {
    // Both numbers are stored low byte first: a start of 8192 (0x2000) becomes 00 20 00 00.
    entry[8 + i] = static_cast<uint8_t>(start >> (8 * i));
    entry[12 + i] = static_cast<uint8_t>(count >> (8 * i));
  }
  // The four 16-byte entries begin at offset 0x1BE (446). Slot 4 starts at 494 and ends right
  // before the signature at 510.
  machine.WriteBytes(disk, uint64_t(tableSector) * 512 + 0x1BE + 16 * (slot - 1), entry, sizeof entry);
  const uint8_t signature[2] = {0x55, 0xAA};
  // The signature marks the sector as a partition table. Each call writes it again, so the order
  // in which slots are filled does not matter.
  machine.WriteBytes(disk, uint64_t(tableSector) * 512 + 510, signature, 2);
}

// Twelve partitions make the scan return 1. The record of disk 3 is already filled by then, but
// its node is not added and the root stays collapsed, while the drives found earlier remain in the
// tree.
TEST_F(DriveScanTest, TwelvePartitionsEndTheScanAtThatDisk) {
  // Three primary partitions and an extended one with nine logical partitions.
  machine_->AddDisk(3, scantest::CardSpec(scantest::kBlankSize, "QvEmu", "Busy Card"));
  // The primaries start at sectors 2048, 4096 and 6144, so the third ends at 8192, where the
  // extended partition begins.
  for (int slot = 1; slot <= 3; ++slot)
    WriteEntry(*machine_, 3, 0, slot, 0x01, 2048u * slot, 2048);
  const uint32_t extended = 8192;
  WriteEntry(*machine_, 3, 0, 4, 0x05, extended, 9 * 4096);
  for (uint32_t k = 0; k < 9; ++k) {
    const uint32_t ebr = extended + k * 4096;
    // A logical partition's start counts from its own table sector: for k = 1 the table is at
    // 12288 and the partition at 14336.
    WriteEntry(*machine_, 3, ebr, 1, 0x01, 2048, 2048);
    // The link to the next table counts from the start of the extended partition instead: for k =
    // 1 it holds 8192, which leads to sector 16384. The ninth table has no link and so ends the
    // chain.
    if (k < 8) WriteEntry(*machine_, 3, ebr, 2, 0x05, (k + 1) * 4096, 4096);
  }
  WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
  EXPECT_EQ(Scan(), 1);
  EXPECT_EQ(DriveTable[3].PartitionCnt, 12);
  // Index 10 is the eleventh partition, so the chain was followed well beyond the primaries.
  EXPECT_EQ(DriveTable[3].Partitions[10].PartitionType, 1);
  EXPECT_EQ(DriveTable[3].Partitions[10].PartitionSize, 2048 * 512);
  EXPECT_EQ(NodeKeys(form_->TreeView), QStringList({"DESKTOP", "DRIVE:1", "DRIVE:2"}));
  EXPECT_FALSE(form_->TreeView->topLevelItem(0)->isExpanded());
  EXPECT_FALSE(Forms::frmRefreshTargetDrives.IsLoaded());
  ExpectNoDiskOpen();
}

TEST(DriveScanWithoutLibrary, FailsThroughItsFailurePath) {
  // No library registered in this machine: the object cannot be created.
  TestApplication();
  qvtest::EmulatedMachine machine;
  ASSERT_TRUE(scantest::BuildScanMachine(machine, false));
  // Drops an object that an earlier test may have created; the scan must then try to create a new
  // one, which fails here.
  DiskImageObject.Release();
  frmMain form;
  EXPECT_EQ(form.GetAllDrives(form.TreeView), 1);
  EXPECT_FALSE(Forms::frmRefreshTargetDrives.IsLoaded());
  EXPECT_TRUE(form.Toolbar->isEnabled());  // only the load disables it
  EXPECT_EQ(form.TreeView->topLevelItemCount(), 1);  // the root added before the failure
  // No event loop runs in this test, so objects queued for deletion have to be flushed by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
