// Saving a card into an image file and restoring it onto another card through the main window's
// toolbar, on an emulated machine and on loop devices; the drive report beside the image.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ansi_text.h"
#include "global_functions.h"
#include "mainwindow/image_report.h"
#include "mainwindow/testing/imaging_support.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "notification_area.h"
#include "program_version.h"
#include "testing/loop_device.h"
#include "testing/message_box_catcher.h"

namespace {

using imagingtest::FileBytes;

// Texts 338 to 342 of the test language, joined without blanks. The tests expect it as the first
// box of each run, also when the file dialog is then cancelled.
const QString kWarning = QStringLiteral("Text 338Text 339Text 340Text 341Text 342");
// Repeats the length of the report's separator instead of sharing it, so a change there makes
// these tests fail.
const QString kSeparator(69, QLatin1Char('-'));
// Disk numbers on the emulated machine and at the same time indices into DriveTable. The source
// card has two partitions, the blank card has none, and the target card receives the restored
// images.
constexpr int32_t kSourceCard = 1;
constexpr int32_t kBlankCard = 2;
constexpr int32_t kTargetCard = 3;
// Size of the files put on the source card: 3 MiB, or 3145728 bytes.
constexpr int kHostFileSize = 3 << 20;

// As large as the source card, so that its image fits. The serial number is the one the scan
// records, and the substitutes in RestoreTouchesNoDriveOtherThanTheScannedOne are built from this
// same description.
qvtest::EmulatedDiskSpec TargetSpec() {
  qvtest::EmulatedDiskSpec spec = scantest::CardSpec(scantest::kCardSize, "QvEmu", "Target Card");
  spec.serial = std::string("EMU0003");
  return spec;
}

// The parts of a message box that differ between runs; title and buttons are the same for each box
// and are checked in Run.
struct Box {
  QString text;
  QMessageBox::Icon icon;
};

// The report's label column: the label padded with blanks to 35 characters.
QString Labelled(const char* label, const QString& value) {
  // The width is repeated here and not taken from the report's code, so a changed column there is
  // noticed.
  return QString::fromLatin1(label).leftJustified(35) + value;
}

// The lines every report starts with, up to the geometry.
QStringList ReportHead(const DriveRecord& drive) {
  // The minor version is padded to two digits, so major 2 and minor 5 would read V2.05. The list
  // has 26 lines, the last one empty, and the line numbers used in the tests below count on that.
  return {QStringLiteral("Text 101 V%1.%2").arg(kAppMajor).arg(kAppMinor, 2, 10, QLatin1Char('0')),
          kImageReportLine2,
          kImageReportLine3,
          QStringLiteral("Date of creation: ") + QLocale().toString(QDate::currentDate(), QLocale::ShortFormat),
          QString(),
          QStringLiteral("Compact flash type"),
          kSeparator,
          Labelled("Description:", drive.Description),
          Labelled("Product ID:", drive.ProductID),
          Labelled("Product revision:", drive.ProductRevision),
          Labelled("Serial number:", drive.SerialNumber),
          Labelled("Vendor ID:", drive.VendorID),
          Labelled("Size:", QString::number(drive.DiskSize) + QStringLiteral(" bytes")),
          Labelled("Bus type:", drive.BusType),
          QString(),
          QStringLiteral("User defined settings"),
          kSeparator,
          Labelled("AutoDetectGeometryMethod:", QString::number(drive.AutoDetectGeometryMethod)),
          Labelled("ManualGeometry:", drive.ManualGeometry ? QStringLiteral("True") : QStringLiteral("False")),
          QString(),
          QStringLiteral("Compact flash geometrie"),
          kSeparator,
          Labelled("Bytes per sector:", QString::number(drive.BytesPerSector)),
          Labelled("Sectors per track:", QString::number(drive.SectorsPerTrack)),
          Labelled("Tracks per cylinder:", QString::number(drive.TracksPerCylinder)),
          QString()};
}

// Takes p from 1, as the report prints it, and reads the records at p - 1. Each partition gives 8
// lines, the last one empty.
QStringList ReportPartition(const DriveRecord& drive, int p) {
  const PartitionRecord& partition = drive.Partitions[p - 1];
  const VolumeRecord& volume = drive.Volumes[p - 1];
  return {Labelled("Partition:", QString::number(p)),
          kSeparator,
          Labelled("Partition size:", QString::number(partition.PartitionSize) + QStringLiteral(" bytes")),
          Labelled("Volume name:", volume.Volumename),
          Labelled("Volume size:", QString::number(volume.DataSize) + QStringLiteral(" bytes")),
          Labelled("Free volume space:", QString::number(volume.FreeSize) + QStringLiteral(" bytes")),
          Labelled("Volume format:", QString::number(volume.Format)),
          QString()};
}

// ANSI lines, each ended by CR LF.
QByteArray ReportBytes(const QStringList& lines) {
  // An empty entry of the list becomes a bare CR LF.
  QByteArray bytes;
  for (const QString& line : lines) bytes += TextToAnsi(line) + "\r\n";
  return bytes;
}

// Drives the real main window over a machine with three cards, with the file dialog answered by a
// helper and the message boxes caught. Save and Restore both go through Run, which checks what
// holds for each run; the tests then compare the boxes, the bytes on the disks and the files in
// the images folder.
class ImagingTest : public MainWindowTest {
 protected:
  // The order matters: the disks must exist, the source card must be filled and the settings
  // written before GetAllDrives scans the machine into DriveTable, on which the tests rest.
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    // The files that fill the card are made in the same folder as the images, which is why the
    // folder listings below contain data.bin and system.bin.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("images")));
    machine_->AddDisk(kTargetCard, TargetSpec());
    ASSERT_EQ(imagingtest::MakeCardWithLibrary(kSourceCard, LinuxPath(QStringLiteral("images")),
                                               HostPath(QStringLiteral("images")), 40, kHostFileSize),
              "");
    Options("");
    form_ = new frmMain;
    ASSERT_EQ(form_->GetAllDrives(form_->TreeView), 0);
    // Guards the premises of the tests: a source with two partitions, and a target record with the
    // serial number that belongs to TargetSpec.
    ASSERT_EQ(DriveTable[kSourceCard].PartitionCnt, 2);
    ASSERT_EQ(DriveTable[kTargetCard].SerialNumber, "EMU0003");
    form_->show();
  }
  void TearDown() override {
    // The window goes first, while the fixture it was built on is still up.
    delete form_;
    MainWindowTest::TearDown();
  }

