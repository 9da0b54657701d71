/*
 * Translates style bits into a QMessageBox, blocks in exec() until it is answered, and translates
 * the pressed button back.
 */
#include "message_box.h"

#include <QApplication>
#include <QMessageBox>

int MsgBox(const QString& prompt, int style, const QString& title) {
  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(title);
  box.setText(prompt);
  // These bits hold one number, not separate flags: vbExclamation (48) is 32 + 16, so testing
  // single bits would confuse it with vbQuestion.
  switch (style & 0x70) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (style & 0x7) {
    case vbOKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case vbYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  if (style & vbMsgBoxSetForeground) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  switch (box.exec()) {
    case QMessageBox::Cancel: return vbCancel;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    // In a yes/no box an unlisted result counts as vbNo, so only Yes can confirm.
    default: return (style & 0x7) == vbYesNo ? vbNo : vbOK;
  }
}
