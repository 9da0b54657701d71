// The installer's message boxes: a prompt, buttons and an icon chosen by style flags, a title.
#pragma once
#include <QString>

enum MsgBoxStyle : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbYesNo = 4,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbMsgBoxSetForeground = 0x10000,
};

enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

// Shows the box modally over the active window and returns the button pressed.
int MsgBox(const QString& prompt, int style, const QString& title);