  // Every disk is scanned; the notice is not shown unless the options say so.
  void Options(const QByteArray& more, const QByteArray& noticeSetting = "SYSTEMTRAYINFO=1") {
    // An empty noticeSetting leaves the SYSTEMTRAYINFO key out altogether, which is a case of its
    // own in CancelledDialogOrNoticeDoesNothing.
    WriteSettings("SEARCHNOTMOUNTEDDRIVES=1\r\n" + noticeSetting + "\r\n" + more);
  }
  // The host form of the path, as the program gets it; ImageLinux names the same file for direct
  // reading by the test.
  QString Image(const char* name) const { return HostPath(QStringLiteral("images/") + QLatin1String(name)); }
  std::string ImageLinux(const char* name) const {
    return LinuxPath(QStringLiteral("images/") + QLatin1String(name)).toStdString();
  }
  // Runs a toolbar button with the file dialog answering `file` ("" = Cancel); returns the boxes.
  QList<Box> Run(const char* key, int32_t drive, const QString& file) {
    // The operator clicks the drive, which enables the imaging buttons.
    QTreeWidgetItem* node = FindNode(form_->TreeView, QStringLiteral("DRIVE:") + QString::number(drive));
    EXPECT_NE(node, nullptr) << drive;
    form_->TreeView_NodeClick(node);
    EXPECT_EQ(SelectedDrive, drive);
    dialogs_.answer = file;
    MessageBoxCatcher boxes;
    // Starts empty for each run and gains one entry per box, in the order shown. A successful save
    // gives "window" for the warning and "hidden" for the result.
    behind_.clear();
    // The state has to be noted while the box is up, because the window is back and the icon gone
    // by the time trigger returns.
    boxes.WhenShown([this](const QMessageBox&) {
      behind_.append(QLatin1String(form_->isVisible() ? "window" : "hidden") +
                     QLatin1String(NotificationStatusWindow(form_, 1) ? "+icon" : ""));
    });
    // Any key other than GETIMAGE selects the restore button.
    QAction* button = QByteArray(key) == "GETIMAGE" ? form_->ToolbarGetImage : form_->ToolbarPutImage;
    EXPECT_TRUE(button->isEnabled()) << key;
    // The checks below rely on the whole save or restore being over when trigger returns.
    button->trigger();
    // Whatever the outcome of the run, no icon may stay behind in the notification area.
    EXPECT_EQ(NotificationStatusWindow(form_, 1), nullptr) << key;
    QList<Box> shown;
    for (const CaughtMessageBox& box : boxes.Caught()) {
      EXPECT_EQ(box.title, "Text 101");
      EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      shown.append({box.text, box.icon});
    }
    EXPECT_TRUE(form_->isVisible()) << key;
    return shown;
  }
  QList<Box> Save(int32_t drive, const QString& file) { return Run("GETIMAGE", drive, file); }
  QList<Box> Restore(int32_t drive, const QString& file) { return Run("PUTIMAGE", drive, file); }

