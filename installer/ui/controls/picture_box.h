// A picture on a form: shows a pixmap and no text of its own.
#pragma once
#include <QLabel>
#include <QPixmap>

class PictureBox : public QLabel {
  Q_OBJECT
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  void SetPicture(const QPixmap& picture);
};
