// The about dialog: the program's picture, name, version and build.
#pragma once
#include <QLabel>

#include "controls/button_plus.h"
#include "controls/picture_box.h"
#include "form.h"

class frmAbout : public QvForm {
  Q_OBJECT
 public:
  explicit frmAbout(QWidget* owner = nullptr);
  void Form_Load() override;

  QLabel* Label1;
  QLabel* Label2;
  QLabel* labVersion;
  QLabel* Label3;
  QLabel* labBuild;
  QLabel* Label4;
  PictureBox* Image1;
  ButtonPlus* cmdOK;
};

namespace Forms {
inline FormInstance<frmAbout> frmAbout;
}
