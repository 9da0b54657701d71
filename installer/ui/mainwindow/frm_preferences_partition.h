// The partition dialog: edits one partition entry of the selected drive record (the one the
// partition list has selected): volume name, size, data folder, target folder and hidden mark.
// It can fill in the free space and, for the first partition, the smallest size that the
// operating system and the card files need.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <cstdint>

#include "controls/button_plus.h"
#include "controls/frame_plus.h"
#include "controls/picture_box.h"
#include "form.h"

class frmPreferencesPartition : public QvForm {
  Q_OBJECT
 public:
  explicit frmPreferencesPartition(QWidget* owner = nullptr);
  void Form_Load() override;

  void LoadPartitionEntry();
  // 0 valid; 1 invalid (its message shown, except after a run-time failure).
  int32_t ValidatePartitionInput();
  int64_t MBTextToBytes(const QString& text);
  // Bytes of the operating system's files in the main window's folder, the kernel as it would
  // be written (compressed or not); 0 when they cannot be measured.
  int32_t GetSizeOfOperatingSystem();
  // The operating system, the card files the main window asks for and a reserve; 0 when a
  // needed file is missing (its message shown) or on failure.
  int32_t GetMinimumSizeOfFirstPartition();

  // Controls, in design order.
  QTabWidget* SSTab1;
  QLabel* Label1;
  QLabel* labPartitionNumber;
  QGroupBox* Frame1;
  QLabel* Label2;
  QLabel* labVolumeName;
  QLineEdit* txtVolumename;
  FramePlus* FramePlus1;
  QLabel* labSize;
  QLineEdit* txtSize;
  QPushButton* cmdCalculateFreeSpace;
  QPushButton* cmdDetectSizeOfPartition;
  QCheckBox* chkHidePartitions;
  QLabel* Label3;
  QLineEdit* txtApplicationData;
  ButtonPlus* cmdSelectApplicationDataPath;
  QLabel* labTargetDirectory;
  QLineEdit* txtTargetdirectory;
  PictureBox* imgIcon;
  ButtonPlus* cmdOK;
  ButtonPlus* cmdCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdSelectApplicationDataPath_Click();
  void cmdCalculateFreeSpace_Click();
  void cmdDetectSizeOfPartition_Click();
  void StoreEntry();
};

namespace Forms {
inline FormInstance<frmPreferencesPartition> frmPreferencesPartition;
}
