/*
 * Drives the partition dialog through its widgets and checks what it shows, refuses and stores. A
 * test lays out a drive with partitions of given byte sizes, selects a line of the list, and then
 * opens the dialog with a callback that types and clicks. The drive's partition and volume records
 * are compared afterwards, so they have to be prepared before the dialog opens. Message boxes are
 * caught in tests where OK may be refused, and the folder browser is answered by a callback
 * registered before the click.
 */
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QKeyEvent>

#include "global_functions.h"
#include "megabyte_text.h"
#include "mainwindow/testing/partition_fixture.h"
#include "testing/folder_browser_answer.h"
#include "testing/leak_suppressions.h"

namespace {

constexpr int64_t kMiB = 1048576;

using PartitionDialogTest = PartitionTest;

TEST_F(PartitionDialogTest, LoadShowsTheEntryAndTranslatesTheDesign) {
  // 1572864 bytes are 1.5 * 1048576, which is why the size box is expected to read "1.5".
  DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB, 1572864});
  drive.Partitions[1].DataDir = QStringLiteral("C:\\data\\");
  drive.Partitions[1].TargetDir = QStringLiteral("\\apps\\");
  drive.Partitions[1].Hidden = VbTrue;
  SelectLine(1);
  ASSERT_TRUE(WithDialog([](frmPreferencesPartition& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Text 122");
    EXPECT_EQ(dialog.SSTab1->tabText(0), "Text 123");
    // The texts are pairs of shown and expected so that one loop compares them; "Text 124" and the
    // like are looked up by number, which ties each widget to its entry.
    const std::pair<QString, const char*> texts[] = {
        {dialog.Label1->text(), "Text 124"}, {dialog.Label2->text(), "Text 153"},
        {dialog.Label3->text(), "Text 156"}, {dialog.labVolumeName->text(), "Text 154"},
        {dialog.labSize->text(), "Text 155"}, {dialog.labTargetDirectory->text(), "Text 157"},
        {dialog.chkHidePartitions->text(), "Text 244"}, {dialog.cmdCalculateFreeSpace->text(), "Text 331"},
        {dialog.cmdDetectSizeOfPartition->text(), "Text 326"}, {dialog.FramePlus1->title(), "Text 332"},
        {dialog.cmdOK->text(), "Text 125"}, {dialog.cmdCancel->text(), "Text 126"},
        {dialog.txtVolumename->toolTip(), "Text 161"}, {dialog.txtSize->toolTip(), "Text 162"},
        {dialog.txtApplicationData->toolTip(), "Text 163"}, {dialog.txtTargetdirectory->toolTip(), "Text 165"}};
    for (const auto& [actual, expected] : texts) EXPECT_EQ(actual, expected);
    EXPECT_EQ(dialog.labPartitionNumber->text(), "2");
    EXPECT_EQ(dialog.txtVolumename->text(), "VOL2");
    EXPECT_EQ(dialog.txtSize->text(), "1.5");
    EXPECT_EQ(dialog.txtApplicationData->text(), "C:\\data\\");
    EXPECT_EQ(dialog.txtTargetdirectory->text(), "\\apps\\");
    EXPECT_TRUE(dialog.chkHidePartitions->isChecked());
    EXPECT_TRUE(dialog.txtApplicationData->isReadOnly());
    EXPECT_EQ(dialog.txtVolumename->maxLength(), 31);
    // findChild looks widgets up by their object name, so renaming one of these in the form breaks
    // the test even if the member keeps its name.
    for (const char* name : {"SSTab1", "Frame1", "imgIcon", "cmdSelectApplicationDataPath"})
      EXPECT_NE(dialog.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  }));
}

TEST_F(PartitionDialogTest, TheDetectButtonServesTheFirstPartitionOfSystemsThatAllowIt) {
  Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
  const struct {
    int line;
    const char* os;
    bool enabled;
  } cases[] = {{0, "Microsoft Windows CE 5.0", true},
               {0, "Microsoft Windows CE 4.1", true},
               {1, "Microsoft Windows CE 5.0", false},
               {0, "Velmar OS 9", false},
               {0, "", false}};
  for (const auto& c : cases) {
    form_->cmbOSType->setEditText(QString::fromLatin1(c.os));
    SelectLine(c.line);
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      EXPECT_EQ(dialog.cmdDetectSizeOfPartition->isEnabled(), c.enabled) << c.line << c.os;
    }));
  }
}

