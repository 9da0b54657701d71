/*
 * Checks how the partition dialog measures the operating-system files, the minimum size of the
 * first partition and the size that its detect button offers. The fixture builds a scratch program
 * folder and a folder of system files, and sets the main window's inputs to match. A test then
 * changes some of those inputs or files, opens the dialog on the first partition and compares
 * sizes, message boxes and leftover files. The dialog reads the main window's inputs, so they must
 * be set before it opens.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "file_length.h"
#include "global_functions.h"
#include "library_imports.h"
#include "mainwindow/testing/partition_fixture.h"
#include "program_folder.h"
#include "qv/fileapi.h"
#include "testing/leak_suppressions.h"

namespace {

constexpr int64_t kMiB = 1048576;
// One and a half MiB, added once to each minimum below that is not 0.
constexpr int64_t kReserve = 1572864;
const char* const kCe50 = "Microsoft Windows CE 5.0";
const char* const kCe41 = "Microsoft Windows CE 4.1";

// A program folder with the compression library, and an operating-system folder with the four
// Windows CE files (a kernel that compresses well, over several blocks).
class PartitionSizeTest : public PartitionTest {
 protected:
  // The base comes first, because MakeFolders and Layout work on what it provides, such as folder_
  // and form_.
  void SetUp() override {
    PartitionTest::SetUp();
    MakeFolders();
    Layout(64 * kMiB, {10 * kMiB, 10 * kMiB});
  }

  // The program and operating-system folders and the window's inputs, whole again.
  void MakeFolders() {
    // A test may call this again to repair what it spoiled, so each step has to work on folders
    // and files that already exist.
    QDir(folder_.path()).mkpath(QStringLiteral("program"));
    for (const auto& [target, name] :
         {std::pair<QString, const char*>{QStringLiteral(QV_MAIN_TEST_PROGRAM_DIR "/QvMainTestLanguage.so"),
                                          "QvMainTestLanguage.so"},
          {QStringLiteral(QV_PROGRAM_FOLDER "/QvBinCompress.so"), "QvBinCompress.so"}}) {
      const QString link = LinuxPath(QStringLiteral("program/")) + QLatin1String(name);
      // QFile::link does not replace an existing name, so a second call has to skip the link or
      // the assertion would fail.
      if (!QFile::exists(link)) {
        ASSERT_TRUE(QFile::link(target, link));
      }
    }
    SetAppPath(HostPath(QStringLiteral("program")));
    QDir(folder_.path()).mkpath(QStringLiteral("os"));
    QByteArray kernel;
    // The bytes repeat every 256 and shift by one every 512: byte 0 is 0, byte 1 is 7, byte 256 is
    // 0 again and byte 512 is 1.
    for (int i = 0; i < 300000; ++i) kernel.append(static_cast<char>((i * 7 + (i >> 9)) & 0xFF));
    WriteFile(QStringLiteral("os/NK.BIN"), kernel);
    // With the 300000 bytes of the kernel these three files make 310000, a total that later tests
    // write out as a number.
    WriteFile(QStringLiteral("os/BLDR"), QByteArray(5000, 'b'));
    WriteFile(QStringLiteral("os/LOGOXRES.BMP"), QByteArray(3000, 'x'));
    WriteFile(QStringLiteral("os/LOGOQVGA.BMP"), QByteArray(2000, 'q'));
    // The closing backslash matters: without it the files are not measured, as a case below shows.
    form_->txtSource->setText(HostPath(QStringLiteral("os")) + QLatin1Char('\\'));
    form_->cmbOSType->setEditText(QString::fromLatin1(kCe50));
    form_->chkCompressImage->setChecked(true);
    form_->chkCreateImageID->setChecked(false);
    // Index 0 stands for the generated START.DAT and index 1 for the operator's own file.
    form_->optStartDat[0]->setChecked(true);
    form_->fraMkeyCod->SetValue(VbFalse);
    form_->fraSettingsReg->SetValue(VbFalse);
  }

  // The kernel's compressed length, from a compression of a copy that the test makes itself.
  int64_t CompressedKernelLength() {
    // Compressing a copy outside the system folder keeps that folder as it was, so its listing can
    // still be compared later.
    WriteFile(QStringLiteral("kernel.bin"), ReadFile(QStringLiteral("os/NK.BIN")));
    LibraryImports::CompressFile(HostPath(QStringLiteral("kernel.bin")), HostPath(QStringLiteral("kernel.cmp")));
    const int64_t length = FileLength(HostPath(QStringLiteral("kernel.cmp")));
    QFile::remove(LinuxPath(QStringLiteral("kernel.bin")));
    QFile::remove(LinuxPath(QStringLiteral("kernel.cmp")));
    return length;
  }
  // Hidden files are listed too, so that a leftover with a hidden name would also be noticed.
  QStringList OsFolder() const { return QDir(LinuxPath(QStringLiteral("os"))).entryList(QDir::Files | QDir::Hidden); }

  // Runs the action on the dialog of the first partition.
  void OnFirstPartition(const std::function<void(frmPreferencesPartition&)>& action) {
    SelectLine(0);
    // Without this assertion a dialog that failed to open would skip the checks inside the action,
    // and the test would pass without having tested anything.
    ASSERT_TRUE(WithDialog(action));
  }
};

TEST_F(PartitionSizeTest, TheKernelCountsCompressedOnlyWhenCompressionIsWanted) {
  const int64_t others = 5000 + 3000 + 2000;
  const int64_t compressed = CompressedKernelLength();
  // These two guards keep the cases apart: a failed compression, or one that saves nothing, would
  // make the expected sizes meaningless.
  ASSERT_GT(compressed, 0);
  ASSERT_LT(compressed, 300000);
  const struct {
    const char* os;
    bool ticked;
    int64_t expected;
  } cases[] = {{kCe50, true, compressed + others},
               {kCe50, false, 300000 + others},
               {kCe41, true, 300000 + others}};  // no compression for this system
  // The kernel counts compressed only when the box is ticked and the system is Windows CE 5.0. In
  // the other two cases the answer is 300000 + 10000 = 310000.
  for (const auto& c : cases) {
    form_->cmbOSType->setEditText(QString::fromLatin1(c.os));
    form_->chkCompressImage->setChecked(c.ticked);
    OnFirstPartition([&](frmPreferencesPartition& dialog) {
      EXPECT_EQ(dialog.GetSizeOfOperatingSystem(), c.expected) << c.os << c.ticked;
    });
    // Measuring must leave no trace, neither a compressed kernel beside the original nor a
    // temporary file.
    EXPECT_EQ(OsFolder(), QStringList({"BLDR", "LOGOQVGA.BMP", "LOGOXRES.BMP", "NK.BIN"}));
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
  }
}

// Compression is still ticked from MakeFolders, so the kernel really is compressed while the
// operator's NK.CMP lies beside it. The measuring may neither overwrite nor delete that file.
TEST_F(PartitionSizeTest, TheOperatorsOwnCompressedKernelStaysUntouched) {
  WriteFile(QStringLiteral("os/NK.CMP"), "the operator's own file");
  OnFirstPartition([&](frmPreferencesPartition& dialog) { EXPECT_GT(dialog.GetSizeOfOperatingSystem(), 0); });
  EXPECT_EQ(ReadFile(QStringLiteral("os/NK.CMP")), "the operator's own file");
  EXPECT_TRUE(TemporaryFiles().isEmpty());
}

TEST_F(PartitionSizeTest, FilesThatCannotBeMeasuredGiveNoSize) {
  const struct {
    const char* what;
    std::function<void()> spoil;
  } cases[] = {
      {"a missing file", [this] { QFile::remove(LinuxPath(QStringLiteral("os/BLDR"))); }},
      {"an unknown system", [this] { form_->cmbOSType->setEditText(QStringLiteral("Velmar OS 9")); }},
      {"a folder without its closing backslash",
       [this] { form_->txtSource->setText(HostPath(QStringLiteral("os"))); }},
  };
  for (const auto& c : cases) {
    c.spoil();
    MessageBoxCatcher boxes;
    // Both functions run but a single box is expected, so only one of them may report the failure.
    // A message in both would show the operator the same text twice.
    OnFirstPartition([&](frmPreferencesPartition& dialog) {
      EXPECT_EQ(dialog.GetSizeOfOperatingSystem(), 0) << c.what;
      EXPECT_EQ(dialog.GetMinimumSizeOfFirstPartition(), 0) << c.what;
    });
    ASSERT_EQ(boxes.Caught().size(), 1) << c.what;
    EXPECT_EQ(boxes.Caught()[0].text, "Text 330");
    EXPECT_TRUE(TemporaryFiles().isEmpty());
    MakeFolders();  // the next case starts whole
  }
}

// Starts from 310000 bytes of uncompressed system files. The generated START.DAT adds 1024, so the
// first case expects 310000 + 1024 + 1572864 = 1883888. With every file it is 310000 + 1024 + 700
// + 300 + 200 + 1572864 = 1885088.
TEST_F(PartitionSizeTest, TheMinimumAddsTheCardFilesTheWindowAsksFor) {
  form_->chkCompressImage->setChecked(false);
  const int64_t os = 310000;
  WriteFile(QStringLiteral("START.DAT"), QByteArray(700, 's'));
  WriteFile(QStringLiteral("MKEY.COD"), QByteArray(300, 'm'));
  WriteFile(QStringLiteral("SETTINGS.REG"), QByteArray(200, 'r'));
  WriteFile(QStringLiteral("HIDDEN.DAT"), QByteArray(50, 'h'));
  // A hidden file must count as missing although it exists and has a length.
  ASSERT_TRUE(SetFileAttributesA(TextToAnsi(HostPath(QStringLiteral("HIDDEN.DAT"))).constData(),
                                 FILE_ATTRIBUTE_HIDDEN));
  // An expected size of 0 goes with a message, and a null message means that no box may appear. An
  // empty file name leaves its text box empty.
  struct Case {
    const char* what;
    bool imageId;
    bool generated;
    const char* startDat;
    bool mkey;
    const char* mkeyFile;
    bool settings;
    const char* settingsFile;
    int64_t expected;
    const char* message;
  };
  const Case cases[] = {
      {"generated START.DAT only", false, true, "", false, "", false, "", os + 1024 + kReserve, nullptr},
      {"with IMAGEID.TXT", true, true, "", false, "", false, "", os + 2048 + kReserve, nullptr},
      {"operator's START.DAT", false, false, "START.DAT", false, "", false, "", os + 700 + kReserve, nullptr},
      {"every file", true, false, "START.DAT", true, "MKEY.COD", true, "SETTINGS.REG",
       os + 1024 + 700 + 300 + 200 + kReserve, nullptr},
      {"no START.DAT named", false, false, "", false, "", false, "", 0, "Text 328"},
      {"START.DAT missing", false, false, "NONE.DAT", false, "", false, "", 0, "Text 328"},
      {"hidden START.DAT", false, false, "HIDDEN.DAT", false, "", false, "", 0, "Text 328"},
      {"MKEY.COD missing", false, true, "", true, "NONE.COD", false, "", 0, "Text 329"},
      {"SETTINGS.REG missing", false, true, "", false, "", true, "", 0, "Text 327"},
      // Unticked frames do not count their files, missing or not.
      {"unticked frames", false, true, "", false, "NONE.COD", false, "NONE.REG", os + 1024 + kReserve, nullptr},
  };
  for (const auto& c : cases) {
    form_->chkCreateImageID->setChecked(c.imageId);
    form_->optStartDat[c.generated ? 0 : 1]->setChecked(true);
    // An empty name bypasses HostPath, so the box really is empty and does not hold the path of a
    // folder.
    const auto path = [this](const char* name) { return *name ? HostPath(QString::fromLatin1(name)) : QString(); };
    form_->txtStartDat->setText(path(c.startDat));
    form_->fraMkeyCod->SetValue(ToVbBoolean(c.mkey));
    form_->txtMkeyCod->setText(path(c.mkeyFile));
    form_->fraSettingsReg->SetValue(ToVbBoolean(c.settings));
    form_->txtSettingsReg->setText(path(c.settingsFile));
    MessageBoxCatcher boxes;
    OnFirstPartition([&](frmPreferencesPartition& dialog) {
      EXPECT_EQ(dialog.GetMinimumSizeOfFirstPartition(), c.expected) << c.what;
    });
    if (c.message) {
      ASSERT_EQ(boxes.Caught().size(), 1) << c.what;
      EXPECT_EQ(boxes.Caught()[0].text, c.message) << c.what;
      EXPECT_EQ(boxes.Caught()[0].icon, QMessageBox::Information);
    } else {
      EXPECT_TRUE(boxes.Caught().isEmpty()) << c.what;
    }
  }
}

// The file has 2^31 = 2147483648 bytes, one more than a signed 32-bit number holds. The answer is
// 0 as for a missing file, but without a message box.
TEST_F(PartitionSizeTest, TheMinimumOverflowingItsTotalGivesNothingSilently) {
  form_->optStartDat[1]->setChecked(true);
  QFile huge(LinuxPath(QStringLiteral("START.DAT")));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  ASSERT_TRUE(huge.resize(int64_t{1} << 31));  // sparse
  huge.close();
  form_->txtStartDat->setText(HostPath(QStringLiteral("START.DAT")));
  MessageBoxCatcher boxes;
  OnFirstPartition([](frmPreferencesPartition& dialog) { EXPECT_EQ(dialog.GetMinimumSizeOfFirstPartition(), 0); });
  EXPECT_TRUE(boxes.Caught().isEmpty());
}

// The measured 1883888 bytes lie below the 17 MB offered for Windows CE 5.0, so 17 wins there,
// while Windows CE 4.1 gets the measured size. A START.DAT of 20 MiB brings the sum to 22854384
// bytes, which is above 17 MB, and the measured size wins for Windows CE 5.0 too.
TEST_F(PartitionSizeTest, DetectOffersTheSystemsMinimumOrTheMeasuredSize) {
  form_->chkCompressImage->setChecked(false);
  const int64_t measured = 310000 + 1024 + kReserve;
  const struct {
    const char* os;
    int64_t startDatBytes;  // 0: the generated file
    QString expected;
  } cases[] = {
      {kCe50, 0, QStringLiteral("17")},
      {kCe41, 0, FormatMB(measured)},  // no minimum of its own
      {kCe50, 20 * kMiB, FormatMB(310000 + 20 * kMiB + kReserve)},
  };
  for (const auto& c : cases) {
    form_->cmbOSType->setEditText(QString::fromLatin1(c.os));
    form_->optStartDat[c.startDatBytes ? 1 : 0]->setChecked(true);
    if (c.startDatBytes) {
      QFile file(LinuxPath(QStringLiteral("BIG.DAT")));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_TRUE(file.resize(c.startDatBytes));
      file.close();
      form_->txtStartDat->setText(HostPath(QStringLiteral("BIG.DAT")));
    }
    OnFirstPartition([&](frmPreferencesPartition& dialog) {
      // A known value that no case expects, so the check afterwards proves that the click wrote
      // the box.
      dialog.txtSize->setText(QStringLiteral("5"));
      dialog.cmdDetectSizeOfPartition->click();
      EXPECT_EQ(dialog.txtSize->text(), c.expected) << c.os;
      EXPECT_TRUE(dialog.isEnabled());
      EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
    });
  }
}

// When no size can be measured, the typed 5 must survive and the dialog must be usable again, with
// one message to explain it.
TEST_F(PartitionSizeTest, DetectWithoutASizeLeavesTheBoxAndComesBack) {
  QFile::remove(LinuxPath(QStringLiteral("os/NK.BIN")));
  MessageBoxCatcher boxes;
  OnFirstPartition([](frmPreferencesPartition& dialog) {
    dialog.txtSize->setText(QStringLiteral("5"));
    dialog.cmdDetectSizeOfPartition->click();
    EXPECT_EQ(dialog.txtSize->text(), "5");
    EXPECT_TRUE(dialog.isEnabled());
  });
  ASSERT_EQ(boxes.Caught().size(), 1);
  EXPECT_EQ(boxes.Caught()[0].text, "Text 330");
}

}  // namespace
