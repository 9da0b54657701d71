// A temporary folder for settings-file tests: SettingsPath points into it (Windows form), the
// temporary files of WriteKey go to its own temporary folder, and the separator is "=".
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ansi_text.h"
#include "testing/qstring_printer.h"
#include "globals.h"
#include "qv/fileapi.h"

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("temp")));
    qputenv("TMPDIR", QFile::encodeName(LinuxPath(QStringLiteral("temp"))));
    SettingsPath = HostPath(QStringLiteral("Settings.ini"));
    IniReader.SetSeparator(QStringLiteral("="));
  }
  void TearDown() override { qunsetenv("TMPDIR"); }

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
  QStringList TemporaryFiles() const {
    return QDir(LinuxPath(QStringLiteral("temp"))).entryList(QDir::Files | QDir::Hidden);
  }

  QTemporaryDir folder_;
};