// What OK stores for the inputs, and which message stops it.
struct ValidationCase {
  const char* name;  // UTF-8
  const char* size;
  const char* message;  // nullptr: stored
  // Rows that leave out the folders run with both of them empty, which OK accepts.
  const char* data = "";
  const char* target = "";
};

TEST_F(PartitionDialogTest, OkChecksTheInputInItsOrder) {
  // Rows with two faults pin the order of the checks. An empty name with size "abc" reports the
  // name, and so does " DATA" with "abc"; "DATA" with "abc" and a bad folder reports the size. Of
  // the sizes, 64.1 exceeds the 64 MB drive and gets Text 159, while 54.1 fits the drive but not
  // the 64 - 10 = 54 MB left by the other partition, hence Text 347. Exactly 54 and exactly 0.5
  // pass, so both bounds are inclusive. A typed "apps?" is reported as "\apps?\", the form it
  // would be stored in.
  const ValidationCase cases[] = {
      {"", "abc", "Text 218"},
      {"DATA", "abc", "Text 160"},
      {"DATA", "", "Text 160"},
      {"DATA", "0.49", "Text 158 0.5 MByte"},
      {"DATA", "-1", "Text 158 0.5 MByte"},
      {"DATA", "0.5", nullptr},
      {"DATA", "64.1", "Text 159 64 MByte"},
      {"DATA", "54.1", "Text 347"},  // 10 MB taken by the other partition
      {"DATA", "54", nullptr},
      // Names the library's format refuses, before the size.
      {" DATA", "abc", "Text 124 2\nText 349"},
      {"DATA ", "54", "Text 124 2\nText 349"},
      {"   ", "54", "Text 124 2\nText 349"},
      {".DATA", "54", "Text 124 2\nText 349"},
      {"DA*TA", "54", "Text 124 2\nText 350"},
      {"DATA?", "54", "Text 124 2\nText 350"},
      {"A:B", "54", "Text 124 2\nText 350"},
      {"\tDATA", "54", "Text 124 2\nText 350"},
      {"ДАННЫЕ", "54", "Text 124 2\nText 351"},
      {"MY DATA.1", "54", nullptr},
      // Folders that would break the library's file list, after the size.
      {"DATA", "abc", "Text 160", "C:\\a|b\\"},
      {"DATA", "54", "Text 124 2\nText 352", "C:\\a|b\\"},
      {"DATA", "54", "Text 124 2\nText 352", "C:\\data\\", "apps/1"},
      {"DATA", "54", "Text 124 2\nText 352", "", "a|b"},
      // Target folders the library cannot make on the card, judged as they are stored.
      {"DATA", "54", "Text 124 2\nText 355 \\apps?\\", "C:\\data\\", "apps?"},
      {"DATA", "54", "Text 124 2\nText 355 \\a\\b. \\", "", "a\\b. "},
      {"DATA", "54", nullptr, "C:\\data\\", "..\\My Apps\\.\\v1.2"},
  };
  for (const auto& c : cases) {
    // Laid out anew for each case, since an accepted case overwrites the size and name that a
    // refused one expects to find untouched as 10 MB and VOL2.
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
    SelectLine(1);
    MessageBoxCatcher boxes;
    bool stayedOpen = false;
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      dialog.txtVolumename->setText(QString::fromUtf8(c.name));
      dialog.txtSize->setText(QString::fromLatin1(c.size));
      // The box is read-only for the keyboard, but setText still writes to it, so a folder can be
      // put in without the browser.
      dialog.txtApplicationData->setText(QString::fromLatin1(c.data));
      dialog.txtTargetdirectory->setText(QString::fromLatin1(c.target));
      dialog.cmdOK->click();
      // Read right after the click and inside the callback, so that it shows what OK did and not
      // what happens when WithDialog ends.
      stayedOpen = Forms::frmPreferencesPartition.IsLoaded();
    }));
    if (c.message) {
      EXPECT_TRUE(stayedOpen) << c.size;
      ASSERT_EQ(boxes.Caught().size(), 1) << c.size;
      EXPECT_EQ(boxes.Caught()[0].text, c.message);
      EXPECT_EQ(boxes.Caught()[0].title, "Text 101");
      EXPECT_EQ(boxes.Caught()[0].icon, QMessageBox::Information);
      // A refused OK must leave the records alone, including the parts of the input that were
      // valid, such as the new name.
      EXPECT_EQ(drive.Partitions[1].PartitionSize, 10 * kMiB) << c.size;
      EXPECT_EQ(drive.Volumes[1].Volumename, "VOL2");
    } else {
      EXPECT_FALSE(stayedOpen) << c.size;
      EXPECT_TRUE(boxes.Caught().isEmpty()) << c.size;
      EXPECT_EQ(drive.Partitions[1].PartitionSize, MBTextToBytes(QString::fromLatin1(c.size))) << c.size;
    }
  }
}

