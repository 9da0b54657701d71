// What writing a card through the main window costs against outside tools doing the same job: a
// 512 MiB card with two partitions and about 200 MiB of files (operating-system files, card files
// and data folders), written through the temporary image (presets, create, copies, copy onto the
// card, rescan, remount; the success message answered at once), against sfdisk + mkfs.fat +
// mcopy -s into an image file and dd of that image onto the same card. Prints the best of the
// rounds of each and their ratio. Usage: qvinstaller_card_writing_bench [rounds]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "boot/testing/run_command.h"
#include "drive_record.h"
#include "forms/frm_copy_success.h"
#include "globals.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/testing/scan_machine.h"
#include "mainwindow/tree_nodes.h"
#include "program_folder.h"
#include "testing/qt_test_app.h"

namespace {

constexpr uint64_t kMiB = 1ull << 20;
constexpr uint64_t kCardBytes = 512 * kMiB;
// 256 and 240 MiB together leave 16 MiB of the card free for the partition table and the gap
// before the first partition.
constexpr int64_t kFirstPartition = 256 * static_cast<int64_t>(kMiB);
constexpr int64_t kSecondPartition = 240 * static_cast<int64_t>(kMiB);
// This number ties together the emulated disk, the tree node DRIVE:1 and the DriveTable entry.
constexpr int32_t kCard = 1;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool WriteRandomFile(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray block(1 << 20, Qt::Uninitialized);
  // The last pass writes just the rest: for 300000 bytes one block is filled, 300000 bytes of it
  // are written, and left drops below zero.
  for (qint64 left = size; left > 0; left -= block.size()) {
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0) return false;
  }
  return true;
}

// Operating-system files (a 30 MiB kernel), and two data folders of about 100 and 70 MiB in files
// of a few KiB to 4 MiB.
bool MakeFiles(const QString& root) {
  QDir dir(root);
  bool ok = dir.mkpath(QStringLiteral("os")) && dir.mkpath(QStringLiteral("data0")) && dir.mkpath(QStringLiteral("data1"));
  ok &= WriteRandomFile(root + QStringLiteral("/os/NK.BIN"), 30 * kMiB);
  for (const char* name : {"BLDR", "LOGOXRES.BMP", "LOGOQVGA.BMP"})
    ok &= WriteRandomFile(root + QStringLiteral("/os/") + QLatin1String(name), 300000);
  const struct {
    const char* folder;
    int files;
  } folders[] = {{"data0", 50}, {"data1", 35}};
  // Files with an odd index have 4 MiB: 25 of 50 make 100 MiB, 17 of 35 make 68 MiB. The even ones
  // stay small, growing from 4096 to 52096 bytes. They are spread over five subfolders, and the
  // first failure ends the loop.
  for (const auto& f : folders) {
    for (int i = 0; i < f.files && ok; ++i) {
      const QString sub = root + QLatin1Char('/') + QLatin1String(f.folder) + QStringLiteral("/dir%1").arg(i % 5);
      ok &= QDir().mkpath(sub);
      ok &= WriteRandomFile(sub + QStringLiteral("/file%1.bin").arg(i), (i % 2 ? 4 * kMiB : 4096 + i * 1000));
    }
  }
  return ok;
}

// Quotes a path for the shell; the path itself must not contain a single quote.
std::string Q(const QString& path) { return "'" + path.toStdString() + "'"; }

