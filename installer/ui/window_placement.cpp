#include "window_placement.h"

#include <QWidget>

void MakeTopMost(QWidget* window) {
  const bool wasVisible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (wasVisible) window->show();  // changing the flags hides a visible window
}
