// The control collection that dialogs and the main window share: each control is named as in the
// form's design and kept in design order, the order in which the language translation visits them.
#pragma once
#include <QList>
#include <QObject>
#include <QWidget>

class FormControls {
 public:
  explicit FormControls(QWidget* window) : window_(window) {}
  FormControls(const FormControls&) = delete;
  FormControls& operator=(const FormControls&) = delete;

  const QList<QObject*>& Controls() const { return controls_; }
  // The form's own window, whose caption is translated after its controls.
  QWidget& FormWindow() const { return *window_; }

 protected:
  ~FormControls() = default;

  template <class Control>
  Control* AddControl(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    controls_.append(control);
    return control;
  }

 private:
  QWidget* window_;
  QList<QObject*> controls_;
};
