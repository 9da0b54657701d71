/*
 * Paints the pictures with QPainter at fixed sizes, except the splash, which scales with the size
 * asked for. PaintCard draws the card that four of the five share; the callers then paint over it,
 * so the order of drawing decides what lies on top.
 */
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Transparent(int side) {
  QPixmap picture(side, side);
  // A new pixmap has undefined contents; without the fill, stray pixels would show around the
  // drawing.
  picture.fill(Qt::transparent);
  return picture;
}

// A CompactFlash card seen from the front: body, label and the row of contacts.
void PaintCard(QPainter& p, const QRectF& r, const QColor& label) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath body;
  body.addRoundedRect(r, r.width() * 0.06, r.width() * 0.06);
  p.fillPath(body, QColor(0x3a, 0x3f, 0x47));
  p.setPen(QPen(QColor(0x20, 0x22, 0x26), 1.5));
  p.drawPath(body);
  // For the 36 by 40 card at (6, 4) the label starts at (9.6, 8.8) and measures 28.8 by 23.2,
  // leaving the lower 30% for the contacts.
  const QRectF labelRect = r.adjusted(r.width() * 0.1, r.height() * 0.12, -r.width() * 0.1,
                                      -r.height() * 0.3);
  p.fillRect(labelRect, label);
  p.setPen(QPen(QColor(0xd8, 0xb0, 0x40), r.width() * 0.035));
  const qreal y = r.bottom() - r.height() * 0.1;
  for (int i = 0; i < 8; ++i) {
    // Contacts run from 15% to 85% of the width (i = 7 gives 0.15 + 0.7), so the row is centred.
    const qreal x = r.left() + r.width() * (0.15 + i * 0.1);
    p.drawLine(QPointF(x, y - r.height() * 0.08), QPointF(x, y));
  }
}

}  // namespace

QPixmap DrivePicture() {
  QPixmap picture = Transparent(48);
  QPainter p(&picture);
  PaintCard(p, QRectF(6, 4, 36, 40), QColor(0x4f, 0x8f, 0xd8));
  return picture;
}

QPixmap NoticePicture() {
  QPixmap picture = Transparent(48);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath triangle;
  triangle.moveTo(24, 4);
  triangle.lineTo(45, 42);
  triangle.lineTo(3, 42);
  triangle.closeSubpath();
  p.fillPath(triangle, QColor(0xf2, 0xb1, 0x1c));
  p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), 2));
  p.drawPath(triangle);
  p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(24, 17), QPointF(24, 29));
  // The round cap turns this single point into a dot as wide as the pen, the foot of the
  // exclamation mark.
  p.drawPoint(QPointF(24, 36));
  return picture;
}

QPixmap SuccessPicture() {
  QPixmap picture = Transparent(48);
  QPainter p(&picture);
  PaintCard(p, QRectF(4, 4, 32, 36), QColor(0xe0, 0xe6, 0xee));
  p.setBrush(QColor(0x2e, 0x9d, 0x4a));
  // Otherwise the contact pen left by PaintCard would outline the disc.
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(24, 24, 22, 22));
  p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(29, 35), QPointF(33, 40), QPointF(41, 30)}));
  return picture;
}

QPixmap ProgramPicture() {
  QPixmap picture = Transparent(64);
  QPainter p(&picture);
  PaintCard(p, QRectF(8, 4, 44, 52), QColor(0x4f, 0x8f, 0xd8));
  // An arrow into the card: an operating system going onto it.
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(QPointF(30, 12), QPointF(30, 32));
  p.drawPolyline(QPolygonF({QPointF(22, 25), QPointF(30, 33), QPointF(38, 25)}));
  return picture;
}

QPixmap SplashPicture(QSize size) {
  QPixmap picture(size);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(0x12, 0x2b, 0x4f));
  sky.setColorAt(1, QColor(0x2f, 0x6d, 0xb5));
  p.fillRect(picture.rect(), sky);
  // A splash 300 high gets a card 126 high and 107.1 wide, held 28 pixels from the top and right
  // edges.
  const qreal cardHeight = size.height() * 0.42;
  const qreal cardWidth = cardHeight * 0.85;
  PaintCard(p, QRectF(size.width() - cardWidth - 28, 28, cardWidth, cardHeight),
            QColor(0xf0, 0xf4, 0xfa));
  QFont font = p.font();
  // Pixels rather than points keep the lettering in proportion to the picture whatever the
  // screen's resolution.
  font.setPixelSize(size.height() / 10);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(28, size.height() / 2, size.width() - 56, size.height() / 5),
             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmar OS Installer"));
  return picture;
}
