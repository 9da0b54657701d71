/*
 * Presses the partition list's add, remove and edit controls and checks that the drive record and
 * the visible lines agree afterwards. A test first calls Layout to set the disk size and
 * partitions of DriveTable[1], then acts on form_ and reads back the record, the list or the
 * caught message boxes. DriveTable and SelectedDrive are shared with the form, so a test that
 * changes them directly changes what the form works on.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "mainwindow/testing/partition_fixture.h"
#include "testing/leak_suppressions.h"

namespace {

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1048576;

using PartitionListTest = PartitionTest;

// The argument is the index of a partition to leave out of the sum, and -1 leaves out none. In
// MiB: 64 - 10 - 20 = 34, without the first 64 - 20 = 44, without the second 64 - 10 = 54.
TEST_F(PartitionListTest, FreeSpaceLeavesOutOnePartitionOrAnswersMinus10000) {
  Layout(64 * kMiB, {10 * kMiB, 20 * kMiB});
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(-1), 34 * kMiB);
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(0), 44 * kMiB);
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(1), 54 * kMiB);
  // A shortage comes back as a plain negative size (16 - 30 = -14), so a negative answer is not by
  // itself the failure value.
  Layout(16 * kMiB, {10 * kMiB, 20 * kMiB});
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(-1), -14 * kMiB);  // more partitions than disk
  DriveTable[1].PartitionCnt = 12;  // beyond the record's eleven entries
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(-1), -10000);
  // The count is valid again, so the next -10000 can come only from the unselected drive.
  DriveTable[1].PartitionCnt = 2;
  SelectedDrive = -1;
  EXPECT_EQ(form_->FreeUnpartionedDiskSpace(-1), -10000);
}

// Three partitions of 1 MiB leave 600 KiB, or 614400 bytes, and the new entry takes all of it.
TEST_F(PartitionListTest, AddingTakesTheFreeSpaceUpToFourPartitions) {
  MessageBoxCatcher boxes;
  DriveRecord& drive = Layout(3 * kMiB + 600 * kKiB, {kMiB, kMiB, kMiB});
  form_->cmdAddPartition->click();
  ASSERT_EQ(drive.PartitionCnt, 4);
  EXPECT_EQ(drive.Partitions[3].PartitionSize, 600 * kKiB);
  EXPECT_EQ(drive.Partitions[3].PartitionType, 4);
  EXPECT_EQ(drive.Partitions[3].HasVolume, VbTrue);
  EXPECT_EQ(drive.Volumes[3].Volumename, "VOLUME4");
  EXPECT_EQ(drive.Volumes[3].Format, 1);
  EXPECT_EQ(drive.Volumes[3].Defined, VbTrue);
  EXPECT_EQ(ListedNames(), QStringList({"VOL1", "VOL2", "VOL3", "VOLUME4"}));
  EXPECT_TRUE(boxes.Caught().isEmpty());

  drive.DiskSize = 64 * kMiB;  // room left, but four is the most
  form_->cmdAddPartition->click();
  EXPECT_EQ(drive.PartitionCnt, 4);
  ASSERT_EQ(boxes.Caught().size(), 1);
  EXPECT_EQ(boxes.Caught()[0].text, "Text 198");
  EXPECT_EQ(boxes.Caught()[0].title, "Text 101");
  EXPECT_EQ(boxes.Caught()[0].icon, QMessageBox::Information);
}

// The limit is strict: 524288 free bytes are refused, 524289 are enough. With -1 MiB the disk is 7
// MiB and its partition 8 MiB, which is refused with the same text.
TEST_F(PartitionListTest, AddingNeedsMoreThanHalfAMegabyteFree) {
  const struct {
    int64_t free;
    bool added;
  } cases[] = {{524288, false}, {524289, true}, {0, false}, {-kMiB, false}};
  for (const auto& c : cases) {
    MessageBoxCatcher boxes;
    DriveRecord& drive = Layout(8 * kMiB + c.free, {8 * kMiB});
    form_->cmdAddPartition->click();
    EXPECT_EQ(drive.PartitionCnt, c.added ? 2 : 1) << c.free;
    if (c.added) {
      EXPECT_EQ(drive.Partitions[1].PartitionSize, c.free);
      EXPECT_TRUE(boxes.Caught().isEmpty());
    } else {
      ASSERT_EQ(boxes.Caught().size(), 1) << c.free;
      EXPECT_EQ(boxes.Caught()[0].text, "Text 152");
    }
  }
}

TEST_F(PartitionListTest, RemovingClearsTheLastEntryOnly) {
  DriveRecord& drive = Layout(64 * kMiB, {kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB, kMiB});
  PartitionRecord& last = drive.Partitions[10];
  // The fields get values other than their cleared state first; otherwise a zero after the removal
  // would prove nothing.
  last.VolumeSize = kMiB;
  last.DataDir = QStringLiteral("C:\\data\\");
  last.TargetDir = QStringLiteral("\\apps\\");
  last.Hidden = VbTrue;
  drive.Volumes[10].DataSize = 1000;
  drive.Volumes[10].FreeSize = 2000;
  SelectLine(2);  // the selection plays no part
  form_->cmdRemoveVolume->click();
  EXPECT_EQ(drive.PartitionCnt, 10);
  EXPECT_EQ(form_->listViewPartitions->topLevelItemCount(), 10);
  EXPECT_EQ(last.PartitionSize, 0);
  EXPECT_EQ(last.VolumeSize, 0);
  EXPECT_EQ(last.PartitionType, 0);
  EXPECT_EQ(drive.Volumes[10].DataSize, 0);
  EXPECT_EQ(drive.Volumes[10].FreeSize, 0);
  EXPECT_EQ(drive.Volumes[10].Format, 0);
  EXPECT_EQ(drive.Volumes[10].Volumename, "");
  // What the removal leaves alone.
  EXPECT_EQ(last.DataDir, "C:\\data\\");
  EXPECT_EQ(last.TargetDir, "\\apps\\");
  EXPECT_EQ(last.Hidden, VbTrue);
  EXPECT_EQ(last.HasVolume, VbTrue);
  EXPECT_EQ(drive.Volumes[10].Defined, VbTrue);
  EXPECT_EQ(drive.Partitions[2].PartitionSize, kMiB);

  // Removing from an empty list must leave the count at 0 and not take it to -1.
  Layout(64 * kMiB, {});
  form_->cmdRemoveVolume->click();
  EXPECT_EQ(DriveTable[1].PartitionCnt, 0);
}

// A removal keeps the entry's folders and Hidden flag, and an addition does not reset them, so the
// new partition inherits both. Its size is new: 64 - 10 = 54 MiB.
TEST_F(PartitionListTest, AddingAfterARemovalShowsTheOldFoldersAgain) {
  DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
  drive.Partitions[1].DataDir = QStringLiteral("C:\\data\\");
  drive.Partitions[1].TargetDir = QStringLiteral("\\data\\");
  drive.Partitions[1].Hidden = VbTrue;
  form_->cmdRemoveVolume->click();
  form_->cmdAddPartition->click();
  ASSERT_EQ(drive.PartitionCnt, 2);
  EXPECT_EQ(drive.Partitions[1].PartitionSize, 54 * kMiB);
  QTreeWidgetItem* line = form_->listViewPartitions->topLevelItem(1);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(1), "VOLUME2");
  EXPECT_EQ(line->text(3), "C:\\data\\");
  EXPECT_EQ(line->text(4), "\\data\\");
  EXPECT_EQ(line->text(5), "Text 241");
}

TEST_F(PartitionListTest, TheDialogOpensOnlyForASelectedLineAndRefreshesTheList) {
  DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
  // Qt keeps the selection and the current item apart, so both are emptied to leave no line
  // chosen.
  form_->listViewPartitions->clearSelection();
  form_->listViewPartitions->setCurrentItem(nullptr);
  EXPECT_FALSE(WithDialog([](frmPreferencesPartition&) {}));
  SelectLine(1);
  EXPECT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
    EXPECT_EQ(dialog.labPartitionNumber->text(), "2");
    EXPECT_TRUE(dialog.isModal());
    drive.Volumes[1].Volumename = QStringLiteral("CHANGED");  // shown after the dialog, even on Cancel
  }));
  EXPECT_EQ(ListedNames(), QStringList({"VOL1", "CHANGED"}));
  // A double click and Enter in the list open it too.
  int opened = 0;
  for (int round = 0; round < 2; ++round) {
    SelectLine(1);  // the refill after each dialog leaves no line selected
    // The timer is queued before the event that opens the dialog, because the modal dialog holds
    // control until it closes. It fires inside the dialog's event loop and presses Cancel.
    QTimer::singleShot(0, [&] {
      if (!Forms::frmPreferencesPartition.IsLoaded()) return;
      ++opened;
      Forms::frmPreferencesPartition->cmdCancel->click();
    });
    if (round == 0) {
      emit form_->listViewPartitions->itemDoubleClicked(form_->listViewPartitions->topLevelItem(1), 0);
    } else {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(form_->listViewPartitions, &enter);
    }
    // No event loop runs between the rounds, so pending deletions are carried out here before the
    // next round begins.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_EQ(opened, 2);
}

}  // namespace