TEST_F(PartitionDialogTest, TheLowerBoundIsWrittenWithTheRegionsDecimalComma) {
  // Qt uses the default locale for QLocale objects constructed without arguments after this call,
  // so it is set before the dialog opens. The comma is then expected both in the typed size and in
  // the bound quoted by the message.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const struct {
    const char* size;
    const char* message;
  } cases[] = {{"0,49", "Text 158 0,5 MByte"}, {"0,5", nullptr}};
  for (const auto& c : cases) {
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB});
    SelectLine(0);
    MessageBoxCatcher boxes;
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      dialog.txtSize->setText(QString::fromLatin1(c.size));
      dialog.cmdOK->click();
    }));
    if (c.message) {
      ASSERT_EQ(boxes.Caught().size(), 1);
      EXPECT_EQ(boxes.Caught()[0].text, c.message);
    } else {
      EXPECT_TRUE(boxes.Caught().isEmpty());
      // 0.5 * 1048576; a comma that was not understood could not give this value.
      EXPECT_EQ(drive.Partitions[0].PartitionSize, 524288);
    }
  }
}

TEST_F(PartitionDialogTest, TheDiskBoundComparesTheShownMegabytes) {
  // 99.99 MB, which FormatMB shows as 100.
  DriveRecord& drive = Layout(100 * kMiB - 10000, {kMiB});
  SelectLine(0);
  MessageBoxCatcher boxes;
  ASSERT_TRUE(WithDialog([](frmPreferencesPartition& dialog) {
    dialog.txtVolumename->setText(QStringLiteral("Big"));
    dialog.txtSize->setText(QStringLiteral("100"));
    dialog.cmdOK->click();
  }));
  EXPECT_TRUE(boxes.Caught().isEmpty());
  // This is 100 * 1048576, 10000 bytes more than the drive laid out above. The comparison in shown
  // megabytes lets it through, and the size stored is the typed one, not one cut down to the
  // drive.
  EXPECT_EQ(drive.Partitions[0].PartitionSize, 104857600);
}

TEST_F(PartitionDialogTest, OkStoresTheEntry) {
  // The target gets a backslash at either end where one is missing: "apps", "\apps" and "apps\"
  // all become "\apps\", and a lone "\" is not doubled. An empty target becomes "\" when there is
  // a data folder and stays empty when there is none.
  const struct {
    const char* name;
    const char* data;
    const char* target;
    const char* storedTarget;
    bool hidden;
  } cases[] = {
      {"data", "C:\\data\\", "apps", "\\apps\\", true},
      {"Mixed Case", "C:\\data\\", "\\apps", "\\apps\\", false},
      {"x", "C:\\data\\", "apps\\", "\\apps\\", false},
      {"x", "C:\\data\\", "\\", "\\", false},
      {"x", "C:\\data\\", "", "\\", false},
      {"x", "", "", "", false},
      {"x", "", "apps", "\\apps\\", false},
  };
  for (const auto& c : cases) {
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
    drive.Partitions[1].DataDir = QString::fromLatin1(c.data);
    // The type starts at 6 so that the 4 written by OK is visible. The volume size, free space and
    // format get odd values for the opposite reason: they show that OK does not touch them.
    drive.Partitions[1].PartitionType = 6;
    drive.Partitions[1].VolumeSize = 1234;
    drive.Volumes[1].FreeSize = 99;
    drive.Volumes[1].Format = 0;
    SelectLine(1);
    QString shownTarget;
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      dialog.txtVolumename->setText(QString::fromLatin1(c.name));
      dialog.txtSize->setText(QStringLiteral("20.5"));
      dialog.txtTargetdirectory->setText(QString::fromLatin1(c.target));
      dialog.chkHidePartitions->setChecked(c.hidden);
      dialog.cmdOK->click();
      // Taken after OK, because the completed folder is expected in the text box as well as in the
      // record.
      shownTarget = dialog.txtTargetdirectory->text();
    }));
    const PartitionRecord& partition = drive.Partitions[1];
    EXPECT_EQ(shownTarget, c.storedTarget) << c.target;
    EXPECT_EQ(partition.TargetDir, c.storedTarget) << c.target;
    EXPECT_EQ(partition.DataDir, c.data);
    // "20.5" becomes 20971520 + 524288 = 21495808 bytes.
    EXPECT_EQ(partition.PartitionSize, 20 * kMiB + kMiB / 2);
    EXPECT_EQ(partition.PartitionType, 4);
    EXPECT_EQ(partition.HasVolume, VbTrue);
    EXPECT_EQ(partition.Hidden, c.hidden ? VbTrue : VbFalse);
    // toUpper is good enough as the expected value because these names are plain ASCII; for other
    // letters it can differ from what is stored, as the next test shows.
    EXPECT_EQ(drive.Volumes[1].Volumename, QString::fromLatin1(c.name).toUpper());
    EXPECT_EQ(drive.Volumes[1].Defined, VbTrue);
    // Left as they were.
    EXPECT_EQ(partition.VolumeSize, 1234);
    EXPECT_EQ(drive.Volumes[1].FreeSize, 99);
    EXPECT_EQ(drive.Volumes[1].Format, 0);
    // OK also has to refresh the list of the main window: column 1 of the line carries the stored
    // name, not the typed one.
    EXPECT_EQ(form_->listViewPartitions->topLevelItem(1)->text(1), QString::fromLatin1(c.name).toUpper());
  }
}

