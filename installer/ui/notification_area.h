// The notification-area icon of a long operation: one record that says which window owns the
// icon, its picture and its tip, and the call that adds, changes and removes it. Where the desktop
// has no notification area (many Linux desktops, the offscreen platform) the same picture and tip
// show in a small top-most status window, so the operator always sees that something runs.
#pragma once
#include <QIcon>
#include <QString>
#include <array>
#include <cstdint>

class QWidget;

inline constexpr uint32_t kNotifyIconRecordSize = 88;
inline constexpr int kNotifyIconTipLength = 64;

inline constexpr uint32_t NIM_ADD = 0;
inline constexpr uint32_t NIM_MODIFY = 1;
inline constexpr uint32_t NIM_DELETE = 2;

inline constexpr uint32_t NIF_MESSAGE = 0x1;
inline constexpr uint32_t NIF_ICON = 0x2;
inline constexpr uint32_t NIF_TIP = 0x4;

inline constexpr uint32_t kMouseMoveMessage = 0x200;

struct NotifyIconData {
  uint32_t cbSize = 0;
  QWidget* hWnd = nullptr;  // the owning window; with uID it names the icon
  uint32_t uID = 0;
  uint32_t uFlags = 0;
  uint32_t uCallbackMessage = 0;
  QIcon hIcon;
  // ANSI text; the tip ends at the first NUL.
  std::array<char, kNotifyIconTipLength> szTip{};
};

// The icon of card writing and imaging, owned by the main window.
extern NotifyIconData TrayIconData;

// A text followed by one NUL, cut to the tip's length or filled up with blanks.
void SetNotifyIconTip(NotifyIconData& data, const QString& text);
// The tip as shown: the text in front of the first NUL (at most 63 characters).
QString NotifyIconTip(const NotifyIconData& data);

// NIM_ADD fails for an icon that exists, NIM_MODIFY and NIM_DELETE for one that does not; the
// fields that uFlags does not name are not used. True when done.
bool ShellNotifyIcon(uint32_t message, const NotifyIconData& data);

// The status window that stands in for the notification area, or null (tests, screenshots).
QWidget* NotificationStatusWindow(const QWidget* owner, uint32_t id);
