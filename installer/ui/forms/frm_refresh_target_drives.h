// The status window of the drive scan: the scan writes its progress into labStatus.
#pragma once
#include <QLabel>

#include "controls/picture_box.h"
#include "form.h"

class frmRefreshTargetDrives : public QvForm {
  Q_OBJECT
 public:
  explicit frmRefreshTargetDrives(QWidget* owner = nullptr);
  void Form_Load() override;

  QLabel* labStatus;
  PictureBox* imgDrive;
};

namespace Forms {
inline FormInstance<frmRefreshTargetDrives> frmRefreshTargetDrives;
}
