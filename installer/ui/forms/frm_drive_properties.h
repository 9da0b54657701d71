// The drive properties dialog: what the drive scan recorded about the selected disk, and a manual
// geometry, typed in or taken from a card preset, that replaces the detected one when the card is
// written. Only OK stores the manual geometry; closing the dialog otherwise stores nothing.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <array>
#include <cstdint>

#include "controls/button_plus.h"
#include "form.h"

class frmDriveProperties : public QvForm {
  Q_OBJECT
 public:
  explicit frmDriveProperties(QWidget* owner = nullptr);
  void Form_Load() override;

  // Controls that the code uses, in design order; the static labels follow.
  QTabWidget* SSTab1;
  QLabel* labDriveNumber;
  QLabel* labDiskSize;
  QLabel* labPartitionen;
  QLabel* labGesperrt;
  QLabel* labTyp;
  QLabel* labBUS;
  QLabel* labVendorID;
  QLabel* labProductID;
  QLabel* labProductRevision;
  QLabel* labSerialNumber;
  QLabel* labTracksPerCylinder;
  QLabel* labSectorsPerTrack;
  QLabel* labBytesPerSector;
  QLabel* labCFSize;
  QLabel* labDescription;
  QLabel* labMethod;
  QCheckBox* chkManalGeometry;
  QGroupBox* fraManualGeometry;
  QGroupBox* fraAutomaticGeometry;
  QLineEdit* txtTracksPerCylinder;
  QLineEdit* txtSectorsPerTrack;
  QLineEdit* txtBytesPerSector;
  QComboBox* cmbManualGeometrie;
  QPushButton* cmdUsePresets;
  ButtonPlus* cmdOK;
  std::array<QLabel*, 18> Label;

 private:
  struct GeometryInput {
    QLineEdit* box;
    int32_t messageId;  // shown when the box holds no usable number
  };

  QWidget* CreateDriveTab();
  QWidget* CreateGeometryTab();
  // The manual geometry boxes in the order they are checked.
  std::array<GeometryInput, 3> GeometryInputs() const;

  int32_t ShowDriveData();
  void FillGeometryPresets();
  // 0 valid, 1 invalid (its message shown).
  int32_t CheckGeometryInputs();
  // 0 stored, 1 nothing stored.
  int32_t StoreManualGeometry();

  void chkManalGeometry_Click();
  void cmdUsePresets_Click();
  void cmdOK_Click();
};

namespace Forms {
inline FormInstance<frmDriveProperties> frmDriveProperties;
}
