/*
 * Keeps the path of the help file and opens a given file with the desktop's viewer, once its host
 * path translates to an existing Linux file.
 */
#include "help_file.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "ansi_text.h"
#include "qv/fileapi.h"

namespace {
QString helpFile;
}

void SetHelpFile(const QString& path) { helpFile = path; }
const QString& HelpFile() { return helpFile; }

void ShowHelpFile(const QString& path) {
  std::string linuxPath;
  if (!qvp::HostPathToLinux(TextToAnsi(path).toStdString(), linuxPath)) return;
  const QString file = QString::fromStdString(linuxPath);
  if (!QFileInfo(file).isFile()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}
