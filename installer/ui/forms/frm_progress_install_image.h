// The notice dialog before card writing and imaging: OK or Cancel, and a box that asks not to
// show it again.
#pragma once
#include <QCheckBox>
#include <QLabel>

#include "controls/button_plus.h"
#include "controls/image_list.h"
#include "controls/picture_box.h"
#include "form.h"

class frmProgressInstallImage : public QvForm {
  Q_OBJECT
 public:
  explicit frmProgressInstallImage(QWidget* owner = nullptr);
  void Form_Load() override;

  // The text to show; kept across showings, set before each one.
  static inline QString NoticeText;

  QLabel* labStatus;
  QCheckBox* chkDoNotShow;
  PictureBox* imgPic;
  ImageList* ilsPic;
  ButtonPlus* cmdOK;
  ButtonPlus* cmdCancel;

 private:
  void cmdOK_Click();
  void cmdCancel_Click();
};

namespace Forms {
inline FormInstance<frmProgressInstallImage> frmProgressInstallImage;
}
