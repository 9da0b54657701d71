// Form conventions of the installer:
// - each form is one class named as the form (frmAbout, ...) deriving from QvForm; its
//   constructor is the design: it creates the controls with their design texts ("@id" for
//   language strings) through AddControl, which names them and keeps the control collection in
//   design order (the order in which TranslateAllTexts visits them);
// - Form_Load does what the form's load does; FormInstance<F>, the one program-wide instance,
//   builds and loads the form when first used and again after an unload;
// - Unload closes and destroys the window; values that the program keeps across unloads are
//   static members of the form class;
// - the main window is a QvMainForm (main_form.h) with the same conventions.
#pragma once
#include <QDialog>
#include <QPointer>

#include "form_controls.h"

class QvForm : public QDialog, public FormControls {
  Q_OBJECT
 public:
  explicit QvForm(QWidget* owner = nullptr);
  virtual void Form_Load() {}

  // Shows the form modally with owner as its owner window; returns when it has unloaded.
  int ShowModal(QWidget* owner = nullptr);
  // Shows the form without waiting.
  void ShowModeless(QWidget* owner = nullptr);
  void Unload();
  bool IsUnloaded() const { return unloaded_; }

  void done(int result) override;

 private:
  void SetOwner(QWidget* owner);

  bool unloaded_ = false;
};

template <class Form>
class FormInstance {
 public:
  Form& Get() {
    if (!IsLoaded()) {
      form_ = new Form();
      form_->Form_Load();
    }
    return *form_;
  }
  Form* operator->() { return &Get(); }
  bool IsLoaded() const { return form_ && !form_->IsUnloaded(); }
  void Unload() {
    if (IsLoaded()) form_->Unload();
  }

 private:
  QPointer<Form> form_;
};
