// The picture button: a push button with a caption and an optional picture. Its caption is its
// only translated text.
#pragma once
#include <QPushButton>

class ButtonPlus : public QPushButton {
  Q_OBJECT
 public:
  explicit ButtonPlus(const QString& caption, QWidget* parent = nullptr);
};
