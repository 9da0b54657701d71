// Cards for the imaging tests and the imaging benchmark: a card written by the disk image library
// (two FAT volumes with files on them), and the answers an operator gives to the imaging dialogs.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "disk_image_object.h"
#include "forms/frm_progress_install_image.h"
#include "mainwindow/open_file_dialog.h"
#include "vb_boolean.h"

namespace imagingtest {

// Bytes that compress a little and differ from card to card.
inline QByteArray PatternBytes(int size, uint32_t seed) {
  QByteArray bytes(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>((i % 64) < 40 ? (x >> 24) : (i & 0x0F));
  }
  return bytes;
}

// Writes a card onto disk diskNum through the library: a bootable 16 MiB FAT volume "SYSTEM" and a
// FAT volume "DATA" of dataMiB, each with a file of hostFileSize bytes (the host files are made in
// linuxFolder, whose Windows form is hostFolder). Returns "" or what failed.
inline std::string MakeCardWithLibrary(int32_t diskNum, const QString& linuxFolder,
                                       const QString& hostFolder, int64_t dataMiB, int hostFileSize) {
  const char* names[] = {"system.bin", "data.bin"};
  for (int i = 0; i < 2; ++i) {
    QFile file(linuxFolder + QLatin1Char('/') + QLatin1String(names[i]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return "cannot write a host file";
    file.write(PatternBytes(hostFileSize, static_cast<uint32_t>(diskNum * 2 + i)));
  }
  clsDiskImage& library = DiskImageObject.Get();
  library.PresetPartitionSize(0, 16 << 20);
  library.PresetVolumePartition(0, 0);
  library.PresetVolumeName(0, QStringLiteral("SYSTEM"));
  library.PresetVolumeFatConf(0, VbFalse, VbTrue, VbFalse, 2, 0, 0);
  library.PresetPartitionSize(1, dataMiB << 20);
  library.PresetVolumePartition(1, 0);
  library.PresetVolumeName(1, QStringLiteral("DATA"));
  library.PresetVolumeFatConf(1, VbFalse, VbTrue, VbFalse, 2, 0, 0);
  library.PresetPartitionSize(2, 0);
  if (const int32_t r = library.CreateDiskImage(diskNum, VbTrue, 0, 3); r != 0)
    return "CreateDiskImage " + std::to_string(r);
  for (int i = 0; i < 2; ++i) {
    const QString source = hostFolder + QLatin1Char('\\') + QLatin1String(names[i]);
    if (const int32_t r = library.CopyFileToVolume(i, source, QString::fromLatin1(names[i]).toUpper(), VbTrue); r != 0)
      return "CopyFileToVolume " + std::to_string(r);
  }
  if (const int32_t r = library.FlushDiskImage(); r != 0) return "FlushDiskImage " + std::to_string(r);
  if (const int32_t r = library.CloseDiskImage(); r != 0) return "CloseDiskImage " + std::to_string(r);
  return std::string();
}

// A whole card image or device, read in blocks of 1 MiB (a device reports no file size).
inline std::vector<char> FileBytes(const std::string& path) {
  constexpr size_t kBlock = 1 << 20;
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes;
  while (in) {
    const size_t had = bytes.size();
    bytes.resize(had + kBlock);
    in.read(bytes.data() + had, static_cast<std::streamsize>(kBlock));
    bytes.resize(had + static_cast<size_t>(in.gcount()));
  }
  return bytes;
}

// The file dialogs answer with the given file name ("" = Cancel) and record what they were asked.
class FileDialogAnswers {
 public:
  FileDialogAnswers() {
    SetOpenFileDialogAnswer([this](const QString&, const QString& title, const QString& filter) {
      asked.append(QStringLiteral("open|") + title + QLatin1Char('|') + filter);
      return answer;
    });
    SetSaveFileDialogAnswer([this](const QString& title, const QString& filter) {
      asked.append(QStringLiteral("save|") + title + QLatin1Char('|') + filter);
      return answer;
    });
  }
  ~FileDialogAnswers() {
    SetOpenFileDialogAnswer(nullptr);
    SetSaveFileDialogAnswer(nullptr);
  }
  QString answer;
  QStringList asked;
};

// Answers the notice dialog with OK or Cancel and records the texts it showed.
class NoticeAnswers {
 public:
  explicit NoticeAnswers(bool ok) : ok_(ok) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (!Forms::frmProgressInstallImage.IsLoaded()) return;
      frmProgressInstallImage& notice = Forms::frmProgressInstallImage.Get();
      if (!notice.isVisible()) return;
      shown.append(notice.labStatus->text());
      (ok_ ? notice.cmdOK : notice.cmdCancel)->click();
    });
    timer_.start();
  }
  QStringList shown;

 private:
  bool ok_;
  QTimer timer_;
};

}  // namespace imagingtest
