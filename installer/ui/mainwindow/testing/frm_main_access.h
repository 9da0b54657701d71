// Lets the main window's tests call its private operations.
#pragma once
#include "mainwindow/frm_main.h"

// Each static forwards to the form's method of the same name and returns its result unchanged.
// Private calls compile only while frmMain names this struct as a friend.
struct frmMainTestAccess {
  static int32_t CheckBeforeWrite(frmMain& form) { return form.CheckBeforeWrite(); }
  // The path binds to a non-const reference, so a test must pass a QString variable, not a
  // literal.
  static int32_t CreateStartDat(frmMain& form, QString& path) { return form.CreateStartDat(path); }
  static int32_t WriteStartDatCE5(frmMain& form, QString& path) { return form.WriteStartDatCE5(path); }
  static int32_t WriteStartDatCE4(frmMain& form, QString& path) { return form.WriteStartDatCE4(path); }
  static int32_t WriteImageIdFile(frmMain& form) { return form.WriteImageIdFile(); }
  static int32_t WriteCompactFlash(frmMain& form) { return form.WriteCompactFlash(); }
  static int32_t SaveCardToImage(frmMain& form) { return form.SaveCardToImage(); }
};
