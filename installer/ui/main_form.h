// A form that is the program's main window (menu bar, tool bar, status bar and a central widget)
// rather than a dialog, with the conventions of form.h: controls created through AddControl in
// design order, Form_Load, one program-wide FormInstance, and Unload that closes and destroys it.
#pragma once
#include <QMainWindow>

#include "form.h"

class QvMainForm : public QMainWindow, public FormControls {
  Q_OBJECT
 public:
  explicit QvMainForm(QWidget* owner = nullptr);
  virtual void Form_Load() {}

  void ShowModeless(QWidget* owner = nullptr);
  // Closes the window as its close box does; a refused close leaves it loaded.
  void Unload() { close(); }
  bool IsUnloaded() const { return unloaded_; }

 protected:
  // False keeps the window open when the operator or the program asks it to close.
  virtual bool MayUnload() { return true; }
  // Runs once, when the window closes for good.
  virtual void Form_Unload() {}

  void closeEvent(QCloseEvent* event) override;
  // The window's tool bar and menu bar stay as designed: no menu to hide them.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  bool unloaded_ = false;
};
