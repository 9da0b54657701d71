/*
 * Checks the two text files that the main form produces for a card: START.DAT, written to a host
 * path, and IMAGEID.TXT, copied onto the card's first volume. Each test sets the form's controls,
 * calls the form's writers through frmMainTestAccess and compares the result line by line. The
 * fixture selects drive 1 beforehand. For IMAGEID.TXT the disk image must be open during the write
 * and is closed again before the card is read back.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <cstdlib>

#include "ansi_text.h"
#include "mainwindow/testing/frm_main_access.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "program_version.h"
#include "regional_date.h"
#include "testing/full_folder.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"

namespace {

const QByteArray kCrLf("\r\n");

// The lines of an ANSI text whose every line, the last included, ends with CR LF.
QStringList LinesOf(const QByteArray& content) {
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(content.endsWith(kCrLf)) << content.toStdString();
  EXPECT_EQ(content.count('\n'), content.count(kCrLf)) << "a line feed without a carriage return";
  QStringList lines = AnsiToText(content).split(QString::fromLatin1(kCrLf));
  // The split leaves an empty piece behind the last CR LF: "a", "b" and "" for two lines. Dropping
  // it makes the size equal the number of lines.
  lines.removeLast();
  return lines;
}

// Compares line by line; the line at `dateLine` may carry either of the given dates.
void ExpectLines(const QStringList& actual, const QStringList& expected, int dateLine, const QStringList& dates) {
  // Stops here on a different count, since the loop below indexes both lists by the same number.
  ASSERT_EQ(actual.size(), expected.size()) << actual.join(QLatin1Char('|')).toStdString();
  for (int i = 0; i < expected.size(); ++i) {
    if (i != dateLine) {
      EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
      continue;
    }
    bool matched = false;
    // The expected line holds only the part before the date. Two dates are accepted because the
    // clock may move on between the moments taken before and after the write.
    for (const QString& date : dates) matched = matched || actual[i] == expected[i] + date;
    EXPECT_TRUE(matched) << "line " << i + 1 << ": " << actual[i].toStdString();
  }
}

// Prepares a main form with drive 1 selected, which the card tests need for DriveTable[1] and for
// opening disk 1. form_ points to the program-wide form and is not owned here.
class CardFilesTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    form_ = &Forms::frmMain.Get();
    form_->TreeView_NodeClick(FindNode(form_->TreeView, QStringLiteral("DRIVE:1")));
    ASSERT_EQ(SelectedDrive, 1);
  }
  void TearDown() override {
    // Closes a disk that a failed assertion left open. Exists is asked first because the arrow
    // operator would otherwise create the object just to close it.
    if (DiskImageObject.Exists()) DiskImageObject->CloseDiskImage();
    MainWindowTest::TearDown();
  }
  // Sets the edit text instead of picking an entry, so a test can also use names that the list
  // does not offer.
  void ChooseOS(const QString& name) { form_->cmbOSType->setEditText(name); }

  frmMain* form_ = nullptr;
};

// One set of inputs and the number of lines it must give. The count also tells the forms apart: 16
// or more means the long one.
struct StartDatCase {
  const char* os;
  bool touch;
  const char* program;
  int lines;
};

// The generated START.DAT as the card expects it, with the date left off line 3 (long) or 2 (short).
QStringList LongStartDat(bool touch, const QString& program) {
  // These ten lines are fixed. Touch adds four or one, and the shell part five, which gives 19
  // lines with touch calibration and 16 without.
  QStringList lines = {";", "; QVN Windows CE configuration file created by QVN Velmar OS Installer", "; Date:",
                       ";", "", ";", "; BIN Filename", ";", "BINFILE=NK.bin", ""};
  lines += touch ? QStringList{";", "; Touch calibration", ";", "TOUCHCAL=1"} : QStringList{"TOUCHCAL=0"};
  // The RUN line is written for an empty program too, with nothing between its quotes.
  lines += QStringList{"", ";", "; Shell", ";", "RUN=\"" + program + "\""};
  return lines;
}

QStringList ShortStartDat(bool touch, const QString& program) {
  // Two fixed lines, one more for touch and one for the program make 4 or 3. Unlike the long form,
  // touch switched off leaves no line, and an empty program still takes an empty one.
  QStringList lines = {";Configuration File created by QVN Velmar OS Installer", ";Date:"};
  if (touch) lines += QStringLiteral("TOUCHCAL");
  lines += program;
  return lines;
}

TEST_F(CardFilesTest, StartDatHasTheLinesOfItsForm) {
  const StartDatCase cases[] = {
      {"Microsoft Windows CE 6.0", true, "\\Windows\\Explorer.exe", 19},
      {"Microsoft Windows CE 5.0", false, "", 16},
      {"Microsoft Windows CE 5.0", true, "\\Programme\\K\u00e4se.exe", 19},
      {"Microsoft Windows CE 4.2", false, "", 3},
      {"Microsoft Windows CE 4.1", true, "\\Windows\\Explorer.exe", 4},
      {"Microsoft Windows CE 4.2", true, "\\Programme\\K\u00e4se.exe", 4},
  };
  for (const StartDatCase& c : cases) {
    const QString program = QString::fromUtf8(c.program);
    SCOPED_TRACE(std::string(c.os) + (c.touch ? " touch " : " ") + c.program);
    // Anything left of this older content would show up in the comparison, so the writer has to
    // replace the file, not write over its beginning.
    WriteFile(QStringLiteral("START.DAT"), "an older file that is longer than any generated one\r\n");
    ChooseOS(QString::fromLatin1(c.os));
    form_->chkEnableTouchCalibration->setCheckState(c.touch ? Qt::Checked : Qt::Unchecked);
    form_->txtStartApplication->setText(program);
    QString path = HostPath(QStringLiteral("START.DAT"));
    MessageBoxCatcher catcher;
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(frmMainTestAccess::CreateStartDat(*form_, path), 0);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(catcher.Caught().isEmpty());
    const bool longForm = c.lines >= 16;
    const QByteArray content = ReadFile(QStringLiteral("START.DAT"));
    const QStringList lines = LinesOf(content);
    EXPECT_EQ(lines.size(), c.lines);
    // The date line is given as an index from 0: 2 is the third line of the long form, 1 the
    // second of the short one.
    ExpectLines(lines, longForm ? LongStartDat(c.touch, program) : ShortStartDat(c.touch, program), longForm ? 2 : 1,
                {GeneralDateText(before), GeneralDateText(after)});
    if (program.contains(QChar(0xE4))) {
      EXPECT_TRUE(content.contains("K\xe4se.exe"));  // ANSI, not UTF-8
    }
  }
}

TEST_F(CardFilesTest, EachWriterWritesItsOwnFormWhateverTheSystem) {
  // CreateStartDat refuses this system, yet both writers work when called directly, so the choice
  // of form lies with CreateStartDat alone.
  ChooseOS(QStringLiteral("Microsoft Windows XP Embedded"));
  form_->chkEnableTouchCalibration->setCheckState(Qt::Unchecked);
  form_->txtStartApplication->setText(QStringLiteral("\\Windows\\Explorer.exe"));
  QString path = HostPath(QStringLiteral("START.DAT"));
  EXPECT_EQ(frmMainTestAccess::WriteStartDatCE5(*form_, path), 0);
  EXPECT_EQ(LinesOf(ReadFile(QStringLiteral("START.DAT"))).size(), 16);
  EXPECT_EQ(frmMainTestAccess::WriteStartDatCE4(*form_, path), 0);
  // Three lines after the sixteen written just before also show that the second writer replaces
  // the file.
  EXPECT_EQ(LinesOf(ReadFile(QStringLiteral("START.DAT"))).size(), 3);
}

TEST_F(CardFilesTest, AnOperatingSystemItDoesNotKnowGetsTheMessageAndTheFileStaysAsItWas) {
  // The first two names differ from known ones only by a small letter and by a trailing blank, so
  // the comparison must be exact.
  for (const char* os :
       {"microsoft Windows CE 5.0", "Microsoft Windows CE 6.0 ", "Microsoft Windows XP Embedded", ""}) {
    SCOPED_TRACE(os);
    // Starts out empty, so the last check shows that no line was written.
    WriteFile(QStringLiteral("START.DAT"), "");
    ChooseOS(QString::fromLatin1(os));
    QString path = HostPath(QStringLiteral("START.DAT"));
    MessageBoxCatcher catcher;
    EXPECT_EQ(frmMainTestAccess::CreateStartDat(*form_, path), 1);
    ASSERT_EQ(catcher.Caught().size(), 1);
    const CaughtMessageBox& box = catcher.Caught()[0];
    EXPECT_EQ(box.text, "The function CreateStartDat does not know which operating system to use.\r\n"
                        "An empty START.DAT will be created.");
    EXPECT_EQ(box.title, "Text 101");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(ReadFile(QStringLiteral("START.DAT")), QByteArray());
  }
}

TEST_F(CardFilesTest, AWriterThatCannotWriteReportsOne) {
  qvtest::FullFolder full(QFile::encodeName(LinuxPath(QStringLiteral("full"))).toStdString());
  QStringList paths = {HostPath(QStringLiteral("nofolder/START.DAT")), HostPath(QStringLiteral("temp"))};
  // The full device joins the list only when it could be set up; the other paths are tested either
  // way.
  if (full.Ok()) paths.append(HostPath(QStringLiteral("full/START.DAT")));
  for (const char* os : {"Microsoft Windows CE 4.2", "Microsoft Windows CE 6.0"}) {
    ChooseOS(QString::fromLatin1(os));
    for (QString path : paths) {
      MessageBoxCatcher catcher;
      EXPECT_EQ(frmMainTestAccess::CreateStartDat(*form_, path), 1) << os << " " << path.toStdString();
      // An unknown system brings up a box, but a failed write is reported by the return value
      // alone.
      EXPECT_TRUE(catcher.Caught().isEmpty());
    }
  }
  // Comes last so that the remaining paths are checked before the test is marked as skipped.
  if (!full.Ok()) GTEST_SKIP() << "the full device was left out: " << full.Error();
}

// Starts each test from inputs that ask for IMAGEID.TXT, so a test needs to change only the one
// condition it is about.
class ImageIdTest : public CardFilesTest {
 protected:
  void SetUp() override {
    CardFilesTest::SetUp();
    Wanted();
  }
  // Inputs that want the file.
  void Wanted() {
    ChooseOS(QStringLiteral("Microsoft Windows CE 5.0"));
    form_->chkCreateImageID->setCheckState(Qt::Checked);
    form_->fraImageID->setEnabled(true);
    form_->txtImageID->setText(QStringLiteral("Line 42 f\u00fcr Halle 3"));
  }
  // IMAGEID.TXT read back off the card's first volume with mtools; empty when it is not there.
  QByteArray ImageIdOnCard() {
    const QString copy = LinuxPath(QStringLiteral("IMAGEID.back"));
    // Removes the copy of an earlier read, which could otherwise pass for the present content of
    // the card.
    QFile::remove(copy);
    // The number after "@@" is the byte offset at which mtools looks for the file system inside
    // the image: the first sector of the partition times 512.
    const std::string command = "MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + machine_->ImagePath(1) + "@@" +
                                std::to_string(scantest::kFirstSector * 512) + "' ::IMAGEID.TXT '" +
                                copy.toStdString() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return QByteArray();
    return ReadFile(QStringLiteral("IMAGEID.back"));
  }
};

TEST_F(ImageIdTest, IsCopiedOntoTheFirstVolumeAndTheTemporaryFileIsGone) {
  // The second round uses an empty description: its line must stay, with nothing behind the label.
  for (const char* description : {"SanDisk 64 MB", ""}) {
    SCOPED_TRACE(description);
    DriveTable[1].Description = QString::fromLatin1(description);
    // The open disk is what the file is copied onto; without it the write returns 1, as the
    // failure test below shows.
    ASSERT_EQ(DiskImageObject->OpenDiskImage(1, VbTrue, VbFalse), 0);
    const QDate before = QDate::currentDate();
    EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 0);
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
    // Closed before mcopy reads the image from outside the program.
    ASSERT_EQ(DiskImageObject->CloseDiskImage(), 0);
    const QByteArray content = ImageIdOnCard();
    ASSERT_FALSE(content.isEmpty());
    EXPECT_TRUE(content.contains("f\xfcr Halle")) << "ANSI text";
    ExpectLines(LinesOf(content),
                {"Text 101 V" + VersionText(kAppMajor, kAppMinor), "Card written on ", "",
                 "Compact flash type: " + QString::fromLatin1(description),
                 "Operating system:   Microsoft Windows CE 5.0",
                 "", "", QStringLiteral("Line 42 f\u00fcr Halle 3")},
                1, {ShortDateText(before), ShortDateText(after)});
  }
  // The minor number is padded to two digits.
  EXPECT_EQ(VersionText(2, 5), "2.05");
}

TEST_F(ImageIdTest, IsNotWrittenWhenNotWanted) {
  const struct {
    const char* name;
    std::function<void(frmMain&)> change;
  } cases[] = {
      {"box unticked", [](frmMain& f) { f.chkCreateImageID->setCheckState(Qt::Unchecked); }},
      {"box greyed", [](frmMain& f) { f.chkCreateImageID->setCheckState(Qt::PartiallyChecked); }},
      {"frame disabled", [](frmMain& f) { f.fraImageID->setEnabled(false); }},
      {"text empty", [](frmMain& f) { f.txtImageID->clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the change of the case before, so each case differs from the wanted inputs in one
    // point only.
    Wanted();
    c.change(*form_);
    ASSERT_EQ(DiskImageObject->OpenDiskImage(1, VbTrue, VbFalse), 0);
    // A file that is not wanted counts as success. The disk is open, so a write attempted by
    // mistake would reach the card.
    EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 0);
    ASSERT_EQ(DiskImageObject->CloseDiskImage(), 0);
    EXPECT_TRUE(ImageIdOnCard().isEmpty());
    EXPECT_TRUE(TemporaryFiles().isEmpty());
  }
}

TEST_F(ImageIdTest, IsWrittenWhileTheTabThatHoldsItIsDisabled) {
  // Qt also disables the children of a disabled widget, yet the file must still be written: only a
  // frame disabled by itself, as in the test above, prevents it.
  form_->SSTab->setEnabled(false);
  ASSERT_EQ(DiskImageObject->OpenDiskImage(1, VbTrue, VbFalse), 0);
  EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 0);
  ASSERT_EQ(DiskImageObject->CloseDiskImage(), 0);
  EXPECT_FALSE(ImageIdOnCard().isEmpty());
}

TEST_F(ImageIdTest, AFailedCopyReportsOneAndLeavesNoTemporaryFile) {
  // No disk open: the copy fails.
  EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 1);
  // The temporary file is made before the copy, so it has to be removed on the failing path too.
  EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
  // No drive selected: a run-time failure while writing the temporary file.
  ASSERT_EQ(DiskImageObject->OpenDiskImage(1, VbTrue, VbFalse), 0);
  SelectedDrive = -1;
  // The run-time failure must arrive as the return value 1, not as an exception.
  EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 1);
  EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
  ASSERT_EQ(DiskImageObject->CloseDiskImage(), 0);
  EXPECT_TRUE(ImageIdOnCard().isEmpty());
  // No temporary folder.
  SelectedDrive = 1;
  // Changed last, because the steps above need a temporary folder that works.
  qputenv("TMPDIR", QFile::encodeName(LinuxPath(QStringLiteral("notemp"))));
  EXPECT_EQ(frmMainTestAccess::WriteImageIdFile(*form_), 1);
}

}  // namespace
