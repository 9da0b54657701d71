#include "main_form.h"

#include <QCloseEvent>

QvMainForm::QvMainForm(QWidget* owner) : QMainWindow(owner), FormControls(this) {}

void QvMainForm::ShowModeless(QWidget* owner) {
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
  show();
}

void QvMainForm::closeEvent(QCloseEvent* event) {
  // Every way of closing ends here (Unload, the window's close box, the end of the session).
  if (unloaded_) {
    event->accept();
    return;
  }
  if (!MayUnload()) {
    event->ignore();
    return;
  }
  unloaded_ = true;
  Form_Unload();
  event->accept();
  deleteLater();
}