// Capitals as the ANSI code page has them, one for one: a name keeps its length, so the dialog
// shows all of it when it opens again.
TEST_F(PartitionDialogTest, OkUpperCasesEachCharacterInTheCodePage) {
  // QString::toUpper would turn "ß" into "SS", making "straße" seven characters long instead of
  // six, and would turn "µ" into a Greek capital. Both are expected to stay as they are, while "ÿ"
  // and "œ", which have capitals in the code page, change.
  const struct {
    const char* typed;  // UTF-8
    const char* stored;
  } cases[] = {
      {"straße", "STRAßE"},
      {"ßßßßßßßßßßßßßßßßßßßßßßßßßßßßßßß", "ßßßßßßßßßßßßßßßßßßßßßßßßßßßßßßß"},
      {"àéîõü ÿ", "ÀÉÎÕÜ Ÿ"},
      {"œšž", "ŒŠŽ"},
      {"µ", "µ"},
  };
  for (const auto& c : cases) {
    const QString stored = QString::fromUtf8(c.stored);
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB});
    SelectLine(0);
    MessageBoxCatcher boxes;
    // Only the name is typed; the size stays the loaded 10 MB, which passes the checks.
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      dialog.txtVolumename->setText(QString::fromUtf8(c.typed));
      dialog.cmdOK->click();
    }));
    EXPECT_TRUE(boxes.Caught().isEmpty()) << c.typed;
    EXPECT_EQ(drive.Volumes[0].Volumename, stored);
    // Opened a second time to see that the stored name fits the box, which limits its length and
    // would cut a longer one.
    SelectLine(0);
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) { EXPECT_EQ(dialog.txtVolumename->text(), stored); }));
  }
}

TEST_F(PartitionDialogTest, CancelAndTheCloseBoxWriteNothing) {
  // Way 0 clicks Cancel and way 1 closes the window. The inputs would pass OK's checks, so
  // unchanged records mean that nothing was written, not that something was refused.
  for (int way = 0; way < 2; ++way) {
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB});
    SelectLine(0);
    ASSERT_TRUE(WithDialog([way](frmPreferencesPartition& dialog) {
      dialog.txtVolumename->setText(QStringLiteral("changed"));
      dialog.txtSize->setText(QStringLiteral("30"));
      dialog.chkHidePartitions->setChecked(true);
      if (way == 0)
        dialog.cmdCancel->click();
      else
        dialog.close();
    }));
    EXPECT_EQ(drive.Volumes[0].Volumename, "VOL1");
    EXPECT_EQ(drive.Partitions[0].PartitionSize, 10 * kMiB);
    EXPECT_EQ(drive.Partitions[0].Hidden, VbFalse);
  }
}

TEST_F(PartitionDialogTest, FreeSpaceLeavesOutTheEditedPartition) {
  Layout(64 * kMiB, {10 * kMiB, 1572864, 20 * kMiB});
  SelectLine(1);
  ASSERT_TRUE(WithDialog([](frmPreferencesPartition& dialog) {
    dialog.cmdCalculateFreeSpace->click();
    // 64 - 10 - 20 = 34. Counting the edited partition's own 1.5 MB as taken would give 32.5, and
    // its present size would then limit how far it can grow.
    EXPECT_EQ(dialog.txtSize->text(), "34");
  }));
}

