// Every way a write ends early, as one table: the result, the message, the main window shown
// again, the tray's status window gone (it stays only after a run-time failure), and the card
// untouched where nothing may have reached it yet.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <thread>

#include "cardwriting/testing/card_writing_fixture.h"
#include "testing/leak_suppressions.h"

namespace cardtest {
namespace {

// More than the 20 MiB first partition that PrepareWindow lays out, less than the 40 MiB second
// one: a file of this size overflows only when it goes to partition 1, as the operating-system
// files, card files and data0 do.
constexpr int64_t kLargeFile = 25 * static_cast<int64_t>(kMiB);

// Makes the process's next writes of regular files fail (EFBIG), as a full or failing medium
// would, until it is lifted; the signal that goes with it is ignored meanwhile.
class WriteFailures {
 public:
  // Works through the file size limit of the whole process, so it also reaches the emulated card,
  // whose sectors live in an image file. Calls must not be nested: a second Start before Stop
  // would save the 1-byte limit as the one to restore.
  static void Start() {
    // Has to come before the limit is lowered, because the default action of SIGXFSZ ends the
    // process; once ignored, the write call returns an error that the code under test can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit tiny = saved_;
    // Only the soft limit goes down. The hard limit keeps its value, so Stop can raise the soft
    // one again without privileges. With 1 byte allowed, a write at offset 1 or beyond fails,
    // while one starting at offset 0 can still store a single byte.
    tiny.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &tiny);
  }
  // The test calls this after each write, also when Start never ran; it then asks for the
  // unlimited values that saved_ starts with. The signal stays ignored afterwards.
  static void Stop() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  static inline rlimit saved_{RLIM_INFINITY, RLIM_INFINITY};
};

// A FIFO in a folder that the write copies. Should the write wait on it for 10 s, a writer comes
// and goes, so that the wait ends (with the FIFO read as an empty file) instead of holding the test.
class FifoWithLateWriter {
 public:
  explicit FifoWithLateWriter(const QString& linuxPath) : path_(QFile::encodeName(linuxPath)) {
    made_ = mkfifo(path_.constData(), 0644) == 0;
    // Started in the body rather than the initializer list, so that path_ and stop_ are
    // constructed before the thread reads them. If mkfifo failed there is no thread, and Made
    // tells the caller.
    if (made_) guard_ = std::thread([this] { Guard(); });
  }
  ~FifoWithLateWriter() {
    // The flag must be set before the join, since Guard loops until it sees it. The join itself is
    // required: destroying a std::thread that is still joinable terminates the program.
    stop_ = true;
    if (guard_.joinable()) guard_.join();
  }
  bool Made() const { return made_; }

