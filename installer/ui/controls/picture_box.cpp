/*
 * Centres a pixmap and fixes the widget's size to that of the pixmap.
 */
#include "picture_box.h"

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignCenter); }

void PictureBox::SetPicture(const QPixmap& picture) {
  setPixmap(picture);
  setFixedSize(picture.size());
}
