// The notification-area icon that card writing and imaging show while the main window is hidden.
#include <QCoreApplication>

#include "frm_main.h"
#include "language.h"
#include "notification_area.h"
#include "runtime_error.h"

namespace {

constexpr uint32_t kTrayIconId = 1;
constexpr int32_t kFirstTip = 192;

void FillTrayIconData(frmMain& window, int32_t tipId) {
  TrayIconData.cbSize = kNotifyIconRecordSize;
  TrayIconData.hWnd = &window;
  TrayIconData.uID = kTrayIconId;
  TrayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  TrayIconData.uCallbackMessage = kMouseMoveMessage;
  TrayIconData.hIcon = QIcon(window.ilsTrayicon->Picture(1));
  SetNotifyIconTip(TrayIconData, Language.LoadLanguageStringX(tipId));
}

// The tip is the only sign of progress while a long library call blocks: paint it now.
void LetTheTipShow() { QCoreApplication::processEvents(); }

}  // namespace

void frmMain::CreateTrayIcon() {
  FillTrayIconData(*this, kFirstTip);
  ShellNotifyIcon(NIM_ADD, TrayIconData);
  LetTheTipShow();
}

void frmMain::UpdateTrayIcon(int32_t& lngLanguageID) {
  // A failure of one statement skips that statement only.
  try {
    FillTrayIconData(*this, lngLanguageID);
  } catch (const RuntimeError&) {
    // The icon keeps its last tip; the update itself still goes out.
  }
  ShellNotifyIcon(NIM_MODIFY, TrayIconData);
  LetTheTipShow();
}

void frmMain::RemoveFromTray() { ShellNotifyIcon(NIM_DELETE, TrayIconData); }
