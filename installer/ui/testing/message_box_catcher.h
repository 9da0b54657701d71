// Answers the message boxes that code under test shows, and records what they said.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QTimer>
#include <functional>

struct CaughtMessageBox {
  QString text;
  QString title;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerVisibleBoxes(); });
    timer_.start();
  }
  const QList<CaughtMessageBox>& Caught() const { return caught_; }
  // The button to press where a box has it (else OK, else its first button).
  void AnswerWith(QMessageBox::StandardButton button) { answer_ = button; }
  // Called with each box before it is answered, to look at the program's state at that moment.
  void WhenShown(std::function<void(const QMessageBox&)> look) { look_ = std::move(look); }

 private:
  void AnswerVisibleBoxes() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      caught_.append({box->text(), box->windowTitle(), box->icon(), box->standardButtons()});
      if (look_) look_(*box);
      QAbstractButton* answer = answer_ != QMessageBox::NoButton ? box->button(answer_) : nullptr;
      if (!answer) answer = box->button(QMessageBox::Ok);
      if (!answer) answer = box->buttons().value(0);
      if (answer) answer->click();
    }
  }

  QTimer timer_;
  QList<CaughtMessageBox> caught_;
  QMessageBox::StandardButton answer_ = QMessageBox::NoButton;
  std::function<void(const QMessageBox&)> look_;
};
