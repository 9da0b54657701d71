// Answers the folder browser that code under test opens: calls the answer with the dialog once it
// is on screen.
#pragma once
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>

inline void WhenTheBrowserOpens(std::function<void(QFileDialog&)> answer) {
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      answer(*dialog);
      return;
    }
  });
  timer->start();
}