  // The size is asserted first, so that the loop does not index past the shorter list. A failed
  // assertion leaves this helper only; the calling test goes on.
  static void ExpectBoxes(const QList<Box>& shown, const QList<Box>& expected, const std::string& what) {
    ASSERT_EQ(shown.size(), expected.size()) << what;
    for (qsizetype i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].text, expected[i].text) << what;
      EXPECT_EQ(shown[i].icon, expected[i].icon) << what;
    }
  }
  // Reads the file behind the emulated disk directly, so the result does not depend on the code
  // under test.
  std::vector<char> Disk(int32_t disk) const { return FileBytes(machine_->ImagePath(disk)); }
  // Fills a disk with a pattern so that any write to it shows.
  void Scribble(int32_t disk) {
    // Covers the whole card from its first byte, so a write in any place can change a compared
    // byte.
    const QByteArray bytes = imagingtest::PatternBytes(static_cast<int>(scantest::kCardSize), 77);
    machine_->WriteBytes(disk, 0, bytes.constData(), static_cast<size_t>(bytes.size()));
  }
  // Sorted by name, so that it can be compared with a fixed list.
  QStringList ImagesFolder() const {
    return QDir(LinuxPath(QStringLiteral("images"))).entryList(QDir::Files, QDir::Name);
  }

  // Made in SetUp and deleted in TearDown.
  frmMain* form_ = nullptr;
  // Gives the file dialog its next answer and keeps in asked one entry for each dialog opened so
  // far.
  imagingtest::FileDialogAnswers dialogs_;
  // Per message box of the last run: whether the main window showed behind it, and the icon.
  QStringList behind_;
};