TEST_F(PartitionDialogTest, BackspaceAndDeleteClearTheDataFolder) {
  // The letter A is the counter-check: the read-only box must ignore it, and neither folder may
  // change.
  for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A}) {
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB});
    drive.Partitions[0].DataDir = QStringLiteral("C:\\data\\");
    drive.Partitions[0].TargetDir = QStringLiteral("\\data\\");
    SelectLine(0);
    ASSERT_TRUE(WithDialog([key](frmPreferencesPartition& dialog) {
      // A line edit inserts the text carried by the event, not the key code, so the letter needs
      // its "a" for the check to mean anything. sendEvent delivers at once, so the boxes can be
      // compared on the next lines.
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_A ? QStringLiteral("a") : QString());
      QCoreApplication::sendEvent(dialog.txtApplicationData, &press);
      const bool cleared = key != Qt::Key_A;
      EXPECT_EQ(dialog.txtApplicationData->text(), cleared ? "" : "C:\\data\\") << key;
      // The target folder goes together with the data folder.
      EXPECT_EQ(dialog.txtTargetdirectory->text(), cleared ? "" : "\\data\\") << key;
    }));
  }
}

// Picks the folder in the folder browser once it is open; an empty folder cancels it.
void ChooseInTheBrowser(const QString& folder, QString* title) {
  // The callback runs later, when the browser opens, so the folder is captured by value. The title
  // is written through the pointer, and the caller's string has to live until then.
  WhenTheBrowserOpens([folder, title](QFileDialog& dialog) {
    *title = dialog.windowTitle();
    if (folder.isEmpty()) {
      dialog.reject();
      return;
    }
    dialog.setDirectory(folder);
    dialog.selectFile(folder);
    // accept is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual and still runs the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();
  });
}

TEST_F(PartitionDialogTest, TheDataFolderBrowserSetsTheTargetAsTheSettingsSay) {
  // The folder has to exist on disk, as the browser is really opened and pointed at it.
  ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("appdata")));
  const QString chosen = HostPath(QStringLiteral("appdata")) + QLatin1Char('\\');
  // mid(2) drops the drive letter and colon, as "C:\old\" would become "\old\". A missing key acts
  // like 1 and copies the data folder's path to the target, 0 sets the target to the root, and a
  // value that is no number leaves the old target. A cancelled browser leaves both folders.
  const struct {
    const char* option;  // nullptr: no key
    bool browse;
    QString data;
    QString target;
  } cases[] = {
      {nullptr, true, chosen, chosen.mid(2)},
      {"TARGETDIRCREATEDBYDATADIR=1", true, chosen, chosen.mid(2)},
      {"TARGETDIRCREATEDBYDATADIR=0", true, chosen, QStringLiteral("\\")},
      {"TARGETDIRCREATEDBYDATADIR=abc", true, chosen, QStringLiteral("\\old\\")},
      {nullptr, false, QStringLiteral("C:\\old\\"), QStringLiteral("\\old\\")},  // cancelled
  };
  for (const auto& c : cases) {
    // Written before the dialog is opened and the browser used, so that the case's setting is in
    // place by then. Without an option the file holds just the first key.
    WriteSettings(QByteArray("SEARCHNOTMOUNTEDDRIVES=1\r\n") + (c.option ? c.option : ""));
    DriveRecord& drive = Layout(64 * kMiB, {10 * kMiB});
    drive.Partitions[0].DataDir = QStringLiteral("C:\\old\\");
    drive.Partitions[0].TargetDir = QStringLiteral("\\old\\");
    SelectLine(0);
    QString title;
    ASSERT_TRUE(WithDialog([&](frmPreferencesPartition& dialog) {
      // Registered before the click, because the browser is opened and answered within click();
      // the checks after it already see the result.
      ChooseInTheBrowser(c.browse ? LinuxPath(QStringLiteral("appdata")) : QString(), &title);
      dialog.cmdSelectApplicationDataPath->click();
      EXPECT_EQ(dialog.txtApplicationData->text(), c.data) << c.option;
      EXPECT_EQ(dialog.txtTargetdirectory->text(), c.target) << c.option;
      dialog.cmdOK->click();
    }));
    EXPECT_EQ(title, "Text 196");
    // The name and size are left as loaded, so OK passes and the folders shown must reach the
    // record unchanged.
    EXPECT_EQ(drive.Partitions[0].DataDir, c.data);
    EXPECT_EQ(drive.Partitions[0].TargetDir, c.target);
  }
}

}  // namespace
