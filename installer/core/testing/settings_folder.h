// A temporary folder for settings-file tests: SettingsPath points into it (Windows form), the
// temporary files of WriteKey go to its own temporary folder, and the separator is "=".
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ansi_text.h"
#include "testing/qstring_printer.h"
#include "globals.h"
#include "qv/fileapi.h"

// Removes the entry `name` of the folder `parent` and, for a folder, all it holds, by byte names and
// without following links: also what the temporary folder's own removal misses (a name that is no
// UTF-8, a path longer than the host takes).
inline void RemoveTreeAt(int parent, const char* name) {
  if (unlinkat(parent, name, 0) == 0) return;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
      close(fd);
    } else {
      std::vector<std::string> names;
      while (const dirent* entry = readdir(folder)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.push_back(entryName);
      }
      for (const std::string& entryName : names) RemoveTreeAt(dirfd(folder), entryName.c_str());
      closedir(folder);
    }
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("temp")));
    qputenv("TMPDIR", QFile::encodeName(LinuxPath(QStringLiteral("temp"))));
    SettingsPath = HostPath(QStringLiteral("Settings.ini"));
    IniReader.SetSeparator(QStringLiteral("="));
  }
  void TearDown() override {
    qunsetenv("TMPDIR");
    RemoveTreeAt(AT_FDCWD, QFile::encodeName(folder_.path()).constData());
  }

  QString LinuxPath(const QString& name) const { return folder_.path() + QLatin1Char('/') + name; }
  // The Windows form of a file in the folder, as the installer builds its paths.
  QString HostPath(const QString& name) const {
    return AnsiToText(QByteArray::fromStdString(
        qvp::LinuxPathToHost(QFile::encodeName(LinuxPath(name)).toStdString())));
  }
  void WriteFile(const QString& name, const QByteArray& content) const {
    QFile file(LinuxPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  QByteArray ReadFile(const QString& name) const {
    QFile file(LinuxPath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Makes the folder `name` and in it folders of 200-character names, one in the other, down to one
  // whose files the host cannot reach: it holds a file whose path is too long for the host (4096
  // bytes with its end). Made through descriptors, as no path reaches that far. The last folder,
  // inside `name`.
  QString MakeFileBeyondTheLongestPath(const QString& name) const {
    QByteArray path = QFile::encodeName(LinuxPath(name));
    if (mkdir(path.constData(), 0755) != 0) return QString();
    int folder = open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QString inside = name;
    const QByteArray level(200, 'd');
    // The last folder still lists: its "." fits.
    while (folder >= 0 && path.size() + 1 + level.size() + 2 < 4096) {
      const int next = mkdirat(folder, level.constData(), 0755) == 0
                           ? openat(folder, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
      close(folder);
      folder = next;
      path += '/' + level;
      inside += QLatin1Char('/') + QString::fromLatin1(level);
    }
    if (folder < 0) return QString();
    const QByteArray file(std::min<qsizetype>(255, 4100 - path.size() - 1), 'f');
    const int fd = openat(folder, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    close(folder);
    if (fd < 0) return QString();
    close(fd);
    return inside;
  }
  QStringList TemporaryFiles() const {
    return QDir(LinuxPath(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden);
  }

  QTemporaryDir folder_;
};