// Saves the source card once for each setting, restores the image onto the target card and
// compares the whole disks. A missing COMPRESSFACTOR has to act as factor 0.
TEST_F(ImagingTest, EveryCompressFactorRestoresTheCardByteForByte) {
  const struct {
    const char* setting;
    char flag;  // the header's compression flag: the factor's low byte
  } cases[] = {{"", 0}, {"COMPRESSFACTOR=1", 1}, {"COMPRESSFACTOR=2", 2}, {"COMPRESSFACTOR=3", 3}};
  // Read before the first save, so it serves both to show that saving leaves the source alone and
  // as the expected content of the target.
  const std::vector<char> source = Disk(kSourceCard);
  // The card's usable size: whole cylinders of the library's geometry.
  const DriveRecord& card = DriveTable[kSourceCard];
  // The first factor is widened, so the whole product is computed in 64 bits.
  const int64_t cylinder = int64_t{card.TracksPerCylinder} * card.SectorsPerTrack * card.BytesPerSector;
  // The integer division drops an incomplete last cylinder. With 255 tracks, 63 sectors and 512
  // bytes, for example, a cylinder has 8225280 bytes; 67108864 bytes hold 8 of them, so 65802240
  // bytes would count as usable.
  const int64_t usable = static_cast<int64_t>(scantest::kCardSize) / cylinder * cylinder;
  // One file name for all: each save replaces the image and its report.
  const QString image = Image("card.qmi");
  for (const auto& c : cases) {
    Options(c.setting);
    ExpectBoxes(Save(kSourceCard, image), {{kWarning, QMessageBox::Critical},
                                           {"Text 299 " + image, QMessageBox::Information}},
                c.setting);
    // An entry holds the kind of dialog, its title, the filter's name and the pattern. The list
    // grows over all rounds, so the last entry is the one of this save.
    EXPECT_EQ(dialogs_.asked.value(dialogs_.asked.size() - 1), "save|Text 294|Text 300|*.qmi");
    // The result is shown with the window still hidden and the icon gone; the icon had tip 192.
    EXPECT_EQ(behind_, QStringList({"window", "hidden"}));
    EXPECT_EQ(NotifyIconTip(TrayIconData), "Text 192");
    EXPECT_EQ(Disk(kSourceCard), source) << "the save wrote to the card: " << c.setting;
    const std::vector<char> saved = FileBytes(ImageLinux("card.qmi"));
    // Asserted because byte 24 is read next; the first 32 bytes of an image are its header.
    ASSERT_GT(saved.size(), 32u);
    EXPECT_EQ(saved[24], c.flag) << c.setting;
    // An uncompressed image is the header plus the usable bytes exactly. For a compressed one the
    // test demands only that it is smaller.
    if (c.flag != 0)
      EXPECT_LT(static_cast<int64_t>(saved.size()), 32 + usable) << c.setting;
    else
      EXPECT_EQ(static_cast<int64_t>(saved.size()), 32 + usable);
    // The same list in each round: the image and its report are replaced, and no further file is
    // left behind.
    EXPECT_EQ(ImagesFolder(), QStringList({"card.qmi", "card.qmi.TXT", "data.bin", "system.bin"}));

    // Puts a new target card in place for each round, so that bytes from the previous restore
    // cannot make this one pass.
    machine_->AddDisk(kTargetCard, TargetSpec());
    ExpectBoxes(Restore(kTargetCard, image), {{kWarning, QMessageBox::Critical},
                                              {"Text 306 " + image, QMessageBox::Information}},
                c.setting);
    EXPECT_EQ(dialogs_.asked.value(dialogs_.asked.size() - 1), "open|Text 295|Text 300|*.qmi");
    EXPECT_EQ(behind_, QStringList({"window", "hidden"}));
    EXPECT_TRUE(Disk(kTargetCard) == source) << "restored card differs: " << c.setting;
  }
}

