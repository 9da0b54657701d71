#include "form.h"

QvForm::QvForm(QWidget* owner) : QDialog(owner), FormControls(this) {}

void QvForm::SetOwner(QWidget* owner) {
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
}

int QvForm::ShowModal(QWidget* owner) {
  SetOwner(owner);
  return exec();
}

void QvForm::ShowModeless(QWidget* owner) {
  SetOwner(owner);
  show();
}

void QvForm::Unload() { done(QDialog::Rejected); }

void QvForm::done(int result) {
  // Every way of closing ends here (buttons, Escape, the window's close box).
  const bool first = !unloaded_;
  unloaded_ = true;
  QDialog::done(result);
  if (first) deleteLater();
}