 private:
  void Guard() {
    // 100 steps of 100 ms make the 10 s of patience. Sleeping in short steps lets the destructor
    // end the wait after about one step instead of the full time.
    for (int waited = 0; waited < 100 && !stop_; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Goes on after the first success, because the code under test may open the FIFO more than
    // once and each open for reading would block again.
    while (!stop_) {
      // Succeeds only while a reader waits in its open.
      const int fd = open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // Opening lets the waiting reader's open return; closing at once without writing gives that
      // reader end of file.
      if (fd >= 0) close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  QByteArray path_;
  bool made_ = false;
  // Written by the test's thread and read by the guard thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread guard_;
};

// Fixture of the table's cases. Their arrange functions are plain lambdas, not members, so the
// inherited helpers they need are made public here by using declarations.
class WriteFailureTest : public CardWritingTest {
 public:
  // What the cases of the table arrange.
  using SettingsFolderTest::HostPath;
  using SettingsFolderTest::LinuxPath;
  using SettingsFolderTest::MakeFileBeyondTheLongestPath;
  using SettingsFolderTest::WriteFile;
  using MainWindowTest::machine_;

  // Hashes the complete image file behind the emulated card, so a change to any sector shows,
  // inside or outside a partition. An image that cannot be opened gives an empty array.
  QByteArray CardHash() const {
    QFile card(QString::fromStdString(machine_->ImagePath(kCardDisk)));
    if (!card.open(QIODevice::ReadOnly)) return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&card);
    return hash.result();
  }
  // A folder that a case made far down in a data folder: "<deep>" in its message.
  QString deepFolder;

  void MakeFifo(const QString& name) {
    // Held by the fixture, not by the arranging lambda, so the guard thread is still there while
    // the write runs.
    fifo_ = std::make_unique<FifoWithLateWriter>(LinuxPath(name));
    ASSERT_TRUE(fifo_->Made());
  }
  // A large file whose blocks are never written: its copy fills a volume.
  void MakeLargeFile(const QString& name) {
    QFile file(LinuxPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Setting the length is enough: the file reads as 25 MiB of zeros without the test having to
    // write them.
    ASSERT_TRUE(file.resize(kLargeFile));
  }
  // The program folder's compression library becomes one that writes half a container. A process
  // keeps the library it loaded first, as a program does: where the real one is loaded already,
  // the case cannot be arranged.
  void UseHalfContainerCompression() {
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is in the process
    // already. That handle counts as a reference, so it is given back before skipping.
    if (void* loaded = dlopen(QV_PROGRAM_FOLDER "/QvBinCompress.so", RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(loaded);
      // Leaves only this function; the test body finds out through IsSkipped.
      GTEST_SKIP() << "the real compression library is loaded in this process already";
    }
    const QString library = LinuxPath(QStringLiteral("program/QvBinCompress.so"));
    // QFile::link does not replace an existing name, so the link made by MakeProgramFolder goes
    // first. Only the link is removed, not the real library it points to.
    ASSERT_TRUE(QFile::remove(library));
    ASSERT_TRUE(QFile::link(QStringLiteral(QV_HALF_CONTAINER_COMPRESSION), library));
  }

 private:
  std::unique_ptr<FifoWithLateWriter> fifo_;
};

// One row of the table: the inputs, what is disturbed before the write, and what must be seen
// afterwards. arrange may be null when the options alone cause the failure.
struct FailureCase {
  const char* name;
  WriteInputs in;
  QByteArray options;  // OPTIONS lines besides the fixture's
  // Changes the test makes after the window is prepared and the card selected.
  std::function<void(WriteFailureTest&, frmMain&, WriteObserver&)> arrange;
  // Expected return value of WriteCompactFlash. Different causes can share a code, as 0 and 7 do,
  // so the message is needed to tell them apart.
  int32_t result;
  const char* message;  // "" none; "<data0>" and "<data1>" stand for the data folders' paths
  // False means that the card is not compared at all, not that it must have changed.
  bool cardUntouched;
  bool statusWindowStays = false;
};

// Found by GoogleTest when it prints the parameter; without it a failure would show the struct as
// raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WriteEndsEarly : public WriteFailureTest, public ::testing::WithParamInterface<FailureCase> {};

// Arranges one row, runs the write and compares every trace it leaves. The observer must exist
// before arrange runs, because some rows hang their disturbance on a tip or message through it.
TEST_P(WriteEndsEarly, EndsWithItsCodeAndMessage) {
  const FailureCase& c = GetParam();
  // Replaces the settings that SetUp wrote. The row's lines come before the fixture's and the
  // first line of a key counts, so a row can override SYSTEMTRAYINFO=1 with 0.
  WriteOptions(c.options);
  frmMain& window = PrepareWindow(c.in);
  WriteObserver observer(window);
  if (c.arrange) c.arrange(*this, window, observer);
  // An ASSERT or skip inside arrange returns only from that function, so the test has to stop here
  // itself.
  if (HasFatalFailure() || IsSkipped()) return;
  // Taken after arrange, since some rows put another card in the slot; the comparison is then with
  // that card.
  const QByteArray before = CardHash();

  const int32_t result = Write(window, observer);
  // Lifts the limit even if no message box appeared to do it, so that the checks and later tests
  // can write files again.
  WriteFailures::Stop();
  EXPECT_EQ(result, c.result);
  const WriteObservation& seen = observer.Seen();
  const QString message =
      QString::fromLatin1(c.message)
          .replace(QStringLiteral("<data0>"), HostPath(QStringLiteral("data0")) + '\\')
          .replace(QStringLiteral("<data1>"), HostPath(QStringLiteral("data1")) + '\\')
          .replace(QStringLiteral("<deep>"), HostPath(deepFolder));
  // No message means an empty list, not a list with one empty text: any box shown would then fail
  // the row.
  const QStringList expectedMessages = message.isEmpty() ? QStringList{} : QStringList{message};
  EXPECT_EQ(seen.messages, expectedMessages);
  // The main window has to be hidden behind a message only if the status window was seen. A
  // refusal that comes before that may show its box over the visible main window.
  EXPECT_TRUE(seen.hiddenDuringMessages || seen.messages.isEmpty() || !seen.statusWindowSeen);
  EXPECT_FALSE(seen.successShown);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.IsCommandRunning());
  QWidget* status = NotificationStatusWindow(&window, 1);
  EXPECT_EQ(status != nullptr && status->isVisible(), c.statusWindowStays);
  if (c.cardUntouched) {
    EXPECT_EQ(CardHash(), before);
  }

  // Whatever ended the write, no compressed kernel or START.DAT is left behind.
  QStringList leftovers = TemporaryFiles();
  // Entries whose names begin with "runtime" are not counted as leftovers of the write.
  leftovers.removeIf([](const QString& name) { return name.startsWith(QLatin1String("runtime")); });
  EXPECT_EQ(leftovers, QStringList());
}

WriteInputs Ce60() { return WriteInputs{}; }
WriteInputs Ce42() {
  WriteInputs in;
  in.os = kCe42;
  return in;
}

// Selects the direct write to the card. Rows without it build an image first, so an overflow
// there, such as a file that is too large, ends the write with the card untouched.
const QByteArray kDirect = "TEMPFILES=0";

// Changes the environment of the whole process. Called from arrange, it takes effect after SetUp
// has made its folders; with a folder that does not exist, creating a temporary file there fails.
void SetTmpDir(const QString& linuxFolder) { qputenv("TMPDIR", QFile::encodeName(linuxFolder)); }

INSTANTIATE_TEST_SUITE_P(
    Table, WriteEndsEarly,
    ::testing::Values(
        FailureCase{"ChecksRefuse", Ce60(), "ALLOWEMPTYFILESYSTEMS=0",
                    [](WriteFailureTest&, frmMain& w, WriteObserver&) { w.txtSource->clear(); }, 0,
                    "Text 174", true},
        FailureCase{"NoticeCancelled", Ce60(), "TEMPFILES=0\r\nSYSTEMTRAYINFO=0",
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      // Posted, not called, because the notice appears only inside Write. The
                      // timer fires on an event loop pass there and presses Cancel.
                      QTimer::singleShot(0, [] {
                        if (Forms::frmProgressInstallImage.IsLoaded())
                          Forms::frmProgressInstallImage->cmdCancel->click();
                      });
                    },
                    12, "", true},
        FailureCase{"BootSectorFileMissing", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      ASSERT_TRUE(QFile::remove(t.LinuxPath(QStringLiteral("program/WINCE50.SEC"))));
                    },
                    1, "Text 247", true},
        FailureCase{"BootSectorFileUnreadable", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      const QString sector = t.LinuxPath(QStringLiteral("program/WINCE50.SEC"));
                      ASSERT_TRUE(QFile::remove(sector));
                      // Reading this file from offset 0 fails because nothing is mapped at that
                      // address. The sector file thus exists and opens but cannot be read, even
                      // for root, whom file permissions would not stop.
                      ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), sector));
                    },
                    1, "Text 202", true},
        FailureCase{"ImpossibleManualGeometry", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      DriveRecord& drive = DriveTable[kCardDisk];
                      drive.ManualGeometry = VbTrue;
                      drive.ManualTracksPerCylinder = 16;
                      drive.ManualSectorsPerTrack = 63;
                      // The only odd value: 16 and 63 are the same heads and sectors per track
                      // that CardSpec reports.
                      drive.ManualBytesPerSector = 520;
                    },
                    1, "Text 202", true},
        FailureCase{"CreateDiskImageFails", Ce42(), "",
                    [](WriteFailureTest&, frmMain&, WriteObserver&) { DriveTable[kCardDisk].DiskSize = 200000; },
                    1, "Text 202", true},
        FailureCase{"UnknownOperatingSystemCreatesNothing", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain& w, WriteObserver&) {
                      w.cmbOSType->setCurrentText(QStringLiteral("Other System"));
                    },
                    2, "Text 203", true},
        FailureCase{"OperatingSystemFileTooLarge", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeLargeFile(QStringLiteral("os/LOGOXRES.BMP")); },
                    3, "Text 199", true},
        FailureCase{"SettingsRegDoesNotFit", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeLargeFile(QStringLiteral("cardfiles/Settings.reg")); },
                    4, "Text 201", true},
        FailureCase{"OwnStartDatDoesNotFit",
                    [] {
                      WriteInputs in;
                      // Makes PrepareWindow choose the option for the operator's own file; with
                      // the generated one, the large Start.dat would not be used.
                      in.generatedStartDat = false;
                      return in;
                    }(),
                    "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeLargeFile(QStringLiteral("cardfiles/Start.dat")); },
                    5, "Text 200", true},
        FailureCase{"StartDatWriterFails",
                    [] {
                      WriteInputs in;
                      in.imageId = false;
                      in.settingsReg = false;
                      return in;
                    }(),
                    "TEMPFILES=0\r\nALLOWEMPTYFILESYSTEMS=1",
                    [](WriteFailureTest&, frmMain& w, WriteObserver& o) {
                      // With no source folder, image ID or Settings.reg, little else is written
                      // before START.DAT. ALLOWEMPTYFILESYSTEMS=1 goes with it, as the first row
                      // shows an empty source being refused under 0.
                      w.txtSource->clear();
                      o.AtTip(QStringLiteral("Text 195"), [] { WriteFailures::Start(); });
                      // Lifted as soon as the failure is reported, so that what the write does
                      // after the message runs under normal conditions.
                      o.AtMessage([] { WriteFailures::Stop(); });
                    },
                    5, "Text 200", false},
        FailureCase{"DataFolderDoesNotFit", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeLargeFile(QStringLiteral("data0/big.bin")); },
                    6, "Text 187", true},
        // What would stop the data folders' copy stops the write before the card is touched.
        FailureCase{"DataFolderHoldsAFifo", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeFifo(QStringLiteral("data0/pipe")); },
                    0, "Text 124 1\nText 359 <data0>pipe", true},
        FailureCase{"DataFolderHoldsAFileBeyondTheLongestPath", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // Kept in the fixture because the test body puts this path in place of
                      // "<deep>" in the expected message.
                      t.deepFolder = t.MakeFileBeyondTheLongestPath(QStringLiteral("data1/deep"));
                      ASSERT_FALSE(t.deepFolder.isEmpty());
                    },
                    0, "Text 124 2\nText 359 <deep>", true},
        FailureCase{"DataFolderNameBreaksTheFileList", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // The number after "Text 124" is the partition's index plus one: index 0
                      // here gives "Text 124 1", index 1 in the next row gives "Text 124 2".
                      DriveTable[kCardDisk].Partitions[0].DataDir =
                          t.HostPath(QStringLiteral("data0")) + QStringLiteral("\\*/C:\\etc\\");
                    },
                    0, "Text 124 1\nText 352", true},
        FailureCase{"TargetFolderNameBreaksTheFileList", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      DriveTable[kCardDisk].Partitions[1].TargetDir = QStringLiteral("\\A|1:\\B\\");
                    },
                    0, "Text 124 2\nText 352", true},
        FailureCase{"TargetFolderNameTheLibraryRefuses", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      DriveTable[kCardDisk].Partitions[1].TargetDir = QStringLiteral("\\APPS?\\");
                    },
                    0, "Text 124 2\nText 355 \\APPS?\\", true},
        FailureCase{"NameInADataFolderTheLibraryRefuses", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      t.WriteFile(QStringLiteral("data1/what?.txt"), "data");
                    },
                    0, "Text 124 2\nText 356 <data1>what?.txt", true},
        FailureCase{"TwoNamesInADataFolderTheCardTakesAsOne", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      t.WriteFile(QStringLiteral("data1/notes.txt"), "mine");
                      // Two files on the case-sensitive disk of the test, but one name on a FAT
                      // volume. The message lists Notes.TXT first although it is created second.
                      t.WriteFile(QStringLiteral("data1/Notes.TXT"), "theirs");
                    },
                    0, "Text 124 2\nText 357\n<data1>Notes.TXT\n<data1>notes.txt", true},
        FailureCase{"LinkInADataFolderBackToIt", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // Following this link leads back into data1 without end, so the copy could
                      // never finish listing it.
                      ASSERT_TRUE(QFile::link(t.LinuxPath(QStringLiteral("data1")),
                                              t.LinuxPath(QStringLiteral("data1/up"))));
                    },
                    0, "Text 124 2\nText 357\n<data1>up", true},
        FailureCase{"FolderInADataFolderNamedAsTheKernelBesideIt", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // By default data0 goes under \DATA0\. Only in the root does its folder
                      // nk.bin meet the kernel NK.BIN, which FAT takes as the same name.
                      DriveTable[kCardDisk].Partitions[0].TargetDir = QStringLiteral("\\");
                      ASSERT_TRUE(QDir().mkpath(t.LinuxPath(QStringLiteral("data0/nk.bin"))));
                      t.WriteFile(QStringLiteral("data0/nk.bin/notes.txt"), "mine");
                    },
                    0, "Text 124 1\nText 358 <data0>nk.bin", true},
        FailureCase{"DataFolderGone", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      ASSERT_TRUE(QDir(t.LinuxPath(QStringLiteral("data1"))).removeRecursively());
                    },
                    0, "Text 124 2\nText 353 <data1>", true},
        FailureCase{"VolumeNameTheLibraryRefusesOnTheFourthPartition", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      DriveRecord& drive = DriveTable[kCardDisk];
                      drive.PartitionCnt = 4;
                      // Shrunk so that the four partitions fit: 20 + 20 + 10 + 10 = 60 MiB on the
                      // 64 MiB card, the same total as the usual 20 + 40.
                      drive.Partitions[1].PartitionSize = 20 * static_cast<int64_t>(kMiB);
                      for (int p = 2; p < 4; ++p) {
                        drive.Partitions[p] = drive.Partitions[1];
                        drive.Partitions[p].PartitionSize = 10 * static_cast<int64_t>(kMiB);
                        // The copied record would otherwise bring data1 along to the third and
                        // fourth partitions.
                        drive.Partitions[p].DataDir.clear();
                        drive.Volumes[p] = drive.Volumes[1];
                      }
                      // Set after the loop, so only the fourth volume has the bad name and the
                      // message must say 4.
                      drive.Volumes[3].Volumename = QStringLiteral("LOGS?");
                    },
                    0, "Text 124 4\nText 350", true},
        FailureCase{"VolumeNameWithALeadingBlank", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver&) {
                      DriveTable[kCardDisk].Volumes[1].Volumename = QStringLiteral(" USER");
                    },
                    0, "Text 124 2\nText 349", true},
        FailureCase{"CardLockedForTheImageCopy", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // Done after the scan, so the card was free when it was selected and is
                      // found in use only when the write wants it.
                      t.machine_->SetVolume('E', "in_use", "1");
                    },
                    7, "Text 188", true},
        FailureCase{"AnotherCardInTheSlotBeforeTheImageCopy", Ce60(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // Same size, geometry and model as the selected card; only the serial number
                      // differs, so that alone must reveal the exchange.
                      t.machine_->AddDisk(kCardDisk, CardSpec("CF0002"));
                    },
                    7, "Text 354", true},
        FailureCase{"AnotherCardInTheSlotBeforeTheDirectWrite", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      t.machine_->AddDisk(kCardDisk, CardSpec("CF0002"));
                    },
                    7, "Text 354", true},
        FailureCase{"LastSectorsDoNotReachTheCard", Ce60(), kDirect,
                    [](WriteFailureTest&, frmMain&, WriteObserver& o) {
                      // Start waits for this tip so that the earlier steps succeed and only the
                      // writes after it fail.
                      o.AtTip(QStringLiteral("Text 193"), [] { WriteFailures::Start(); });
                      o.AtMessage([] { WriteFailures::Stop(); });
                    },
                    7, "Text 188", false},
        FailureCase{"MkeyCodDoesNotFit",
                    [] {
                      WriteInputs in = Ce42();
                      in.mkeyCod = true;
                      return in;
                    }(),
                    "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.MakeLargeFile(QStringLiteral("cardfiles/Mkey.cod")); },
                    8, "Text 212", true},
        FailureCase{"TempFilesNotANumber", Ce60(), "TEMPFILES=often", nullptr, 9, "", true, true},
        FailureCase{"LessThanOneMegabyteLeft", Ce42(), "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // data0 goes to this partition: 1800 KiB of fill in 2048 KiB leaves at most
                      // 248 KiB, well under one megabyte.
                      DriveTable[kCardDisk].Partitions[0].PartitionSize = 2 * static_cast<int64_t>(kMiB);
                      t.WriteFile(QStringLiteral("data0/fill.bin"), QByteArray(1800 * 1024, 'F'));
                    },
                    13, "Text 286", true},
        FailureCase{"ImageIdCannotBeWritten", Ce60(), kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      SetTmpDir(t.LinuxPath(QStringLiteral("no such folder")));
                    },
                    14, "Text 290", false},
        FailureCase{"KernelCannotBeCompressed",
                    [] {
                      WriteInputs in;
                      in.compress = true;
                      return in;
                    }(),
                    kDirect,
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) {
                      // The same disturbance as in the row before, but with compression on the
                      // kernel's temporary file is the first to fail, giving 15 instead of 14.
                      SetTmpDir(t.LinuxPath(QStringLiteral("no such folder")));
                    },
                    15, "Text 308", false},
        // Last: the stand-in stays loaded for the rest of the process.
        FailureCase{"CompressedKernelNotAWholeContainer",
                    [] {
                      WriteInputs in;
                      in.compress = true;
                      return in;
                    }(),
                    "",
                    [](WriteFailureTest& t, frmMain&, WriteObserver&) { t.UseHalfContainerCompression(); },
                    3, "Text 199", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cardtest
