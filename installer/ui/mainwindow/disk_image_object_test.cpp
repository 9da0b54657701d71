#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "data_folder_names.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "partition_entry_rules.h"
#include "runtime_error.h"
#include "testing/leak_suppressions.h"

namespace {

class DiskImageObjectTest : public MainWindowTest {};

constexpr int32_t kInvalidName = static_cast<int32_t>(0x8008007B);
constexpr int32_t kCannotAccessFile = static_cast<int32_t>(0x80080780);
constexpr int32_t kPathTooLong = static_cast<int32_t>(0x800800CE);
constexpr int32_t kCannotResolve = static_cast<int32_t>(0x80080781);

// Lays out a temporary 4 MiB disk with one FAT volume of that name on partition 0 and formats it;
// the library's result.
int32_t CreateSmallDisk(clsDiskImage& library, const QString& volumeName, int64_t partitionBytes) {
  library.PresetPartitionSize(0, partitionBytes);
  library.PresetVolumePartition(0, 0);
  library.PresetVolumeName(0, volumeName);
  library.PresetVolumeFatConf(0, VbFalse, VbTrue, VbFalse, 2, 0, 0);
  library.PresetPartitionSize(1, 0);
  const int32_t geometry = library.SetDiskGeometry(16, 63, 512);
  if (geometry != 0) return geometry;
  return library.CreateDiskImage(-1, VbTrue, 4 << 20, 3);
}

TEST_F(DiskImageObjectTest, IsCreatedOnFirstUseThroughTheRegistry) {
  DiskImageObject.Release();
  try {
    DiskImageObject->CloseDiskImage();
    ADD_FAILURE() << "created without a registered library";
  } catch (const RuntimeError& failure) {
    EXPECT_EQ(failure.Number(), kErrCannotCreateObject);
  }
  EXPECT_FALSE(DiskImageObject.Exists());
  Register();
  EXPECT_EQ(DiskImageObject->CloseDiskImage(), 0);
  EXPECT_TRUE(DiskImageObject.Exists());
}

TEST_F(DiskImageObjectTest, PassesTextsNumbersAndOutParameters) {
  Register();
  clsDiskImage& object = DiskImageObject.Get();
  EXPECT_EQ(object.ImageFilename(), "");
  object.SetImageFilename(QStringLiteral("C:\\cards\\Käse.qmi"));
  EXPECT_EQ(object.ImageFilename(), "C:\\cards\\Käse.qmi");
  object.SetImageFilename(QString());
  object.SetImageService(VbFalse);
  EXPECT_EQ(object.ImageService(), VbFalse);
  object.ProgressFuncReset();
  EXPECT_EQ(object.ProgressFunc(VbFalse), 0);

  int32_t mask = 0;
  EXPECT_EQ(object.GetDiskNumList(mask, 0), 0);
  EXPECT_TRUE(mask & (1 << 1)) << mask;  // the card carries a letter
  EXPECT_FALSE(mask & (1 << 2)) << mask;

  ASSERT_EQ(object.OpenDiskImage(1, VbTrue, VbTrue), 0);
  int32_t disk = 0, media = 0, letters = 0, heads = 0, sectors = 0, bytes = 0, count = 0;
  int64_t size = 0;
  EXPECT_EQ(object.GetDiskInfo(disk, media, letters, size, heads, sectors, bytes, count), 0);
  EXPECT_EQ(media, 11);
  EXPECT_EQ(size, static_cast<int64_t>(scantest::kCardSize));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(bytes, 512);
  int32_t bus = 0, reserved = 12345;
  QString properties = QStringLiteral("old");
  EXPECT_EQ(object.GetDiskDeviceInfo(bus, reserved, properties), 0);
  EXPECT_EQ(bus, 7);
  EXPECT_EQ(reserved, 12345);
  EXPECT_EQ(properties, "SanDisk\nSDCFB-64\n1.0\nEMU0001\n");
  int32_t format = -1;
  QString label;
  int64_t dataSize = 0, freeSize = 0;
  EXPECT_EQ(object.GetVolumeInfo(0, format, label, dataSize, freeSize), 0);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(label.trimmed(), "CARDVOL");
  EXPECT_GE(dataSize, freeSize);
  int32_t checkResult = -1;
  QString checkText;
  EXPECT_EQ(object.CheckVolume(0, checkResult, checkText), 0);
  EXPECT_TRUE(checkText.startsWith("Format=FAT TotalDirCnt=")) << checkText.toStdString();
  // A failing member answers its code; it is no run-time failure.
  EXPECT_EQ(static_cast<uint32_t>(object.GetVolumeInfo(5, format, label, dataSize, freeSize)), 0x80080002u);
  EXPECT_EQ(object.CloseDiskImage(), 0);
  EXPECT_EQ(static_cast<uint32_t>(object.GetDiskInfo(disk, media, letters, size, heads, sectors, bytes, count)),
            0x80080015u);
}

// The installer's volume name rule refuses exactly what the library's format refuses: each name
// formats a small temporary disk through the object, as a card write hands it over. (A NUL is
// left out: the library ends the name there, the rule refuses it.)
TEST_F(DiskImageObjectTest, TheVolumeNameRuleGivesTheLibrarysAnswer) {
  Register();
  clsDiskImage& library = DiskImageObject.Get();
  const QString letters31 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  const struct {
    QString name;
    bool refused;
  } cases[] = {
      {QStringLiteral("DATA"), false},
      {QStringLiteral("MY VOLUME 2"), false},
      {QStringLiteral("A.B.C"), false},
      {QStringLiteral("A+B,C;D=E[F]"), false},
      {QString::fromUtf8("ÄÖÜ ßÿŸ€"), false},
      {letters31, false},
      {letters31 + QStringLiteral(" *"), false},  // the library keeps 31 characters
      {QString(), true},
      {QStringLiteral(" DATA"), true},
      {QStringLiteral("DATA "), true},
      {QStringLiteral("   "), true},
      {QStringLiteral(".DATA"), true},
      {QStringLiteral("DATA."), true},
      {letters31.left(30) + QStringLiteral(" MORE"), true},
      {QStringLiteral("A\"B"), true},
      {QStringLiteral("A*B"), true},
      {QStringLiteral("A/B"), true},
      {QStringLiteral("A:B"), true},
      {QStringLiteral("A<B"), true},
      {QStringLiteral("A>B"), true},
      {QStringLiteral("A?B"), true},
      {QStringLiteral("A\\B"), true},
      {QStringLiteral("A|B"), true},
      {QStringLiteral("A\tB"), true},
      {QStringLiteral("A\x7f"), true},
      {QString::fromUtf8("КАРТА"), true},
      {QString::fromUtf8("カード"), true},
      {QString::fromUtf8("\xF0\x9F\x92\xBE"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const int32_t created = CreateSmallDisk(library, c.name, 2 << 20);
    library.CloseDiskImage();
    EXPECT_EQ(created, c.refused ? kInvalidName : 0);
    EXPECT_EQ(FindVolumeNameFault(c.name) != VolumeNameFault::None, c.refused);
  }
}

// The installer's target folder rule refuses exactly the folders that the library's file list
// copy cannot make: each folder takes a data folder's file onto a small temporary disk through
// the object, in the entry that a card write hands over. ("/" and "|" are left out: they change
// how the list reads and are refused before, as a NUL is.)
TEST_F(DiskImageObjectTest, TheTargetFolderRuleGivesTheLibrarysAnswer) {
  Register();
  clsDiskImage& library = DiskImageObject.Get();
  ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("data"))));
  WriteFile(QStringLiteral("data/file.txt"), "data");
  const QString data = HostPath(QStringLiteral("data")) + QLatin1Char('\\');
  const QString name255(255, QLatin1Char('N'));
  const struct {
    QString folder;
    bool refused;
  } cases[] = {
      {QString(), false},
      {QStringLiteral("\\"), false},
      {QStringLiteral("\\APPS\\"), false},
      {QStringLiteral("APPS\\"), false},
      {QStringLiteral("\\Program Files\\My App 2.0\\"), false},
      {QStringLiteral("\\A+B,C;D=E[F]\\x.tar.gz\\"), false},
      {QStringLiteral("\\~1\\A  B\\"), false},
      {QString::fromUtf8("\\Käse ß €\\\u00A0\\"), false},
      {QStringLiteral("\\A\\.\\B\\"), false},
      {QStringLiteral("\\..\\APPS\\"), false},
      {QStringLiteral("\\A\\..\\..\\B\\"), false},
      {QStringLiteral("\\A?\\..\\B\\"), false},  // gone before the library makes it
      {QStringLiteral("\\A\\\\..\\"), false},
      {QStringLiteral("\\") + name255 + QStringLiteral("\\"), false},
      {(QStringLiteral("\\") + name255).repeated(20) + QStringLiteral("\\"), false},
      {QStringLiteral("\\A?\\"), true},
      {QStringLiteral("\\?\\"), true},
      {QStringLiteral("\\A*B\\"), true},
      {QStringLiteral("\\*\\"), true},
      {QStringLiteral("\\A:B\\"), true},
      {QStringLiteral("\\C:\\APPS\\"), true},
      {QStringLiteral("C:\\APPS\\"), true},
      {QStringLiteral("\\A<B\\"), true},
      {QStringLiteral("\\A>B\\"), true},
      {QStringLiteral("\\A\"B\\"), true},
      {QStringLiteral("\\A\tB\\"), true},
      {QStringLiteral("\\A\x01\\"), true},
      {QStringLiteral("\\A\x7f\\"), true},
      {QStringLiteral("\\APPS\\ A\\"), true},
      {QStringLiteral("\\A \\"), true},
      {QStringLiteral("\\.A\\"), true},
      {QStringLiteral("\\A.\\"), true},
      {QStringLiteral("\\...\\"), true},
      {QStringLiteral("\\ \\"), true},
      {QStringLiteral("\\\\"), true},
      {QStringLiteral("\\\\APPS\\"), true},
      {QStringLiteral("\\A\\\\B\\"), true},
      {QStringLiteral("\\.\\\\"), true},
      {QStringLiteral("\\") + name255 + QStringLiteral("N\\"), true},
      {QString::fromUtf8("\\КАРТА\\"), true},
      {QString::fromUtf8("\\カード\\"), true},
      {QString::fromUtf8("\\\xF0\x9F\x92\xBE\\"), true},
      {QStringLiteral("\\APPS"), true},  // an entry for one file, whose source is no file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.toStdString());
    ASSERT_EQ(CreateSmallDisk(library, QStringLiteral("DATA"), 3 << 20), 0);
    const int32_t copied =
        library.CopyFilesToDiskImage(QStringLiteral("0:") + c.folder + QStringLiteral("*/") + data + QLatin1Char('*'),
                                     VbTrue, VbFalse);
    library.CloseDiskImage();
    EXPECT_EQ(copied, c.refused ? kInvalidName : 0);
    EXPECT_EQ(!TargetFolderFitsOnTheCard(c.folder), c.refused);
  }
}