// Alters the drive record after the scan and then saves, so the report has to show what the record
// holds at that moment.
TEST_F(ImagingTest, ReportDescribesTheDriveRecordLineByLine) {
  DriveRecord& drive = DriveTable[kSourceCard];
  // The umlaut tests the encoding: in ANSI it is the single byte fc, in UTF-8 it would be two
  // bytes.
  drive.Description = QStringLiteral("Karte f\u00fcr Tests");
  drive.AutoDetectGeometryMethod = 2;
  drive.ManualGeometry = VbTrue;
  drive.ManualSectorsPerTrack = 32;  // the report shows the detected geometry
  ASSERT_EQ(drive.Volumes[0].Volumename, "SYSTEM");
  ASSERT_EQ(drive.Volumes[1].Volumename, "DATA");
  // An old report of the same name is replaced.
  WriteFile(QStringLiteral("images/card.qmi.TXT"), QByteArray(5000, 'x'));
  // The date in the user's short form.
  struct LocaleBack {
    QLocale before;
    // Runs also when an assertion leaves the test early, so the German locale does not reach later
    // tests.
    ~LocaleBack() { QLocale::setDefault(before); }
  } localeBack;
  // Set before the save, because the date is formatted while the report is written. The German
  // short form is dd.MM.yy, which the literal check of the date below expects.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  ExpectBoxes(Save(kSourceCard, Image("card.qmi")),
              {{kWarning, QMessageBox::Critical}, {"Text 299 " + Image("card.qmi"), QMessageBox::Information}},
              "save");

  QStringList expected = ReportHead(drive) + ReportPartition(drive, 1) + ReportPartition(drive, 2);
  const QByteArray report = ReadFile(QStringLiteral("images/card.qmi.TXT"));
  // Splitting at LF leaves the CR on each line and yields one empty piece after the last LF, hence
  // the + 1 in the count.
  const QList<QByteArray> lines = report.split('\n');
  ASSERT_EQ(lines.size(), expected.size() + 1) << report.toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i], TextToAnsi(expected[i]) + "\r") << "line " << i + 1;
  // The loop does not look at the piece after the last line; this comparison does, and it would
  // show a rest of the 5000 old bytes.
  EXPECT_EQ(report, ReportBytes(expected));
  // Literal checks of what the record holds, so that the expectation is not only the record.
  EXPECT_EQ(lines[3], "Date of creation: " + QDate::currentDate().toString(u"dd.MM.yy").toLatin1() + "\r");
  // The hexadecimal escape ends before the r, which is no hexadecimal digit, so the byte fc is
  // followed by a plain r.
  EXPECT_EQ(lines[7], QByteArray("Description:                       Karte f\xfcr Tests\r"));
  EXPECT_EQ(lines[12], QByteArray("Size:                              67108864 bytes\r"));
  EXPECT_EQ(lines[13], QByteArray("Bus type:                          USB\r"));
  EXPECT_EQ(lines[18], QByteArray("ManualGeometry:                    True\r"));
  EXPECT_EQ(lines[23], QByteArray("Sectors per track:                 63\r"));
  EXPECT_EQ(lines[29], QByteArray("Volume name:                       SYSTEM\r"));
  // The head takes the indices 0 to 25 and the first partition 26 to 33, so index 33 is its
  // closing blank line and 34 begins the second partition.
  EXPECT_EQ(lines[33], QByteArray("\r"));
  EXPECT_EQ(lines[34], QByteArray("Partition:                         2\r"));
}

// Sets the partition count by hand to reach both ends: no partitions at all, and one more than the
// record has room for.
TEST_F(ImagingTest, ReportWithoutPartitionsEndsAfterTheGeometry) {
  const struct {
    int32_t partitions;
    qsizetype lines;
  } cases[] = {{0, 26}, {12, 26 + 11 * 8 + 2}};  // a record beyond its 11 entries stops at the 12th size
  for (const auto& c : cases) {
    DriveTable[kBlankCard].PartitionCnt = c.partitions;
    // The save succeeds in both cases, with the usual result box: a report that was cut short is
    // not announced to the operator.
    ExpectBoxes(Save(kBlankCard, Image("blank.qmi")),
                {{kWarning, QMessageBox::Critical}, {"Text 299 " + Image("blank.qmi"), QMessageBox::Information}},
                "blank");
    const QByteArray report = ReadFile(QStringLiteral("images/blank.qmi.TXT"));
    QStringList expected = ReportHead(DriveTable[kBlankCard]);
    // Stops at 11, as the test itself must not read the entry that does not exist.
    for (int p = 1; p <= 11 && p <= c.partitions; ++p) expected += ReportPartition(DriveTable[kBlankCard], p);
    // Heading and separator of partition 12 are printed before its size is read, and that read
    // fails. The report then has 26 + 88 + 2 = 116 lines.
    if (c.partitions > 11) expected << Labelled("Partition:", QStringLiteral("12")) << kSeparator;
    // Checks the expectation itself, so that a wrong line count in the helpers is not mistaken for
    // a wrong report.
    ASSERT_EQ(expected.size(), c.lines);
    EXPECT_EQ(report, ReportBytes(expected)) << c.partitions;
    if (c.partitions == 0) {
      // The first CR LF ends the line of the tracks, the second is the blank line that closes the
      // geometry.
      EXPECT_TRUE(report.endsWith("Tracks per cylinder:               " +
                                  QByteArray::number(DriveTable[kBlankCard].TracksPerCylinder) + "\r\n\r\n"));
    }
  }
}

