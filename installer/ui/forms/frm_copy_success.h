// The message that a card has been written.
#pragma once
#include <QLabel>

#include "controls/button_plus.h"
#include "controls/image_list.h"
#include "controls/picture_box.h"
#include "form.h"

class frmCopySuccess : public QvForm {
  Q_OBJECT
 public:
  explicit frmCopySuccess(QWidget* owner = nullptr);
  void Form_Load() override;

  QLabel* labMessage;
  PictureBox* imgPic;
  // Holds the picture as entry 1; imgPic displays what Overlay makes of it.
  ImageList* ilsPic;
  ButtonPlus* cmdOK;
};

namespace Forms {
// Inside Forms this name is the shared instance, outside it the class.
inline FormInstance<frmCopySuccess> frmCopySuccess;
}
