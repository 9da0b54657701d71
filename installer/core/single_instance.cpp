/*
 * Takes an exclusive lock on a per-user file and holds it through an open descriptor.
 */
#include "single_instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
int lockFile = -1;
}

QString InstanceLockPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(kInstanceLockName);
}

bool ClaimSingleInstance() {
  // A second open of the file would conflict with this process's own lock, so a repeated claim
  // ends here.
  if (lockFile >= 0) return true;
  const QByteArray path = QFile::encodeName(InstanceLockPath());
  const int file = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return true;
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno.
    const bool heldByOther = errno == EWOULDBLOCK;
    ::close(file);
    return !heldByOther;
  }
  lockFile = file;  // kept open: the lock lasts until the process ends
  return true;
}
