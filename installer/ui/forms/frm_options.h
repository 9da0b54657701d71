// The options dialog: the program options of the settings file's OPTIONS section (which drives
// the scan shows, card recognition, how cards are written, the notice, image compression and the
// rules of the pre-write checks). OK stores them and scans the drives again when an option that
// the scan reads was touched; Cancel stores nothing.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <array>
#include <cstdint>

#include "bounded_array.h"
#include "controls/button_plus.h"
#include "controls/frame_plus.h"
#include "controls/picture_box.h"
#include "form.h"
#include "vb_boolean.h"

struct CFManufacturerEntry {
  QString DisplayName;
  QString Id;
};

class frmOptions : public QvForm {
  Q_OBJECT
 public:
  // Slots 1 to 100 hold manufacturers; slot 0 stays empty.
  static constexpr int kManufacturerSlots = 101;

  explicit frmOptions(QWidget* owner = nullptr);
  void Form_Load() override;

  // Set when an option that the drive scan reads is touched; cleared at the end of the load.
  VbBoolean OptionsChanged = VbFalse;
  BoundedArray<CFManufacturerEntry, kManufacturerSlots> Manufacturers;

  // Controls, in design order.
  QTabWidget* SSTab;
  QCheckBox* chkIgnoreHiddenPartitions;
  QCheckBox* chkAllowEmptyFileSystems;
  QCheckBox* chkTargetDirComesFromSourceDir;
  QCheckBox* chkUseTemporaryFiles;
  QCheckBox* chkUseDatabase;
  QCheckBox* chkDoNotShowSystemTrayDialog;
  FramePlus* fraMounted;
  std::array<QRadioButton*, 2> optSearchDrives;
  FramePlus* FramePlus1;
  std::array<QRadioButton*, 3> optShowFixedDrives;
  QComboBox* cmbPreSelectedCFManufacterer;
  FramePlus* fraImaging;
  QSlider* sliCompressFactor;
  QLabel* labCompressFactor;
  QLabel* labCompressFactorOff;
  QLabel* labCompressFactorLow;
  QLabel* labCompressFactorMedium;
  QLabel* labCompressFactorHigh;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  PictureBox* imgGeneral;
  PictureBox* imgDrives;
  QGroupBox* Frame1;
  QGroupBox* Frame2;
  ButtonPlus* cmdOK;
  ButtonPlus* cmdCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateGeneralTab();
  QWidget* CreateDrivesTab();

  void LoadCheckBox(QCheckBox* box, const QString& section, const QString& key, int defaultValue);
  int32_t SaveCheckBox(QCheckBox* box, const QString& section, const QString& key);
  void LoadOptions();
  // 0 when every key was stored, else the failure code of the first write that failed; the keys
  // behind it are not written.
  int32_t SaveOptions();
  void LoadManufacturers();

  void cmdOK_Click();
  void cmdCancel_Click();
  void MarkOptionsChanged() { OptionsChanged = VbTrue; }
};

namespace Forms {
inline FormInstance<frmOptions> frmOptions;
}
