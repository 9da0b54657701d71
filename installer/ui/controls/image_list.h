// An invisible list of pictures, 1-based and optionally keyed, with a back colour on which its
// pictures are laid for display.
#pragma once
#include <QColor>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

class ImageList : public QObject {
  Q_OBJECT
 public:
  explicit ImageList(QObject* parent = nullptr);
  void Add(const QPixmap& picture, const QString& key = QString());
  int Count() const { return static_cast<int>(pictures_.size()); }
  QPixmap Picture(int index) const;  // 1-based; a null pixmap outside the list
  QPixmap Picture(const QString& key) const;
  QColor BackColor() const { return backColor_; }
  void SetBackColor(const QColor& color) { backColor_ = color; }
  // Picture index2 laid over picture index1, both on the back colour.
  QPixmap Overlay(int index1, int index2) const;

 private:
  QList<QPixmap> pictures_;
  QList<QString> keys_;
  QColor backColor_ = Qt::white;
};
