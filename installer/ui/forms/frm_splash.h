// The splash window of the start-up, with the version number on the program's picture.
#pragma once
#include <QLabel>

#include "form.h"

class frmSplash : public QvForm {
  Q_OBJECT
 public:
  explicit frmSplash(QWidget* owner = nullptr);
  void Form_Load() override;

  QLabel* Label1;
  QLabel* labVersion;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

namespace Forms {
inline FormInstance<frmSplash> frmSplash;
}