// Fails the save in two places, at the opening of the card and at the writing of the image. Both
// end with box 301, and the source card must be unchanged after them.
TEST_F(ImagingTest, FailedSaveStillWritesTheReportAndShows301) {
  const QString letters = DriveLettersFromMask(DriveTable[kSourceCard].LogicalDrives);
  // The first letter is used below, so there has to be one.
  ASSERT_FALSE(letters.isEmpty());
  const std::vector<char> source = Disk(kSourceCard);
  // Built from the record before the save fails; the report must match it even though no image was
  // written.
  const QStringList expected = ReportHead(DriveTable[kSourceCard]) + ReportPartition(DriveTable[kSourceCard], 1) +
                               ReportPartition(DriveTable[kSourceCard], 2);

  // The card's volume cannot be locked: the open fails.
  machine_->SetVolume(letters[0].toLatin1(), "in_use", "1");
  ExpectBoxes(Save(kSourceCard, Image("locked.qmi")),
              {{kWarning, QMessageBox::Critical}, {"Text 301 " + Image("locked.qmi"), QMessageBox::Critical}},
              "locked");
  EXPECT_FALSE(QFile::exists(LinuxPath(QStringLiteral("images/locked.qmi"))));
  EXPECT_EQ(ReadFile(QStringLiteral("images/locked.qmi.TXT")), ReportBytes(expected));

  // The image cannot be written: the open succeeded, so the card is closed all the same and its
  // volumes are free again.
  machine_->SetVolume(letters[0].toLatin1(), "in_use", "0");
  // This folder does not exist, so the image file cannot be created although the card itself
  // opens.
  const QString unwritable = HostPath(QStringLiteral("missing folder/card.qmi"));
  ExpectBoxes(Save(kSourceCard, unwritable),
              {{kWarning, QMessageBox::Critical}, {"Text 301 " + unwritable, QMessageBox::Critical}},
              "unwritable");
  // Succeeds only if the failed save let go of the card; one still held open would keep its
  // volumes locked.
  EXPECT_EQ(DiskImageObject->OpenDiskImage(kSourceCard, VbTrue, VbFalse), 0);
  EXPECT_EQ(DiskImageObject->CloseDiskImage(), 0);
  EXPECT_EQ(Disk(kSourceCard), source);
}

