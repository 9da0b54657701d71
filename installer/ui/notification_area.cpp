/*
 * Keeps a process-wide map from owner window and id to the object that shows the icon: a system
 * tray icon where the desktop has a tray, otherwise a small status window. ShellNotifyIcon is the
 * way in; it drops dead entries, looks up the key, then adds, changes or removes. The map does not
 * own what it points to: the objects can die with their owner window, and the guarded pointers
 * then turn null.
 */
#include "notification_area.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "ansi_text.h"

namespace {

constexpr int kStatusIconSize = 32;
constexpr int kScreenMargin = 16;

// Picture and tip in a small window that stays above the others and never takes the focus.
class NotificationStatusWidget : public QWidget {
 public:
  explicit NotificationStatusWidget(const QString& title)
      : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                             Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("NotificationStatusWindow"));
    // Without this, showing the window would activate it and take the keyboard from the window the
    // operator is using.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(title);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("imgIcon"));
    picture_->setFixedSize(kStatusIconSize, kStatusIconSize);
    tip_ = new QLabel(this);
    tip_->setObjectName(QStringLiteral("labTip"));
    tip_->setMinimumWidth(280);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture_);
    layout->addWidget(tip_, 1);
    layout->setContentsMargins(12, 10, 16, 10);
    layout->setSpacing(12);
  }
  void SetIcon(const QIcon& icon) { picture_->setPixmap(icon.pixmap(kStatusIconSize, kStatusIconSize)); }
  void SetTip(const QString& tip) {
    tip_->setText(tip);
    // The size must be settled first, because the placement is worked out from width() and
    // height().
    adjustSize();
    PlaceAtScreenCorner();
  }

 protected:
  // It goes when its icon is removed, not before: the operator would lose the only sign of a
  // running write.
  void closeEvent(QCloseEvent* event) override { event->ignore(); }

 private:
  // Where a notification area usually is: the bottom right of the screen.
  void PlaceAtScreenCorner() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // On a 1024-pixel-wide area starting at 0, right() is 1023, so a 300-pixel window goes to x =
    // 1023 - 300 - 16 = 707. The max keeps the left and top edges visible when the window is
    // larger than the area.
    move(std::max(area.left(), area.right() - width() - kScreenMargin),
         std::max(area.top(), area.bottom() - height() - kScreenMargin));
  }

  QLabel* picture_;
  QLabel* tip_;
};

// AddIcon sets one of the two pointers and leaves the other null, so code that uses an entry tests
// both.
struct ShownIcon {
  QPointer<QSystemTrayIcon> trayIcon;
  QPointer<NotificationStatusWidget> statusWindow;
};

using IconKey = std::pair<const QWidget*, uint32_t>;

std::map<IconKey, ShownIcon>& ShownIcons() {
  static std::map<IconKey, ShownIcon> icons;
  return icons;
}

// Icons of a window that has gone have gone with it.
void ForgetVanishedIcons() {
  // Must run before a lookup: a new window may get the address of a deleted one, and a stale entry
  // would then pass for its icon.
  auto& icons = ShownIcons();
  for (auto it = icons.begin(); it != icons.end();) {
    if (!it->second.trayIcon && !it->second.statusWindow)
      it = icons.erase(it);
    else
      ++it;
  }
}

// Fields not named in uFlags keep what is shown already, so a change of tip alone leaves the
// picture as it was.
void Apply(ShownIcon& shown, const NotifyIconData& data) {
  if (shown.trayIcon) {
    if (data.uFlags & NIF_ICON) shown.trayIcon->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP) shown.trayIcon->setToolTip(NotifyIconTip(data));
  }
  if (shown.statusWindow) {
    if (data.uFlags & NIF_ICON) shown.statusWindow->SetIcon(data.hIcon);
    if (data.uFlags & NIF_TIP) shown.statusWindow->SetTip(NotifyIconTip(data));
  }
}

ShownIcon AddIcon(const NotifyIconData& data) {
  ShownIcon shown;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // The owner becomes the QObject parent, so the tray icon is deleted with it. The parent must
    // be non-const, hence the cast.
    shown.trayIcon = new QSystemTrayIcon(const_cast<QWidget*>(data.hWnd));
  } else {
    shown.statusWindow = new NotificationStatusWidget(data.hWnd ? data.hWnd->windowTitle() : QString());
    // The icon lives no longer than its window.
    if (data.hWnd) {
      NotificationStatusWidget* window = shown.statusWindow.data();
      // The status window has no parent, so this connection ends it with its owner. Passing it as
      // context drops the connection if RemoveIcon has deleted it first.
      QObject::connect(data.hWnd, &QObject::destroyed, window, [window] { delete window; });
    }
  }
  // Filled in before it is shown, so the icon does not appear empty or, for the status window,
  // away from its corner.
  Apply(shown, data);
  if (shown.trayIcon) shown.trayIcon->show();
  if (shown.statusWindow) shown.statusWindow->show();
  return shown;
}

void RemoveIcon(ShownIcon& shown) {
  delete shown.trayIcon.data();
  if (shown.statusWindow) {
    shown.statusWindow->hide();
    // Deletion waits for the event loop, so hide() is what makes the window disappear at once.
    shown.statusWindow->deleteLater();
  }
}

}  // namespace

NotifyIconData TrayIconData;

void SetNotifyIconTip(NotifyIconData& data, const QString& text) {
  QByteArray ansi = TextToAnsi(text);
  ansi.append('\0');
  // "Hi" becomes H, i, NUL and 61 blanks. A text of 64 or more bytes fills the array and leaves no
  // NUL in it.
  data.szTip.fill(' ');
  std::memcpy(data.szTip.data(), ansi.constData(),
              std::min<size_t>(data.szTip.size(), static_cast<size_t>(ansi.size())));
}

QString NotifyIconTip(const NotifyIconData& data) {
  // The last byte is never read as text, so a tip without a NUL still ends after 63 bytes.
  const size_t limit = data.szTip.size() - 1;
  const char* end = std::find(data.szTip.data(), data.szTip.data() + limit, '\0');
  return AnsiToText(QByteArray(data.szTip.data(), static_cast<qsizetype>(end - data.szTip.data())));
}

bool ShellNotifyIcon(uint32_t message, const NotifyIconData& data) {
  if (data.cbSize != kNotifyIconRecordSize) return false;
  ForgetVanishedIcons();
  auto& icons = ShownIcons();
  const IconKey key{data.hWnd, data.uID};
  auto found = icons.find(key);
  switch (message) {
    case NIM_ADD:
      if (found != icons.end() || !data.hWnd) return false;
      icons.emplace(key, AddIcon(data));
      return true;
    case NIM_MODIFY:
      if (found == icons.end()) return false;
      Apply(found->second, data);
      return true;
    case NIM_DELETE:
      if (found == icons.end()) return false;
      RemoveIcon(found->second);
      icons.erase(found);
      return true;
    default:
      return false;
  }
}

QWidget* NotificationStatusWindow(const QWidget* owner, uint32_t id) {
  ForgetVanishedIcons();
  const auto found = ShownIcons().find(IconKey{owner, id});
  return found == ShownIcons().end() ? nullptr : found->second.statusWindow.data();
}
