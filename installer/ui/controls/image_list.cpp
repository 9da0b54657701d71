/*
 * Keeps pictures and keys in two lists that grow together, so a position found in one fits the
 * other, and composes two pictures into one.
 */
#include "image_list.h"

#include <QPainter>

ImageList::ImageList(QObject* parent) : QObject(parent) {}

void ImageList::Add(const QPixmap& picture, const QString& key) {
  pictures_.append(picture);
  keys_.append(key);
}

QPixmap ImageList::Picture(int index) const {
  // Index 1 reads pictures_[0]; 0 and Count() + 1 give a null pixmap.
  return index >= 1 && index <= Count() ? pictures_[index - 1] : QPixmap();
}

QPixmap ImageList::Picture(const QString& key) const {
  const qsizetype at = keys_.indexOf(key);
  return at < 0 ? QPixmap() : pictures_[at];
}

QPixmap ImageList::Overlay(int index1, int index2) const {
  const QPixmap under = Picture(index1);
  const QPixmap over = Picture(index2);
  if (under.isNull()) return QPixmap();
  // The lower picture sets the size; a larger upper one is cut off.
  QPixmap result(under.size());
  result.fill(backColor_);
  QPainter painter(&result);
  painter.drawPixmap(0, 0, under);
  if (!over.isNull()) painter.drawPixmap(0, 0, over);
  return result;
}
