// Screenshots of our windows for the tools that show what an operator sees.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <cstdio>

namespace qvtest {

// A runtime folder of the tool's own where the caller gives none (as under ctest): Qt would make
// "runtime-<user>" in the temporary folder and leave it there. Made before the QApplication.
class OwnRuntimeFolder {
 public:
  OwnRuntimeFolder() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && folder_.isValid())
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_.path()));
  }

 private:
  QTemporaryDir folder_;
};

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