// The same card with outside tools: table, two FAT16 volumes, the files, then the whole image
// onto the card.
bool OutsideTools(const QString& root, const QString& card) {
  const QString image = root + QStringLiteral("/outside.img");
  // Without this, truncate would keep the contents of the previous round's image.
  QFile::remove(image);
  // Counted in sectors of 512 bytes: the first partition starts at 2048 and has 524288, so the
  // second starts at 526336 and, with 491520, ends at 1017856 of the card's 1048576.
  const uint64_t first = 2048;
  const uint64_t firstSectors = static_cast<uint64_t>(kFirstPartition) / 512;
  const uint64_t second = first + firstSectors;
  const uint64_t secondSectors = static_cast<uint64_t>(kSecondPartition) / 512;
  const std::string img = Q(image);
  const std::string mtools = "MTOOLS_SKIP_CHECK=1 ";
  // mtools wants the partition's offset in bytes, here 2048 * 512 = 1048576, while mkfs.fat below
  // takes its offset in sectors and its size in KiB, hence the division by 2.
  const std::string v0 = "-i " + img + "@@" + std::to_string(first * 512);
  const std::string v1 = "-i " + img + "@@" + std::to_string(second * 512);
  // One shell script, which set -e stops at the first failing command so that the exit code shows
  // it. The folder layout repeats what main sets for the installer: data0 goes under DATA0 on the
  // first volume, data1 into the root of the second. For dd, notrunc keeps the card image's size
  // and fsync puts the flush to disk inside the measured time.
  const std::string commands =
      "set -e; truncate -s " + std::to_string(kCardBytes) + " " + img + "; printf '" +
      std::to_string(first) + "," + std::to_string(firstSectors) + ",6,*\\n" + std::to_string(second) + "," +
      std::to_string(secondSectors) + ",6\\n' | sfdisk -q " + img + "; mkfs.fat -F 16 -n SYSTEM --offset=" +
      std::to_string(first) + " " + img + " " + std::to_string(firstSectors / 2) +
      " >/dev/null; mkfs.fat -F 16 -n USER --offset=" + std::to_string(second) + " " + img + " " +
      std::to_string(secondSectors / 2) + " >/dev/null; " + mtools + "mcopy -s " + v0 + " " +
      Q(root + QStringLiteral("/os")) + "/* ::/; " + mtools + "mmd " + v0 + " ::/DATA0; " + mtools + "mcopy -s " +
      v0 + " " + Q(root + QStringLiteral("/data0")) + "/* ::/DATA0/; " + mtools + "mcopy -s " + v1 + " " +
      Q(root + QStringLiteral("/data1")) + "/* ::/; dd if=" + img + " of=" + Q(card) +
      " bs=4M conv=notrunc,fsync status=none";
  const auto run = qvboottest::RunCommand(commands);
  if (run.ExitCode != 0) std::fprintf(stderr, "outside tools failed: %s\n", run.Output.c_str());
  return run.ExitCode == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Two rounds by default; an argument that is zero, negative or no number gives one.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  TestApplication();
  // Disk-backed, as the installer's temporary image is.
  QTemporaryDir folder(QStringLiteral("/var/tmp/qv-card-writing-bench-XXXXXX"));
  if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("program"))) return 2;
  // Code that follows TMPDIR now puts its temporary files into this folder, on the same disk as
  // the outside tools' image.
  qputenv("TMPDIR", QFile::encodeName(folder.path()));
  const QString root = folder.path();
  const QString host = scantest::HostForm(root.toStdString());
  for (const char* library : {"QvBinCompress.so", "QvMount.so"})
    QFile::link(QStringLiteral(QV_PROGRAM_FOLDER "/") + QLatin1String(library), root + QStringLiteral("/program/") + QLatin1String(library));
  QFile::link(QStringLiteral(QV_MAIN_TEST_PROGRAM_DIR "/QvMainTestLanguage.so"), root + QStringLiteral("/program/QvMainTestLanguage.so"));
  SetAppPath(host + QStringLiteral("\\program"));
  SettingsPath = host + QStringLiteral("\\Settings.ini");
  // Matches the key=value lines written to the settings file below.
  IniReader.SetSeparator(QStringLiteral("="));
  QFile settings(root + QStringLiteral("/Settings.ini"));
  if (!settings.open(QIODevice::WriteOnly)) return 2;
  settings.write("[GENERAL]\r\nLANGUAGEDLL=QvMainTestLanguage.so\r\n\r\n[OPTIONS]\r\nSYSTEMTRAYINFO=1\r\nSEARCHNOTMOUNTEDDRIVES=1\r\n");
  // QFile buffers its writes; closing brings the settings to disk before anything reads them.
  settings.close();
  if (!MakeFiles(root)) {
    std::fprintf(stderr, "cannot make the files\n");
    return 2;
  }

  qvtest::EmulatedMachine machine;
  qvtest::EmulatedDiskSpec card = scantest::CardSpec(kCardBytes, "QvEmu", "Bench Card");
  card.heads = 16;
  machine.AddDisk(kCard, card);
  if (!scantest::RegisterDiskImageLibrary()) {
    std::fprintf(stderr, "cannot register the disk image library\n");
    return 2;
  }
  // The file behind the emulated disk, so dd writes to the same card as the installer.
  const QString cardImage = QString::fromStdString(machine.ImagePath(kCard));

  frmMain* form = &Forms::frmMain.Get();
  form->show();
  QTreeWidgetItem* node = FindNode(form->TreeView, QStringLiteral("DRIVE:1"));
  form->cmbOSType->setCurrentText(QStringLiteral("Microsoft Windows CE 4.2"));
  form->TreeView_NodeClick(node);
  form->txtSource->setText(host + QStringLiteral("\\os\\"));
  bool success = false;
  // The write is started by a call that blocks, so the success window has to be answered from an
  // event loop running inside it. With an interval of 0 the timer fires whenever that loop is
  // idle.
  QTimer answerer;
  answerer.setInterval(0);
  QObject::connect(&answerer, &QTimer::timeout, [&success] {
    if (Forms::frmCopySuccess.IsLoaded() && Forms::frmCopySuccess->isVisible()) {
      // Set when the success window is seen; after the write this flag is the sole sign that it
      // worked.
      success = true;
      Forms::frmCopySuccess->cmdOK->click();
    }
  });
  answerer.start();

  // Larger than any real time, so the first round replaces it.
  double installer = 1e30;
  double outside = 1e30;
  for (int round = 0; round < rounds; ++round) {
    // The scan after each write replaces the record: the layout is set again each round.
    form->TreeView_NodeClick(FindNode(form->TreeView, QStringLiteral("DRIVE:1")));
    DriveRecord& drive = DriveTable[kCard];
    drive.PartitionCnt = 2;
    const int64_t sizes[] = {kFirstPartition, kSecondPartition};
    const char* names[] = {"SYSTEM", "USER"};
    const char* data[] = {"data0", "data1"};
    const char* targets[] = {"\\DATA0\\", "\\"};
    for (int p = 0; p < 2; ++p) {
      // Starting from a fresh record keeps values found by the scan from leaking into the new
      // layout.
      drive.Partitions[p] = PartitionRecord{};
      drive.Partitions[p].PartitionSize = sizes[p];
      drive.Partitions[p].HasVolume = VbTrue;
      drive.Partitions[p].DataDir = host + QLatin1Char('\\') + QLatin1String(data[p]) + QLatin1Char('\\');
      drive.Partitions[p].TargetDir = QLatin1String(targets[p]);
      drive.Volumes[p] = VolumeRecord{};
      drive.Volumes[p].Volumename = QLatin1String(names[p]);
      drive.Volumes[p].Format = 1;
    }
    // Left over from the round before, a true value would hide a failed write.
    success = false;
    auto start = std::chrono::steady_clock::now();
    // trigger returns after the connected handlers have run, so the time covers the write with its
    // answered message, but not the layout set-up above.
    form->ToolbarWriteCF->trigger();
    installer = std::min(installer, Seconds(std::chrono::steady_clock::now() - start));
    if (!success) {
      std::fprintf(stderr, "the installer's write did not succeed\n");
      return 2;
    }
    start = std::chrono::steady_clock::now();
    // This overwrites the card the installer has just written, so a later round starts from the
    // outside tools' result.
    if (!OutsideTools(root, cardImage)) return 2;
    outside = std::min(outside, Seconds(std::chrono::steady_clock::now() - start));
  }
  std::printf("512 MiB card, about 200 MiB of files, best of %d\n", rounds);
  std::printf("installer (temporary image, copy onto the card, rescan): %.3f s\n", installer);
  std::printf("sfdisk + mkfs.fat + mcopy -s + dd:                       %.3f s\n", outside);
  // Above 1 the installer is the slower one.
  std::printf("ratio installer / outside tools: %.3f\n", installer / outside);
  // The form is unloaded while the emulated machine still exists; that one goes when main returns.
  Forms::frmMain.Unload();
  return 0;
}
