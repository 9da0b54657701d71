/*
 * Paints the window's icons at run time with QPainter instead of loading image files. A tree
 * picture is a body chosen by kind with a state mark laid over it; a toolbar picture is chosen by
 * its key string. Both start from a transparent square and share the drawing helpers, which set
 * the pen and brush they need and leave them changed for the next step. The two fill functions
 * store the results in an ImageList under string keys, so those keys are what the rest of the
 * window depends on.
 */
#include "main_window_pictures.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/image_list.h"

namespace {

constexpr int kTreeSize = 20;
constexpr int kToolSize = 32;

const QColor kCardBody(64, 96, 160);
const QColor kDiskBody(110, 110, 120);

// A new QPixmap holds undefined pixels, so it is filled before anything is painted. Like any
// QPixmap it needs the application object to exist first.
QPixmap Blank(int size) {
  QPixmap picture(size, size);
  picture.fill(Qt::transparent);
  return picture;
}

// The top left corner is cut by a quarter of the width. For the tree's card, 12 by 16 at (4, 2),
// the cut runs from (7, 2) to (4, 5) and the label starts at (6.4, 7.6).
void DrawCard(QPainter& p, const QRectF& r, const QColor& body) {
  QPainterPath outline;
  const qreal notch = r.width() * 0.25;
  outline.moveTo(r.left() + notch, r.top());
  outline.lineTo(r.right(), r.top());
  outline.lineTo(r.right(), r.bottom());
  outline.lineTo(r.left(), r.bottom());
  outline.lineTo(r.left(), r.top() + notch);
  outline.closeSubpath();
  p.setPen(QPen(body.darker(160), 1));
  p.setBrush(body);
  p.drawPath(outline);
  p.setBrush(QColor(230, 230, 230));
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.35, r.width() * 0.6,
                    r.height() * 0.35));
}

void DrawDisk(QPainter& p, const QRectF& r) {
  p.setPen(QPen(kDiskBody.darker(170), 1));
  p.setBrush(kDiskBody);
  p.drawRoundedRect(r, 2, 2);
  p.setBrush(QColor(80, 220, 80));
  // Both sides are taken from the width, so the lamp stays round whatever the height of the body.
  p.drawEllipse(QRectF(r.right() - r.width() * 0.22, r.bottom() - r.height() * 0.35,
                       r.width() * 0.12, r.width() * 0.12));
}

void DrawSelectionFrame(QPainter& p, int size) {
  // The pen is 2 wide and centred on its line, so an inset of 1 puts the frame exactly on the
  // picture's edge.
  p.setPen(QPen(QColor(255, 190, 0), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(1, 1, size - 2, size - 2));
}

void DrawCross(QPainter& p, int size) {
  p.setPen(QPen(QColor(200, 30, 30), 2.5));
  p.drawLine(QPointF(size * 0.55, size * 0.55), QPointF(size - 2, size - 2));
  p.drawLine(QPointF(size - 2, size * 0.55), QPointF(size * 0.55, size - 2));
}

enum class TreeKind { kRemovable, kFixed, kDesktop, kUnknown };
enum class TreeState { kNormal, kSelected, kNotAccessible };

QPixmap TreePicture(TreeKind kind, TreeState state) {
  QPixmap picture = Blank(kTreeSize);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(3, 4, kTreeSize - 6, kTreeSize - 8);
  switch (kind) {
    case TreeKind::kRemovable: DrawCard(p, QRectF(4, 2, kTreeSize - 8, kTreeSize - 4), kCardBody); break;
    case TreeKind::kFixed: DrawDisk(p, body); break;
    case TreeKind::kDesktop:
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(60, 140, 200));
      p.drawRect(QRectF(2, 3, kTreeSize - 4, kTreeSize - 9));
      p.setBrush(Qt::darkGray);
      p.drawRect(QRectF(kTreeSize / 2.0 - 3, kTreeSize - 5, 6, 2));
      break;
    case TreeKind::kUnknown: {
      DrawDisk(p, body);
      p.setPen(Qt::white);
      QFont font = p.font();
      font.setBold(true);
      font.setPixelSize(12);
      p.setFont(font);
      p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
  }
  // The marks are painted last because they would otherwise disappear under the body.
  if (state == TreeState::kSelected) DrawSelectionFrame(p, kTreeSize);
  if (state == TreeState::kNotAccessible) DrawCross(p, kTreeSize);
  return picture;
}

// Squeezes the brightness into a pale range: black becomes 128 and white 128 + 255 / 3 = 213.
// Alpha is kept, so the transparent background stays transparent.
QPixmap Grey(const QPixmap& picture) {
  QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      const int g = 128 + qGray(c) / 3;
      image.setPixel(x, y, qRgba(g, g, g, qAlpha(c)));
    }
  return QPixmap::fromImage(image);
}

void DrawArrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
  p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(from, to);
  // The lower bound of 1 avoids a division by zero when both points are equal.
  const QPointF d = (to - from) / std::max(1.0, std::hypot((to - from).x(), (to - from).y()));
  const QPointF n(-d.y(), d.x());
  // The tip lies 3 beyond the end point and the base 5 behind it. An arrow down to (17, 10) gets
  // its tip at (17, 13) and its base corners at (12, 5) and (22, 5).
  QPolygonF head;
  head << to + d * 3 << to - d * 5 + n * 5 << to - d * 5 - n * 5;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(head);
}

void DrawFile(QPainter& p, const QRectF& r) {
  p.setPen(QPen(Qt::darkGray, 1));
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.setPen(QPen(Qt::gray, 1));
  for (qreal y = r.top() + 4; y < r.bottom() - 2; y += 3) p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Keys are compared exactly, including case; an unknown key gives a fully transparent picture.
QPixmap ToolPicture(const QString& key) {
  QPixmap picture = Blank(kToolSize);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor green(30, 150, 60);
  if (key == QLatin1String("Refresh")) {
    p.setPen(QPen(green, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 30 to 310 degrees, and the head covers its start.
    p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 280 * 16);
    QPolygonF head;
    head << QPointF(27, 4) << QPointF(27, 14) << QPointF(18, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPolygon(head);
  } else if (key == QLatin1String("Properties")) {
    DrawCard(p, QRectF(6, 3, 20, 26), kCardBody);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 40));
    p.drawEllipse(QRectF(14, 14, 16, 16));
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRectF(14, 14, 16, 16), Qt::AlignCenter, QStringLiteral("i"));
  } else if (key == QLatin1String("WriteCF")) {
    DrawCard(p, QRectF(8, 12, 18, 18), kCardBody);
    DrawArrow(p, QPointF(17, 1), QPointF(17, 10), QColor(200, 60, 30));
  } else if (key == QLatin1String("GetImage")) {
    DrawCard(p, QRectF(2, 8, 13, 18), kCardBody);
    DrawFile(p, QRectF(20, 8, 10, 16));
    DrawArrow(p, QPointF(12, 4), QPointF(22, 4), green);
  } else if (key == QLatin1String("PutImage")) {
    DrawFile(p, QRectF(2, 8, 10, 16));
    DrawCard(p, QRectF(17, 8, 13, 18), kCardBody);
    DrawArrow(p, QPointF(8, 4), QPointF(19, 4), green);
  }
  return picture;
}

}  // namespace

void FillTreeImages(ImageList& list) {
  list.Add(TreePicture(TreeKind::kRemovable, TreeState::kNormal), QStringLiteral("Removeable"));
  list.Add(TreePicture(TreeKind::kFixed, TreeState::kNormal), QStringLiteral("Fixed"));
  list.Add(TreePicture(TreeKind::kDesktop, TreeState::kNormal), QStringLiteral("Desktop"));
  list.Add(TreePicture(TreeKind::kUnknown, TreeState::kNormal), QStringLiteral("Unknown"));
  list.Add(TreePicture(TreeKind::kFixed, TreeState::kSelected), QStringLiteral("FixedSelected"));
  list.Add(TreePicture(TreeKind::kRemovable, TreeState::kSelected), QStringLiteral("RemoveableSelected"));
  list.Add(TreePicture(TreeKind::kFixed, TreeState::kNotAccessible), QStringLiteral("FixedNotAccessible"));
  list.Add(TreePicture(TreeKind::kRemovable, TreeState::kNotAccessible),
           QStringLiteral("RemoveableNotAccessible"));
}

void FillToolbarImages(ImageList& list, bool disabled) {
  for (const char* key : {"GetImage", "WriteCF", "PutImage", "Properties", "Refresh"}) {
    const QPixmap picture = ToolPicture(QString::fromLatin1(key));
    // The grey form keeps the same key, so a lookup works alike in a normal and a disabled list.
    list.Add(disabled ? Grey(picture) : picture, QString::fromLatin1(key));
  }
}

QPixmap TrayPicture() { return TreePicture(TreeKind::kRemovable, TreeState::kNormal); }
