/*
 * Finds the executable's folder when AppPath first needs it and keeps it, unless SetAppPath has
 * stored one.
 */
#include "program_folder.h"

#include "ansi_text.h"
#include "qv/fileapi.h"

namespace {

QString& StoredAppPath() {
  static QString path;
  return path;
}

QString ExecutableFolder() {
  char buffer[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A length that fills the buffer means a cut path, which would give a wrong folder.
  if (length == 0 || length >= sizeof buffer) return QString();
  const QString file = AnsiToText(QByteArray(buffer, length));
  const qsizetype slash = file.lastIndexOf(QLatin1Char('\\'));
  return slash < 0 ? QString() : file.left(slash);
}

}  // namespace

QString AppPath() {
  QString& path = StoredAppPath();
  if (path.isEmpty()) path = ExecutableFolder();
  return path;
}

void SetAppPath(const QString& folder) {
  // Trimming stops at three characters, so "C:\" keeps its backslash.
  QString path = folder;
  while (path.size() > 3 && path.endsWith(QLatin1Char('\\'))) path.chop(1);
  StoredAppPath() = path;
}
