/*
 * Runs the checks that come before a card is written and compares their answer, 0 to go on or 1 to
 * stop, and their message boxes. The fixture scans a card once and keeps its record, and Baseline
 * puts that record and the window's inputs back to a state that passes. A case then changes what
 * it needs, and the check is called through frmMainTestAccess. Files made in the scratch folder
 * stay for the later cases, which is why the cases use data folders with names of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <vector>

#include "global_functions.h"
#include "mainwindow/testing/frm_main_access.h"
#include "mainwindow/testing/main_window_fixture.h"
#include "mainwindow/tree_nodes.h"
#include "os_type_table.h"
#include "testing/leak_suppressions.h"
#include "testing/message_box_catcher.h"

namespace {

const QString kCe41 = QStringLiteral("Microsoft Windows CE 4.1");
const QString kCe50 = QStringLiteral("Microsoft Windows CE 5.0");

// A question is a box with Yes and No and the question icon; any other message is a critical box
// with OK alone.
struct Expected {
  QString text;
  bool question;
};

class PreWriteChecksTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    Register();
    for (const char* folder : {"os", "osmissing"}) ASSERT_TRUE(QDir(folder_.path()).mkdir(QString::fromLatin1(folder)));
    for (int j = 1; j <= 4; ++j) {
      const QString name = QStringLiteral("NK.BIN,BLDR,LOGOXRES.BMP,LOGOQVGA.BMP").split(',')[j - 1];
      WriteFile(QStringLiteral("os/") + name, "os");
      // The folder osmissing gets the first three files and lacks LOGOQVGA.BMP, so it exists but
      // is incomplete.
      if (j < 4) WriteFile(QStringLiteral("osmissing/") + name, "os");
    }
    for (const char* file : {"MKEY.COD", ".MKEY.COD", "START.DAT", "SETTINGS.REG"})
      WriteFile(QString::fromLatin1(file), "file");
    form_ = &Forms::frmMain.Get();
    // Clicking the drive's node selects the drive and fills its record. The assertions after it
    // pin what the cases build on: one partition with a volume, and Format 1.
    form_->TreeView_NodeClick(FindNode(form_->TreeView, QStringLiteral("DRIVE:1")));
    ASSERT_EQ(SelectedDrive, 1);
    ASSERT_EQ(DriveTable[1].PartitionCnt, 1);
    ASSERT_EQ(DriveTable[1].Volumes[0].Format, 1);
    ASSERT_EQ(DriveTable[1].Partitions[0].HasVolume, VbTrue);
    // Taken after the scan and before any case alters the record, so that Baseline can restore it.
    scanned_ = DriveTable[1];
  }

  // Inputs that pass every check for Windows CE 4.1 on the scanned card.
  void Baseline() {
    // The whole record is replaced, which undoes whatever the previous case did to counts, names,
    // sizes, flags or folders.
    DriveTable[1] = scanned_;
    SelectedDrive = 1;
    // Empty options remove the keys that an earlier case wrote; otherwise its
    // ALLOWEMPTYFILESYSTEMS or IGNOREHIDDENPARTITIONS would carry over.
    WriteSettings("");
    // The system is chosen before the frames are set, because choosing it acts on the frames too
    // and could undo values set earlier.
    ChooseOS(kCe41);
    form_->txtSource->setText(HostPath(QStringLiteral("os")) + "\\");
    form_->fraMkeyCod->SetValue(VbTrue);
    form_->txtMkeyCod->setText(HostPath(QStringLiteral("MKEY.COD")));
    form_->fraStartDat->SetValue(VbTrue);
    form_->optStartDat[1]->setChecked(true);
    form_->txtStartDat->setText(HostPath(QStringLiteral("START.DAT")));
    form_->fraSettingsReg->SetValue(VbTrue);
    form_->txtSettingsReg->setText(HostPath(QStringLiteral("SETTINGS.REG")));
    form_->chkCreateImageID->setCheckState(Qt::Unchecked);
  }
  // Chosen as the operator chooses it: the frames that the system allows open.
  void ChooseOS(const QString& name) {
    form_->cmbOSType->setCurrentIndex(form_->cmbOSType->findText(name));
    // Qt emits activated only when the user picks an entry, so the test has to emit it itself
    // after setting the index from code.
    emit form_->cmbOSType->activated(form_->cmbOSType->currentIndex());
  }
  // What Windows CE 5.0 wants: two partitions, the first hidden.
  void LaterLayout(DriveRecord& drive) {
    ChooseOS(kCe50);
    drive.PartitionCnt = 2;
    // The second partition is copied before the first is marked hidden, so only the first ends up
    // hidden.
    drive.Partitions[1] = drive.Partitions[0];
    drive.Volumes[1] = drive.Volumes[0];
    drive.Partitions[0].Hidden = VbTrue;
  }

  // The scratch folder open to an operator who owns nothing in it.
  void OpenToTheOperator() { ASSERT_EQ(chmod(QFile::encodeName(folder_.path()).constData(), 0755), 0); }

  frmMain* form_ = nullptr;
  DriveRecord scanned_;
};

// What follows runs as an operator who is not root, where the test runs as root (root searches
// every folder): the unprivileged user 65534, with root's rights back at the end.
class AsOperator {
 public:
  // Without root's rights the process could not change its user, and it needs no change: folder
  // permissions already bind it. Then switched_ stays false and the destructor does nothing.
  explicit AsOperator(bool wanted) : switched_(wanted && geteuid() == 0) {
    if (switched_) {
      // The group goes first, because after seteuid the process no longer has the right to change
      // it. Only the effective ids change, which is what lets the destructor return to root.
      EXPECT_EQ(setegid(65534), 0);
      EXPECT_EQ(seteuid(65534), 0);
    }
  }
  ~AsOperator() {
    if (switched_) {
      // The order is the reverse of the constructor's: root's user id has to be back before the
      // group can be set.
      EXPECT_EQ(seteuid(0), 0);
      EXPECT_EQ(setegid(0), 0);
    }
  }
  // A copy would restore root's rights when it is destroyed, while the original is still meant to
  // hold the other user.
  AsOperator(const AsOperator&) = delete;
  AsOperator& operator=(const AsOperator&) = delete;

 private:
  bool switched_;
};

// One row of the table: change spoils or adjusts the state that Baseline made, result is the
// expected answer, and messages lists the expected boxes in order. The answer is given to a
// question box, so cases without a question leave it at NoButton.
struct CheckCase {
  const char* name;
  std::function<void(frmMain&, DriveRecord&)> change;
  int32_t result;
  std::vector<Expected> messages;
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
  bool asOperator = false;  // the check runs as an operator who is not root
};

Expected Stop(const QString& text) { return {text, false}; }
Expected Ask(const QString& text) { return {text, true}; }

TEST_F(PreWriteChecksTest, EachCheckStopsOrPasses) {
  auto settings = [this](const QByteArray& options) { WriteSettings(options); };
  auto missing = [this](const char* name) { return HostPath(QString::fromLatin1(name)); };
  // Windows CE 5.0 on a first partition that is not hidden, with these OPTIONS lines.
  auto notHidden = [&, this](const char* options) {
    // The options are captured by value because the returned function runs after this call has
    // ended. The helper settings is captured by reference and lives as long as the test body.
    return [&, this, options](frmMain&, DriveRecord& d) {
      LaterLayout(d);
      // LaterLayout hides the first partition, so the flag is taken back here and becomes the only
      // thing wrong.
      d.Partitions[0].Hidden = VbFalse;
      settings(options);
    };
  };
  // A data folder holding the folder `entry`, to be copied into the first volume's root; `also`
  // chooses the card file that the write puts there.
  auto folderBesideCardFile = [&, this](const char* data, const char* entry, std::function<void(frmMain&)> also) {
    return [&, this, data, entry, also](frmMain& f, DriveRecord& d) {
      ASSERT_TRUE(QDir().mkpath(LinuxPath(QLatin1String(data) + '/' + QLatin1String(entry))));
      d.Partitions[0].DataDir = missing(data) + "\\";
      // The target is the card's root, where the write puts its own files, so the entry's name can
      // meet one of theirs.
      d.Partitions[0].TargetDir = "\\";
      if (also) also(f);
    };
  };
  // A data folder holding a folder that the operator may not enter as `mode` says.
  auto lockedFolder = [&, this](const char* data, mode_t mode) {
    return [&, this, data, mode](frmMain&, DriveRecord& d) {
      const QString sub = LinuxPath(QLatin1String(data) + QStringLiteral("/sub"));
      ASSERT_TRUE(QDir().mkpath(sub));
      // The mode has the same bits for owner, group and others, so it binds user 65534 as well as
      // an ordinary user who owns the folder. Mode 0444 lets names be listed but not entered, and
      // 0111 lets the folder be entered but not listed.
      ASSERT_EQ(chmod(QFile::encodeName(sub).constData(), mode), 0);
      // Opens the scratch folder itself, so that the check gets as far as the locked subfolder and
      // names that one.
      OpenToTheOperator();
      d.Partitions[0].DataDir = missing(data) + "\\";
    };
  };
  // Made before the table, because the path becomes part of an expected message while the table is
  // being built.
  const QString deep = MakeFileBeyondTheLongestPath(QStringLiteral("deep"));
  ASSERT_FALSE(deep.isEmpty());
  const CheckCase cases[] = {
      {"every input good", [](frmMain&, DriveRecord&) {}, 0, {}},
      // MKEY.COD
      {"MKEY.COD missing", [&](frmMain& f, DriveRecord&) { f.txtMkeyCod->setText(missing("NOTHERE.COD")); }, 1,
       {Stop("Text 281")}},
      {"MKEY.COD hidden", [&](frmMain& f, DriveRecord&) { f.txtMkeyCod->setText(missing(".MKEY.COD")); }, 1,
       {Stop("Text 281")}},
      {"MKEY.COD names a folder", [&](frmMain& f, DriveRecord&) { f.txtMkeyCod->setText(missing("os")); }, 1,
       {Stop("Text 281")}},
      {"MKEY.COD box empty", [](frmMain& f, DriveRecord&) { f.txtMkeyCod->clear(); }, 1, {Stop("Text 281")}},
      {"MKEY.COD missing, frame off",
       [&](frmMain& f, DriveRecord&) {
         f.fraMkeyCod->SetValue(VbFalse);
         f.txtMkeyCod->setText(missing("NOTHERE.COD"));
       },
       0, {}},
      {"the first failing check wins",
       [&](frmMain& f, DriveRecord&) {
         // Three inputs are wrong and one message is expected: the MKEY.COD check comes before
         // those of the folder and of SETTINGS.REG, and the first stop ends the run.
         f.txtMkeyCod->setText(missing("NOTHERE.COD"));
         f.txtSource->setText(missing("nofolder"));
         f.txtSettingsReg->setText(missing("NOTHERE.REG"));
       },
       1, {Stop("Text 281")}},
      // Empty operating-system folder.
      {"empty folder, key missing", [](frmMain& f, DriveRecord&) { f.txtSource->clear(); }, 0, {}},
      {"empty folder, key 0",
       [&](frmMain& f, DriveRecord&) {
         f.txtSource->clear();
         settings("ALLOWEMPTYFILESYSTEMS=0");
       },
       1, {Stop("Text 174")}},
      {"empty folder, key 2",
       [&](frmMain& f, DriveRecord&) {
         f.txtSource->clear();
         // A 2 stops like a 0, so the key is not a flag that any number other than zero turns on.
         // Among the values tried, 1 is the number that lets an empty folder pass.
         settings("ALLOWEMPTYFILESYSTEMS=2");
       },
       1, {Stop("Text 174")}},
      {"empty folder, key 1",
       [&](frmMain& f, DriveRecord&) {
         f.txtSource->clear();
         settings("ALLOWEMPTYFILESYSTEMS=1");
       },
       0, {}},
      {"empty folder, key not a number",
       [&](frmMain& f, DriveRecord&) {
         f.txtSource->clear();
         // A value that is not a number behaves like a missing key, and the empty folder passes.
         settings("ALLOWEMPTYFILESYSTEMS=yes");
       },
       0, {}},
      // Operating-system folder.
      {"folder missing", [&](frmMain& f, DriveRecord&) { f.txtSource->setText(missing("nofolder")); }, 1,
       {Stop("Text 175")}},
      {"folder names a file", [&](frmMain& f, DriveRecord&) { f.txtSource->setText(missing("MKEY.COD")); }, 1,
       {Stop("Text 175")}},
      {"a file of the system missing", [&](frmMain& f, DriveRecord&) { f.txtSource->setText(missing("osmissing")); },
       1, {Stop("Text 176")}},
      {"folder without a trailing separator", [&](frmMain& f, DriveRecord&) { f.txtSource->setText(missing("os")); },
       0, {}},
      // START.DAT
      {"own START.DAT, box empty", [](frmMain& f, DriveRecord&) { f.txtStartDat->clear(); }, 1,
       {Stop("Text 211")}},
      {"own START.DAT missing", [&](frmMain& f, DriveRecord&) { f.txtStartDat->setText(missing("NOTHERE.DAT")); }, 1,
       {Stop("Text 177")}},
      {"generated START.DAT, box names nothing",
       [&](frmMain& f, DriveRecord&) {
         // With the generated file chosen, the path box is not looked at, even though it names a
         // missing file.
         f.optStartDat[0]->setChecked(true);
         f.txtStartDat->setText(missing("NOTHERE.DAT"));
       },
       0, {}},
      {"own START.DAT missing, frame off",
       [](frmMain& f, DriveRecord&) {
         // Baseline chose the operator's own file, so the empty box would stop with Text 211 if
         // the frame were on.
         f.fraStartDat->SetValue(VbFalse);
         f.txtStartDat->clear();
       },
       0, {}},
      // SETTINGS.REG
      {"SETTINGS.REG missing", [&](frmMain& f, DriveRecord&) { f.txtSettingsReg->setText(missing("NOTHERE.REG")); },
       1, {Stop("Text 178")}},
      {"SETTINGS.REG box empty", [](frmMain& f, DriveRecord&) { f.txtSettingsReg->clear(); }, 0, {}},
      {"SETTINGS.REG missing, frame off",
       [&](frmMain& f, DriveRecord&) {
         // The same missing path stops with Text 178 while the frame is on.
         f.fraSettingsReg->SetValue(VbFalse);
         f.txtSettingsReg->setText(missing("NOTHERE.REG"));
       },
       0, {}},
      // Partition count.
      {"Windows CE 5.0 on one partition",
       [this](frmMain&, DriveRecord& d) {
         LaterLayout(d);
         // Takes back the second partition that LaterLayout added and leaves the rest of its
         // layout in place.
         d.PartitionCnt = 1;
       },
       1, {Stop("Text 1792")}},
      {"Windows CE 5.0 on two partitions", [this](frmMain&, DriveRecord& d) { LaterLayout(d); }, 0, {}},
      // Volume names.
      {"FAT volume without a name", [](frmMain&, DriveRecord& d) { d.Volumes[0].Volumename.clear(); }, 1,
       {Stop("Text 217")}},
      {"no volume and no name",
       [](frmMain&, DriveRecord& d) {
         // Without a volume there is nothing to name, so the empty name that stops the case before
         // passes here.
         d.Partitions[0].HasVolume = VbFalse;
         d.Volumes[0].Volumename.clear();
       },
       0, {}},
      {"second FAT volume without a name",
       [](frmMain&, DriveRecord& d) {
         d.PartitionCnt = 2;
         // Both entries are copied from the good first one, so the empty name of the second is the
         // only fault. It shows that the check goes past the first partition.
         d.Partitions[1] = d.Partitions[0];
         d.Volumes[1] = d.Volumes[0];
         d.Volumes[1].Volumename.clear();
       },
       1, {Stop("Text 217")}},
      // Names the library's format refuses, as a scan or the settings may bring them.
      {"volume name with a leading blank", [](frmMain&, DriveRecord& d) { d.Volumes[0].Volumename = " CARD"; }, 1,
       {Stop("Text 124 1\nText 349")}},
      {"volume name of blanks only", [](frmMain&, DriveRecord& d) { d.Volumes[0].Volumename = "   "; }, 1,
       {Stop("Text 124 1\nText 349")}},
      {"second volume name with a star",
       [](frmMain&, DriveRecord& d) {
         // The message counts partitions from 1, so index 1 appears as 2. Its second line is the
         // text for a refused character.
         d.PartitionCnt = 2;
         d.Partitions[1] = d.Partitions[0];
         d.Volumes[1] = d.Volumes[0];
         d.Volumes[1].Volumename = QStringLiteral("A*B");
       },
       1, {Stop("Text 124 2\nText 350")}},
      {"volume name outside the code page",
       [](frmMain&, DriveRecord& d) { d.Volumes[0].Volumename = QString::fromUtf8("КАРТА"); }, 1,
       {Stop("Text 124 1\nText 351")}},
      {"no volume, name the library refuses",
       [](frmMain&, DriveRecord& d) {
         d.Partitions[0].HasVolume = VbFalse;
         // The name has two faults, a leading blank and a question mark, yet passes because the
         // partition has no volume.
         d.Volumes[0].Volumename = " X?";
       },
       0, {}},
      // Hidden first partition wanted.
      {"first partition not hidden", notHidden(""), 1, {Stop("Text 325")}},
      {"first partition not hidden, ignoring 0", notHidden("IGNOREHIDDENPARTITIONS=0"), 1, {Stop("Text 325")}},
      {"first partition not hidden, ignoring 1, Yes", notHidden("IGNOREHIDDENPARTITIONS=1"), 0, {Ask("Text 271")},
       QMessageBox::Yes},
      {"first partition not hidden, ignoring 1, No", notHidden("IGNOREHIDDENPARTITIONS=1"), 1, {Ask("Text 271")},
       QMessageBox::No},
      // Hidden first partition not wanted.
      {"Windows CE 4.1 on a hidden first partition, Yes",
       [](frmMain&, DriveRecord& d) { d.Partitions[0].Hidden = VbTrue; }, 0, {Ask("Text 291")}, QMessageBox::Yes},
      {"Windows CE 4.1 on a hidden first partition, No",
       [](frmMain&, DriveRecord& d) { d.Partitions[0].Hidden = VbTrue; }, 1, {Ask("Text 291")}, QMessageBox::No},
      {"no operating system chosen, hidden first partition",
       [](frmMain& f, DriveRecord& d) {
         // Windows CE 4.1 asks about a hidden first partition, but without a chosen system there
         // is nothing to compare the flag with, so no question appears.
         f.cmbOSType->setEditText(QString());
         d.Partitions[0].Hidden = VbTrue;
       },
       0, {}},
      // File systems.
      {"first volume not FAT", [](frmMain&, DriveRecord& d) { d.Volumes[0].Format = 0; }, 1, {Stop("Text 346")}},
      {"second volume not FAT",
       [](frmMain&, DriveRecord& d) {
         d.PartitionCnt = 2;
         d.Partitions[1] = d.Partitions[0];
         // Volumes[1] is not copied, so its Format stays as the scan left it. It gets a name
         // because an empty one could stop the check with Text 217 first.
         d.Volumes[1].Volumename = QStringLiteral("SECOND");
       },
       1, {Stop("Text 346")}},
      // First-partition size, as the operator sees it.
      {"first partition shown as 16.9 MB",
       [this](frmMain&, DriveRecord& d) {
         LaterLayout(d);
         // The size is judged as it is displayed, to one decimal. With 1048576 bytes to the MB,
         // 16.95 MB is 17773363.2 bytes, so 17773363 shows as 16.9 and stops.
         d.Partitions[0].PartitionSize = 17773363;
       },
       1, {Stop("Text 34817 MByte.")}},
      {"first partition shown as 17 MB",
       [this](frmMain&, DriveRecord& d) {
         LaterLayout(d);
         // One byte more lies above 17773363.2, shows as 17 and passes, although it is less than
         // 17 MB exactly.
         d.Partitions[0].PartitionSize = 17773364;
       },
       0, {}},
      {"first partition of 17 MB exactly",
       [this](frmMain&, DriveRecord& d) {
         LaterLayout(d);
         d.Partitions[0].PartitionSize = 17 * kBytesPerMB;
       },
       0, {}},
      {"Windows CE 4.1 has no minimum", [](frmMain&, DriveRecord& d) { d.Partitions[0].PartitionSize = 1; }, 0, {}},
      // Data folders, copied only after the card has been laid out.
      {"data folder there", [&](frmMain&, DriveRecord& d) { d.Partitions[0].DataDir = missing("os") + "\\"; }, 0, {}},
      {"data folder gone", [&](frmMain&, DriveRecord& d) { d.Partitions[0].DataDir = missing("gone") + "\\"; }, 1,
       {Stop("Text 124 1\nText 353 " + missing("gone") + "\\")}},
      {"data folder names a file", [&](frmMain&, DriveRecord& d) { d.Partitions[0].DataDir = missing("START.DAT") + "\\"; },
       1, {Stop("Text 124 1\nText 353 " + missing("START.DAT") + "\\")}},
      {"data folder with a bar",
       [&](frmMain&, DriveRecord& d) { d.Partitions[0].DataDir = missing("os") + "\\|1:\\X\\"; }, 1,
       {Stop("Text 124 1\nText 352")}},
      {"target folder with a slash",
       [&](frmMain&, DriveRecord& d) {
         // The data folder is a good one, so the slash in the target is the only fault. A target
         // is judged only together with a data folder, as the case with a bar and no data folder
         // shows.
         d.Partitions[0].DataDir = missing("os") + "\\";
         d.Partitions[0].TargetDir = "\\A/B\\";
       },
       1, {Stop("Text 124 1\nText 352")}},
      {"target folder the library cannot make",
       [&](frmMain&, DriveRecord& d) {
         d.Partitions[0].DataDir = missing("os") + "\\";
         // The refusal ends with the whole target folder as entered, not just the part that is
         // wrong.
         d.Partitions[0].TargetDir = "\\APPS\\V1?\\";
       },
       1, {Stop("Text 124 1\nText 355 \\APPS\\V1?\\")}},
      {"target folder the library makes",
       [&](frmMain&, DriveRecord& d) {
         d.Partitions[0].DataDir = missing("os") + "\\";
         // A blank inside a name, a step up with two dots and a dot within a name are all
         // accepted.
         d.Partitions[0].TargetDir = "\\My Apps\\..\\v1.2\\";
       },
       0, {}},
      {"a name inside the data folder that the library refuses",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("names/sub"))));
         // The name ends in a blank and lies one level down, so the check has to look into
         // subfolders and at how names end.
         WriteFile(QStringLiteral("names/sub/name "), "data");
         d.Partitions[0].DataDir = missing("names") + "\\";
       },
       1, {Stop("Text 124 1\nText 356 " + missing("names") + "\\sub\\name ")}},
      {"a name inside the data folder outside the code page",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("cyrillic"))));
         // The five letters before the extension are outside the code page, so the message shows
         // five question marks in their place.
         WriteFile(QString::fromUtf8("cyrillic/\u041A\u0410\u0420\u0422\u0410.txt"), "data");
         d.Partitions[0].DataDir = missing("cyrillic") + "\\";
       },
       1, {Stop("Text 124 1\nText 356 " + missing("cyrillic") + "\\?????.txt")}},
      {"two names in the data folder that the card takes as one",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("twins/sub"))));
         // The two names differ only in case. The host keeps them as two files, but on the card
         // they would be one, so the refusal names both.
         WriteFile(QStringLiteral("twins/sub/readme.txt"), "a");
         WriteFile(QStringLiteral("twins/sub/README.TXT"), "b");
         d.Partitions[0].DataDir = missing("twins") + "\\";
       },
       1,
       {Stop("Text 124 1\nText 357\n" + missing("twins") + "\\sub\\README.TXT\n" + missing("twins") +
             "\\sub\\readme.txt")}},
      {"a link in the data folder back to it",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("loop/sub"))));
         // The link leads back to the folder that contains it, and a walk that simply followed it
         // would not end. The check has to notice the repetition and name the link.
         ASSERT_TRUE(QFile::link(LinuxPath(QStringLiteral("loop")), LinuxPath(QStringLiteral("loop/sub/up"))));
         d.Partitions[0].DataDir = missing("loop") + "\\";
       },
       1, {Stop("Text 124 1\nText 357\n" + missing("loop") + "\\sub\\up")}},
      {"a folder in the data folder named as a file that the write puts beside it",
       [&, this](frmMain&, DriveRecord& d) {
         // The folder is written in lower case and still meets the kernel NK.BIN, so the
         // comparison ignores case.
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("kernel/nk.bin"))));
         d.Partitions[0].DataDir = missing("kernel") + "\\";
         d.Partitions[0].TargetDir = "\\";
       },
       1, {Stop("Text 124 1\nText 358 " + missing("kernel") + "\\nk.bin")}},
      {"a file in the data folder named as one that the write puts beside it",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("kernelfile"))));
         // Here nk.bin is a file, and that passes: a file can take the place of the card file,
         // while a folder of that name is refused.
         WriteFile(QStringLiteral("kernelfile/nk.bin"), "replaces the kernel");
         d.Partitions[0].DataDir = missing("kernelfile") + "\\";
         d.Partitions[0].TargetDir = "\\";
       },
       0, {}},
      {"a folder in the data folder named as the START.DAT that the write puts beside it",
       folderBesideCardFile("startdat", "Start.Dat", nullptr), 1,
       {Stop("Text 124 1\nText 358 " + missing("startdat") + "\\Start.Dat")}},
      {"a folder in the data folder named as the generated START.DAT",
       folderBesideCardFile("startdatgenerated", "START.DAT", [](frmMain& f) { f.optStartDat[0]->setChecked(true); }),
       1, {Stop("Text 124 1\nText 358 " + missing("startdatgenerated") + "\\START.DAT")}},
      {"a folder in the data folder named as the SETTINGS.REG that the write puts beside it",
       folderBesideCardFile("settingsreg", "settings.reg", nullptr), 1,
       {Stop("Text 124 1\nText 358 " + missing("settingsreg") + "\\settings.reg")}},
      {"a folder in the data folder named as the MKEY.COD that the write puts beside it",
       folderBesideCardFile("mkeycod", "MKEY.COD", nullptr), 1,
       {Stop("Text 124 1\nText 358 " + missing("mkeycod") + "\\MKEY.COD")}},
      {"a folder in the data folder named as the IMAGEID.TXT that the write puts beside it",
       folderBesideCardFile("imageid", "ImageId.txt",
                            [](frmMain& f) {
                              // IMAGEID.TXT counts as a card file only while this box is ticked.
                              // The case after this one leaves it unticked, as Baseline does, and
                              // passes with a folder of the same name.
                              f.chkCreateImageID->setCheckState(Qt::Checked);
                              f.txtImageID->setText(QStringLiteral("Line card 7"));
                            }),
       1, {Stop("Text 124 1\nText 358 " + missing("imageid") + "\\ImageId.txt")}},
      {"a folder in the data folder named as an IMAGEID.TXT that the write does not make",
       folderBesideCardFile("noimageid", "IMAGEID.TXT", nullptr), 0, {}},
      {"a target folder named as a file that the write puts in the root",
       [&](frmMain&, DriveRecord& d) {
         d.Partitions[0].DataDir = missing("os") + "\\";
         // The two dots cancel apps, which leaves Nk.Bin as a folder in the root, where the write
         // puts the file NK.BIN. The steps have to be resolved before the names are compared.
         d.Partitions[0].TargetDir = "\\apps\\..\\Nk.Bin\\v1\\";
       },
       1, {Stop("Text 124 1\nText 358 \\apps\\..\\Nk.Bin\\v1\\")}},
      // What the copy cannot reach, named before the write.
      {"a folder in the data folder that the operator may not search", lockedFolder("unsearchable", 0444), 1,
       {Stop("Text 124 1\nText 359 " + missing("unsearchable") + "\\sub")}, QMessageBox::NoButton, true},
      {"a folder in the data folder that the operator may not read", lockedFolder("unreadable", 0111), 1,
       {Stop("Text 124 1\nText 359 " + missing("unreadable") + "\\sub")}, QMessageBox::NoButton, true},
      {"a file in the data folder whose path is too long for the host",
       [&](frmMain&, DriveRecord& d) { d.Partitions[0].DataDir = missing("deep") + "\\"; }, 1,
       {Stop("Text 124 1\nText 359 " + HostPath(deep))}},
      {"a named pipe in the data folder",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("pipes"))));
         // Opening a pipe for reading waits until something writes to it, so the check has to tell
         // by the file's type and not by trying to read it.
         ASSERT_EQ(mkfifo(QFile::encodeName(LinuxPath(QStringLiteral("pipes/pipe"))).constData(), 0644), 0);
         d.Partitions[0].DataDir = missing("pipes") + "\\";
       },
       1, {Stop("Text 124 1\nText 359 " + missing("pipes") + "\\pipe")}},
      {"a socket in the data folder",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("sockets/sub"))));
         // Creates the socket's entry in the folder directly, without a process that listens on
         // it.
         ASSERT_EQ(mknod(QFile::encodeName(LinuxPath(QStringLiteral("sockets/sub/socket"))).constData(),
                         S_IFSOCK | 0644, 0),
                   0);
         d.Partitions[0].DataDir = missing("sockets") + "\\";
       },
       1, {Stop("Text 124 1\nText 359 " + missing("sockets") + "\\sub\\socket")}},
      {"a link in the data folder to a device",
       [&, this](frmMain&, DriveRecord& d) {
         ASSERT_TRUE(QDir().mkpath(LinuxPath(QStringLiteral("devices"))));
         // The entry itself is a link, so the check has to look at what the link leads to in order
         // to find the device.
         ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), LinuxPath(QStringLiteral("devices/null"))));
         d.Partitions[0].DataDir = missing("devices") + "\\";
       },
       1, {Stop("Text 124 1\nText 359 " + missing("devices") + "\\null")}},
      {"target folder with a bar, no data folder", [](frmMain&, DriveRecord& d) { d.Partitions[0].TargetDir = "\\A|B\\"; },
       0, {}},
      // Run-time failures stop silently.
      {"no drive selected", [](frmMain&, DriveRecord&) { SelectedDrive = -1; }, 1, {}},
      {"more partitions than a record holds",
       [](frmMain&, DriveRecord& d) {
         d.PartitionCnt = kMaxRecordPartitions + 1;
         // The remaining entries are filled with good values, so that the count alone is wrong.
         // Without this an empty name or a Format of 0 might stop the check with a message, while
         // this case expects none.
         for (int p = 1; p < kMaxRecordPartitions; ++p) {
           d.Partitions[p] = d.Partitions[0];
           d.Volumes[p] = d.Volumes[0];
         }
       },
       1, {}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Baseline has to come before the change, and the change before the check; the catcher is made
    // last, so it holds only the boxes of the check itself.
    Baseline();
    c.change(*form_, DriveTable[1]);
    MessageBoxCatcher catcher;
    catcher.AnswerWith(c.answer);
    {
      // The narrow scope limits the other user to the check. Root's rights are back before the
      // next case makes files and folders.
      const AsOperator who(c.asOperator);
      EXPECT_EQ(frmMainTestAccess::CheckBeforeWrite(*form_), c.result);
    }
    // An assertion and not an expectation, because the loop below reads one caught box for each
    // expected message and would run past the end of a shorter list.
    ASSERT_EQ(catcher.Caught().size(), static_cast<qsizetype>(c.messages.size()));
    for (size_t i = 0; i < c.messages.size(); ++i) {
      const CaughtMessageBox& box = catcher.Caught()[static_cast<qsizetype>(i)];
      EXPECT_EQ(box.text, c.messages[i].text);
      EXPECT_EQ(box.title, "Text 101");
      EXPECT_EQ(box.icon, c.messages[i].question ? QMessageBox::Question : QMessageBox::Critical);
      EXPECT_EQ(box.buttons, c.messages[i].question ? QMessageBox::Yes | QMessageBox::No
                                                    : QMessageBox::StandardButtons(QMessageBox::Ok));
    }
  }
}

// The check adds a missing backslash to the folder box itself, so its effect outlasts the call
// whether the answer is 0 or 1. A path in Linux form gets a backslash too, and one that already
// ends in it gets no second.
TEST_F(PreWriteChecksTest, TheFolderKeepsItsTrailingSeparatorEvenWhenALaterCheckStops) {
  const struct {
    const char* name;
    QString typed;
    QString kept;
    int32_t result;
  } cases[] = {
      {"passes", HostPath(QStringLiteral("os")), HostPath(QStringLiteral("os")) + "\\", 0},
      {"a file missing", HostPath(QStringLiteral("osmissing")), HostPath(QStringLiteral("osmissing")) + "\\", 1},
      {"folder missing", HostPath(QStringLiteral("nofolder")), HostPath(QStringLiteral("nofolder")) + "\\", 1},
      {"separator already there", HostPath(QStringLiteral("os")) + "\\", HostPath(QStringLiteral("os")) + "\\", 0},
      {"Linux form", LinuxPath(QStringLiteral("os")), LinuxPath(QStringLiteral("os")) + "\\", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Baseline();
    // Baseline has just filled this box with a path that ends in a backslash, so the typed text
    // has to be set after it.
    form_->txtSource->setText(c.typed);
    MessageBoxCatcher catcher;
    EXPECT_EQ(frmMainTestAccess::CheckBeforeWrite(*form_), c.result);
    EXPECT_EQ(form_->txtSource->text(), c.kept);
  }
  // A later stop leaves the added separator too.
  Baseline();
  form_->txtSource->setText(HostPath(QStringLiteral("os")));
  // The folder passes its own check and the run stops later, at the file system. The box must
  // still show the added backslash, which means that a stop does not undo it.
  DriveTable[1].Volumes[0].Format = 0;
  MessageBoxCatcher catcher;
  EXPECT_EQ(frmMainTestAccess::CheckBeforeWrite(*form_), 1);
  EXPECT_EQ(form_->txtSource->text(), HostPath(QStringLiteral("os")) + "\\");
}

}  // namespace
