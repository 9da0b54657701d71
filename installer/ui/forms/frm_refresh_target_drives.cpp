/*
 * Builds a topmost status window with a drive picture and an empty label for others to fill, and
 * handles pending events itself on loading.
 */
#include "frm_refresh_target_drives.h"

#include <QCoreApplication>
#include <QHBoxLayout>

#include "language.h"
#include "pictures.h"
#include "window_placement.h"

frmRefreshTargetDrives::frmRefreshTargetDrives(QWidget* owner) : QvForm(owner) {
  setWindowTitle(QStringLiteral("@127"));
  imgDrive = AddControl(new PictureBox(this), "imgDrive");
  imgDrive->SetPicture(DrivePicture());
  labStatus = AddControl(new QLabel(this), "labStatus");
  labStatus->setMinimumWidth(260);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(imgDrive);
  layout->addWidget(labStatus, 1);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);
}

void frmRefreshTargetDrives::Form_Load() {
  Language.TranslateAllTexts(*this, QStringLiteral("@"));
  MakeTopMost(this);
  // Paint the window before the scan goes on.
  QCoreApplication::processEvents();
  // Takes up events that came in while the first pass ran.
  QCoreApplication::processEvents();
}