// In each case the run stops after the warning: no result box, no report, and no changed byte on
// either card or in the image file.
TEST_F(ImagingTest, CancelledDialogOrNoticeDoesNothing) {
  const QString image = Image("card.qmi");
  const struct {
    const char* name;
    const char* key;
    int32_t drive;
    // False makes the file dialog answer with an empty name, which is its Cancel.
    bool dialogAnswered;
    QByteArray options;
    // Takes the place of the SYSTEMTRAYINFO=1 line. In the cases below 0, 2 and a missing key
    // bring up the notice once a file was chosen, while 1 suppresses it.
    QByteArray notice;
    bool noticeShown;
    const char* noticeText;
  } cases[] = {
      {"save, dialog cancelled", "GETIMAGE", kSourceCard, false, "", "SYSTEMTRAYINFO=0", false, ""},
      {"save, notice cancelled", "GETIMAGE", kSourceCard, true, "COMPRESSFACTOR=2", "SYSTEMTRAYINFO=0", true,
       "Text 181"},
      {"save, no notice setting", "GETIMAGE", kSourceCard, true, "", "", true, "Text 181"},
      {"save, factor no number", "GETIMAGE", kSourceCard, true, "COMPRESSFACTOR=high", "SYSTEMTRAYINFO=1", false,
       ""},
      {"restore, dialog cancelled", "PUTIMAGE", kTargetCard, false, "", "SYSTEMTRAYINFO=0", false, ""},
      {"restore, notice cancelled", "PUTIMAGE", kTargetCard, true, "", "SYSTEMTRAYINFO=2", true,
       "Text 305\n\nDisk 3: QvEmu Target Card, 64 MB"},
  };
  // Lies where a save would write and a restore would read. A save that ran on would replace the
  // text, and a restore that ran on would bring up a second box.
  WriteFile(QStringLiteral("images/card.qmi"), "not an image");
  Scribble(kTargetCard);
  const std::vector<char> source = Disk(kSourceCard);
  const std::vector<char> target = Disk(kTargetCard);
  for (const auto& c : cases) {
    Options(c.options, c.notice);
    // Answers the notice with Cancel. Made anew in each round, so that shown counts the notices of
    // this case alone.
    imagingtest::NoticeAnswers notice(false);
    // The list is not cleared between cases, so each one checks for exactly one more dialog than
    // before.
    const qsizetype asked = dialogs_.asked.size();
    ExpectBoxes(Run(c.key, c.drive, c.dialogAnswered ? image : QString()), {{kWarning, QMessageBox::Critical}},
                c.name);
    EXPECT_EQ(dialogs_.asked.size(), asked + 1) << c.name;
    // Asserted, as the first entry is read next.
    ASSERT_EQ(notice.shown.size(), c.noticeShown ? 1 : 0) << c.name;
    if (c.noticeShown) {
      EXPECT_EQ(notice.shown[0], QString::fromUtf8(c.noticeText)) << c.name;
    }
    // No card.qmi.TXT appears: a cancelled save writes no report, unlike one that fails.
    EXPECT_EQ(ImagesFolder(), QStringList({"card.qmi", "data.bin", "system.bin"})) << c.name;
    EXPECT_EQ(ReadFile(QStringLiteral("images/card.qmi")), "not an image") << c.name;
    EXPECT_EQ(Disk(kSourceCard), source) << c.name;
    EXPECT_TRUE(Disk(kTargetCard) == target) << c.name;
  }
}

// The image of the source card does not fit on the blank card, so the restore must refuse it.
TEST_F(ImagingTest, RestoreOfAnImageLargerThanTheCardFailsWith307) {
  const QString image = Image("card.qmi");
  ExpectBoxes(Save(kSourceCard, image),
              {{kWarning, QMessageBox::Critical}, {"Text 299 " + image, QMessageBox::Information}}, "save");
  const std::vector<char> blank = Disk(kBlankCard);
  ExpectBoxes(Restore(kBlankCard, image),
              {{kWarning, QMessageBox::Critical}, {"Text 307 " + image, QMessageBox::Critical}}, "restore");
  // The refusal has to come before the first write; otherwise the start of the card would already
  // be overwritten.
  EXPECT_TRUE(Disk(kBlankCard) == blank);
  // The drive record is not scanned again.
  EXPECT_EQ(DriveTable[kBlankCard].PartitionCnt, 0);
}

