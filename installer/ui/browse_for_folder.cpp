#include "browse_for_folder.h"

#include <QFileDialog>
#include <string>

#include "ansi_text.h"
#include "qv/codepage.h"
#include "qv/fileapi.h"

namespace {

// The start folder of the last browser, followed by one NUL, as the dialog's set-up reads it.
QString BrowseStartFolder;

QString LinuxFolderOf(const QString& hostPath) {
  std::string linuxPath;
  if (hostPath.isEmpty() || !qvp::HostPathToLinux(TextToAnsi(hostPath).toStdString(), linuxPath))
    return QString();
  return QString::fromStdString(linuxPath);
}

}  // namespace

QString BrowseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
  BrowseStartFolder = startFolder + QChar(u'\0');
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  // Qt's own dialog: the same on every desktop and reachable by tests.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  const QString start = LinuxFolderOf(startFolder);
  if (!start.isEmpty()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return QString();
  return AnsiToText(QByteArray::fromStdString(qvp::LinuxPathToHost(chosen.first().toStdString())));
}
