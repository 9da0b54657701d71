// Runs the installer's start-up with the given program folder (or only its administrator check)
// and prints what the operator would see: each window as it is shown, each message box (answered
// at once), and the state of the main window. Used by the start-up tests, which run it as other
// users and beside a running copy.
//   startup_check isadmin
//   startup_check main <program folder>
#include <QApplication>
#include <QEvent>
#include <QTreeWidgetItemIterator>
#include <cstdio>
#include <cstring>

#include "admin_check.h"
#include "ansi_text.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/tree_nodes.h"
#include "program_folder.h"
#include "qv/fileapi.h"
#include "startup/mod_main.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"

namespace {

class ShownWindows : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow() && !widget->inherits("QMenu"))
        std::printf("shown: %s\n", widget->metaObject()->className());
    }
    return false;
  }
};

const char* IconName(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Critical: return "critical";
    case QMessageBox::Information: return "information";
    case QMessageBox::Warning: return "warning";
    case QMessageBox::Question: return "question";
    default: return "none";
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 2 && std::strcmp(argv[1], "isadmin") == 0) {
    std::printf("isadmin: %d\n", IsAdmin());
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "main") != 0) {
    std::fprintf(stderr, "usage: %s isadmin | main <program folder>\n", argv[0]);
    return 2;
  }
  SetAppPath(AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(argv[2]))));
  ShownWindows shown;
  app.installEventFilter(&shown);
  MessageBoxCatcher boxes;
  Main();
  for (const CaughtMessageBox& box : boxes.Caught())
    std::printf("message: %s|%s|%s\n", qPrintable(box.text), qPrintable(box.title), IconName(box.icon));
  if (Forms::frmMain.IsLoaded()) {
    frmMain& form = Forms::frmMain.Get();
    std::printf("main window: %s\n", qPrintable(form.windowTitle()));
    for (QTreeWidgetItemIterator it(form.TreeView); *it; ++it) std::printf("node: %s\n", qPrintable(NodeKey(*it)));
    std::printf("toolbar enabled: %d\n", form.Toolbar->isEnabled() ? 1 : 0);
    Forms::frmMain.Unload();
  }
  std::fflush(stdout);
  return 0;
}
