// The check frame: a frame whose caption may carry a check box. Value is the box as the
// installer's Boolean; Change reports the box's new state.
#pragma once
#include <QGroupBox>

#include "vb_boolean.h"

class FramePlus : public QGroupBox {
  Q_OBJECT
 public:
  // Frames that only group controls show no box in their caption.
  FramePlus(const QString& caption, bool showsCheckBox, QWidget* parent = nullptr);
  VbBoolean Value() const;
  void SetValue(VbBoolean value);

 signals:
  void Change(VbBoolean newState);
};