// The data folders that the walk refuses are exactly those that the library's file list copy does
// not bring onto the card whole (it fails, or one entry takes the place of another): each case's
// entries (named by their Linux bytes) in a data folder of their own, copied onto a small temporary
// disk through the object as a card write does.
TEST_F(DiskImageObjectTest, TheDataFolderWalkGivesTheLibrarysAnswer) {
  Register();
  clsDiskImage& library = DiskImageObject.Get();
  enum Kind {
    File,
    Folder,
    DanglingLink,
    LinkToTheDataFolder,
    LinkToAFolderBeside,  // to the folder "beside" made next to it
    Pipe,
    Socket,
    LinkToADevice,
    FileBeyondTheLongestPath,  // a folder holding, far down, a file whose path the host cannot take
    LinkToItself,
  };
  const QByteArray name255(255, 'n');
  QByteArray accents127;
  for (int i = 0; i < 127; ++i) accents127 += "\xC3\xA9";
  const struct {
    QByteArray path;  // inside the data folder; a "/" makes the folders on the way
    Kind kind;
    bool refused;
    QByteArray twin = {};  // a second entry beside it, when not empty
    Kind twinKind = File;
  } cases[] = {
      {"plain.txt", File, false},
      {"A+B,C;D=E[F] x.tar.gz", File, false},
      {"~1", File, false},
      {"a  b", File, false},
      {"K\xC3\xA4se \xC3\x9F \xE2\x82\xAC.txt", File, false},
      {"\xC2\xA0nbsp\xC2\xA0", File, false},
      {name255, File, false},
      {accents127, File, false},
      {"sub/inner.txt", File, false},
      {"empty", Folder, false},
      {"gone?", DanglingLink, false},  // left out by the host's search
      {"what?.txt", File, true},
      {"a*b", File, true},
      {"*x.txt", File, true},
      {"a:b", File, true},
      {"a\\b", File, true},
      {"a|b", File, true},
      {"a<b", File, true},
      {"a>b", File, true},
      {"a\"b", File, true},
      {"a\tb", File, true},
      {"a\x01", File, true},
      {"a\x7F", File, true},
      {"name ", File, true},
      {" name", File, true},
      {".hidden", File, true},
      {"name.", File, true},
      {"...", File, true},
      {"\xD0\x9A\xD0\x90\xD0\xA0\xD0\xA2\xD0\x90.txt", File, true},
      {"\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89", File, true},
      {"\xF0\x9F\x92\xBE", File, true},
      {"\xFF.txt", File, true},  // no UTF-8
      {"dir.", Folder, true},
      {"\xD0\x9A\xD0\x90\xD0\xA0\xD0\xA2\xD0\x90", Folder, true},
      {"sub/deeper/bad?", File, true},
      // Names the card takes as one: upper-cased one character at a time in the code page.
      {"a.txt", File, true, "A.TXT"},
      {"abc", File, true, "ABC", Folder},
      {"sub/K\xC3\xA4se", File, true, "sub/K\xC3\x84SE"},
      {"\xC3\xBF", File, true, "\xC5\xB8"},
      {"\xC5\xA1", File, true, "\xC5\xA0"},
      {"stra\xC3\x9F" "e", File, false, "STRASSE"},
      {"a.txt", File, false, "a.txt.txt"},
      {"up", LinkToTheDataFolder, true},
      {"sub/deeper/up", LinkToTheDataFolder, true},
      {"sub/link", LinkToAFolderBeside, false},
      // No files: the copy cannot open them.
      {"pipe", Pipe, true},
      {"sub/socket", Socket, true},
      {"null", LinkToADevice, true},
      {"deep", FileBeyondTheLongestPath, true},
      {"sub/loop", LinkToItself, true},
  };
  const auto refusal = [](Kind kind) {
    if (kind == Pipe || kind == Socket || kind == LinkToADevice) return kCannotAccessFile;
    if (kind == LinkToItself) return kCannotResolve;
    return kind == FileBeyondTheLongestPath ? kPathTooLong : kInvalidName;
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const QString dataName = QStringLiteral("names/") + QString::number(n++);
    const QByteArray dataFolder = QFile::encodeName(LinuxPath(dataName));
    // A file holds its path, the twin its path twice: one taking the place of the other shows.
    const auto make = [&](const QByteArray& path, Kind kind, int copies) {
      const QByteArray entry = dataFolder + '/' + path;
      ASSERT_TRUE(QDir().mkpath(QFile::decodeName(entry.left(entry.lastIndexOf('/')))));
      if (kind == File) {
        const int fd = ::open(entry.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray content = path.repeated(copies);
        ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
        ::close(fd);
      } else if (kind == Folder) {
        ASSERT_EQ(::mkdir(entry.constData(), 0755), 0);
      } else if (kind == LinkToAFolderBeside) {
        const QByteArray beside = entry.left(entry.lastIndexOf('/') + 1) + "beside";
        ASSERT_EQ(::mkdir(beside.constData(), 0755), 0);
        ASSERT_EQ(::symlink("beside", entry.constData()), 0);
      } else if (kind == Pipe) {
        ASSERT_EQ(::mkfifo(entry.constData(), 0644), 0);
      } else if (kind == Socket) {
        ASSERT_EQ(::mknod(entry.constData(), S_IFSOCK | 0644, 0), 0);
      } else if (kind == LinkToADevice) {
        ASSERT_EQ(::symlink("/dev/null", entry.constData()), 0);
      } else if (kind == LinkToItself) {
        ASSERT_EQ(::symlink(path.mid(path.lastIndexOf('/') + 1).constData(), entry.constData()), 0);
      } else if (kind == FileBeyondTheLongestPath) {
        ASSERT_FALSE(MakeFileBeyondTheLongestPath(dataName + QLatin1Char('/') + QString::fromUtf8(path)).isEmpty());
      } else {
        ASSERT_EQ(::symlink(kind == DanglingLink ? "nowhere" : dataFolder.constData(), entry.constData()), 0);
      }
    };
    make(c.path, c.kind, 1);
    if (!c.twin.isEmpty()) make(c.twin, c.twinKind, 2);
    const auto onTheCard = [&](const QByteArray& path, Kind kind, int copies) {
      int32_t attributes = 0;
      int64_t size = -1, created, accessed, written;
      const QString name = QLatin1Char('\\') + QString::fromUtf8(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
      if (library.GetVolumeDirEntryInfo(0, name, attributes, size, created, accessed, written) != 0) return false;
      return kind == Folder ? (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 : size == copies * path.size();
    };
    const QString data = HostPath(dataName) + QLatin1Char('\\');
    ASSERT_EQ(CreateSmallDisk(library, QStringLiteral("DATA"), 3 << 20), 0);
    const int32_t copied =
        library.CopyFilesToDiskImage(QStringLiteral("0:\\*/") + data + QLatin1Char('*'), VbTrue, VbFalse);
    const bool whole = copied == 0 && (c.kind != File || onTheCard(c.path, File, 1)) &&
                       (c.twin.isEmpty() || onTheCard(c.twin, c.twinKind, 2));
    library.CloseDiskImage();
    if (c.twin.isEmpty() && c.kind != LinkToTheDataFolder) {
      EXPECT_EQ(copied, c.refused ? refusal(c.kind) : 0);
    }
    EXPECT_EQ(!whole, c.refused);
    EXPECT_EQ(FindDataFolderFault(data).kind != DataFolderFault::None, c.refused);
  }
}

}  // namespace
