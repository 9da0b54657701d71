// Partition tests: the main window loaded on an emulated machine with its card (disk 1) selected
// in the drive tree, English number forms, and helpers that lay out the card's partition entries,
// pick a line of the partition list and drive the partition dialog through its real buttons.
#pragma once
#include <QLocale>
#include <QTimer>
#include <functional>
#include <initializer_list>

#include "mainwindow/frm_preferences_partition.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "testing/message_box_catcher.h"

class PartitionTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Register();
    WriteSettings("SEARCHNOTMOUNTEDDRIVES=1");
    form_ = &Forms::frmMain.Get();
    QTreeWidgetItem* card = FindNode(form_->TreeView, QStringLiteral("DRIVE:1"));
    ASSERT_NE(card, nullptr);
    form_->TreeView->setCurrentItem(card);
    emit form_->TreeView->itemClicked(card, 0);
    ASSERT_EQ(SelectedDrive, 1);
  }
  void TearDown() override {
    if (Forms::frmPreferencesPartition.IsLoaded()) Forms::frmPreferencesPartition.Unload();
    QLocale::setDefault(saved_);
    MainWindowTest::TearDown();
  }

  // The card's record with the given disk size and partitions ("VOL1", "VOL2", ... of FAT), every
  // other entry fresh; the list shows them.
  DriveRecord& Layout(int64_t diskSize, std::initializer_list<int64_t> sizes) {
    DriveRecord& drive = DriveTable[1];
    for (PartitionRecord& partition : drive.Partitions) partition = PartitionRecord{};
    for (VolumeRecord& volume : drive.Volumes) volume = VolumeRecord{};
    drive.DiskSize = diskSize;
    drive.PartitionCnt = static_cast<int32_t>(sizes.size());
    int index = 0;
    for (int64_t size : sizes) {
      drive.Partitions[index].PartitionSize = size;
      drive.Partitions[index].PartitionType = 6;
      drive.Partitions[index].HasVolume = VbTrue;
      drive.Volumes[index].Volumename = QStringLiteral("VOL") + QString::number(index + 1);
      drive.Volumes[index].Format = 1;
      drive.Volumes[index].Defined = VbTrue;
      ++index;
    }
    form_->RefreshPartitionList();
    return drive;
  }
  // A click on the line, as the operator's.
  void SelectLine(int index) {
    QTreeWidgetItem* line = form_->listViewPartitions->topLevelItem(index);
    ASSERT_NE(line, nullptr);
    form_->listViewPartitions->setCurrentItem(line);
    emit form_->listViewPartitions->itemClicked(line, 0);
  }
  // Opens the dialog for the selected line with the partition tab's button and runs the action
  // while it is shown; a dialog the action leaves open is cancelled. False when it never opened.
  bool WithDialog(const std::function<void(frmPreferencesPartition&)>& action) {
    bool opened = false;
    QTimer::singleShot(0, [&] {
      if (!Forms::frmPreferencesPartition.IsLoaded()) return;
      opened = true;
      action(Forms::frmPreferencesPartition.Get());
      if (Forms::frmPreferencesPartition.IsLoaded()) Forms::frmPreferencesPartition->cmdCancel->click();
    });
    form_->cmdProperties->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return opened;
  }
  QStringList ListedNames() const {
    QStringList names;
    for (int i = 0; i < form_->listViewPartitions->topLevelItemCount(); ++i)
      names.append(form_->listViewPartitions->topLevelItem(i)->text(1));
    return names;
  }

  frmMain* form_ = nullptr;
  QLocale saved_;
};
