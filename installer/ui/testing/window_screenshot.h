// Screenshots of our windows for the tools that show what an operator sees.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QWidget>
#include <cstdio>

#include "testing/own_runtime_folder.h"

namespace qvtest {

inline void LetTheWindowPaint(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
}

inline int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

// Saves folder/name.png; false when it cannot be saved or looks blank (fewer than minColours).
inline bool SaveWindowShot(QWidget& window, const QString& folder, const char* name,
                           int minColours) {
  const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
  const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png");
  const bool saved = shot.save(file);
  const int colours = DistinctColours(shot);
  std::printf("%s: %dx%d, %d colours -> %s\n", name, shot.width(), shot.height(), colours,
              qPrintable(file));
  return saved && colours >= minColours;
}

}  // namespace qvtest