// Puts a different disk under the number of the scanned target and leaves DriveTable as it was.
// Each substitute differs in a single property, so each of the three has to be enough by itself to
// stop the restore.
TEST_F(ImagingTest, RestoreTouchesNoDriveOtherThanTheScannedOne) {
  const QString image = Image("card.qmi");
  ExpectBoxes(Save(kSourceCard, image),
              {{kWarning, QMessageBox::Critical}, {"Text 299 " + image, QMessageBox::Information}}, "save");
  // Another card now answers to the scanned disk number.
  qvtest::EmulatedDiskSpec otherSerial = TargetSpec();
  otherSerial.serial = std::string("EMU0099");
  qvtest::EmulatedDiskSpec otherProduct = TargetSpec();
  otherProduct.product = std::string("Other Card");
  qvtest::EmulatedDiskSpec otherSize = TargetSpec();
  // Larger by 8 MiB and not smaller: the image would fit, so the refusal can come only from the
  // differing size and not from a lack of room.
  otherSize.size = scantest::kCardSize + (8 << 20);
  const struct {
    const char* name;
    qvtest::EmulatedDiskSpec spec;
  } cases[] = {{"serial", otherSerial}, {"product", otherProduct}, {"size", otherSize}};
  for (const auto& c : cases) {
    machine_->AddDisk(kTargetCard, c.spec);
    Scribble(kTargetCard);
    // Taken after the pattern is written, so a partial restore would show against it.
    const std::vector<char> before = Disk(kTargetCard);
    ExpectBoxes(Restore(kTargetCard, image),
                {{kWarning, QMessageBox::Critical}, {"Text 307 " + image, QMessageBox::Critical}}, c.name);
    EXPECT_TRUE(Disk(kTargetCard) == before) << c.name;
    EXPECT_EQ(behind_, QStringList({"window", "window"})) << c.name;  // the window was never hidden
  }
  // The card the scan saw is restored.
  machine_->AddDisk(kTargetCard, TargetSpec());
  // Shows that the refusals above were due to the substitutes and not to a restore that fails on
  // any card.
  ExpectBoxes(Restore(kTargetCard, image),
              {{kWarning, QMessageBox::Critical}, {"Text 306 " + image, QMessageBox::Information}}, "same card");
}

// The same on two loop devices made by the test, linked into the emulated machine as its source and
// target cards: reads and writes go through the kernel's block devices, and no disk of the real
// machine is seen.
TEST_F(ImagingTest, LoopDevicesSaveAndRestoreByteForByte) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  // Both devices must live until the end of the test, as the links made below point at them.
  qvtest::LoopDevice source(scantest::kCardSize);
  qvtest::LoopDevice target(scantest::kCardSize);
  ASSERT_TRUE(source.Ok()) << source.Error();
  ASSERT_TRUE(target.Ok()) << target.Error();
  for (const auto& [disk, loop] : {std::pair{kSourceCard, &source}, std::pair{kTargetCard, &target}}) {
    const std::string image = machine_->ImagePath(static_cast<unsigned>(disk));
    // symlink fails when the name is taken, so the emulated disk's file is removed before the link
    // gets its name.
    ASSERT_EQ(std::remove(image.c_str()), 0);
    ASSERT_EQ(symlink(loop->DevicePath().c_str(), image.c_str()), 0);
  }
  // The card made in SetUp went away with its file, so it is made again on the loop device.
  ASSERT_EQ(imagingtest::MakeCardWithLibrary(kSourceCard, LinuxPath(QStringLiteral("images")),
                                             HostPath(QStringLiteral("images")), 40, kHostFileSize),
            "");
  // Scans once more, so that the records describe the loop devices and not the files they
  // replaced.
  ASSERT_EQ(form_->GetAllDrives(form_->TreeView), 0);
  ASSERT_EQ(DriveTable[kSourceCard].PartitionCnt, 2);
  const std::vector<char> card = FileBytes(source.DevicePath());
  // A short or failed read would weaken the comparisons below: two empty results would be equal.
  ASSERT_EQ(card.size(), scantest::kCardSize);
  // Runs once without compression and once with factor 2, so both ways of writing an image pass
  // through real block devices.
  for (const char* setting : {"", "COMPRESSFACTOR=2"}) {
    Options(setting);
    const QString image = Image("loop.qmi");
    ExpectBoxes(Save(kSourceCard, image),
                {{kWarning, QMessageBox::Critical}, {"Text 299 " + image, QMessageBox::Information}}, setting);
    ExpectBoxes(Restore(kTargetCard, image),
                {{kWarning, QMessageBox::Critical}, {"Text 306 " + image, QMessageBox::Information}}, setting);
    EXPECT_TRUE(FileBytes(target.DevicePath()) == card) << setting;
  }
  // After both saves the source must still hold what it held before the first.
  EXPECT_TRUE(FileBytes(source.DevicePath()) == card);
}

}  // namespace
