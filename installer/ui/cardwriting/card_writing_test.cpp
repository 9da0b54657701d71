// Whole writes from the main window onto an emulated card, judged by outside tools.
#include <gtest/gtest.h>

#include <QDir>
#include <sys/resource.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cardwriting/testing/card_judge.h"
#include "cardwriting/testing/card_writing_fixture.h"
#include "global_functions.h"
#include "mainwindow/open_file_dialog.h"
#include "testing/leak_suppressions.h"
#include "testing/loop_device.h"
#include "xprs_container_check.h"

namespace cardtest {
namespace {

struct EndToEndCase {
  const char* name;
  WriteInputs in;
  bool temporaryImage;
};

bool IsHiddenFatType(const std::string& type) {
  return type == "11" || type == "14" || type == "16" || type == "1b" || type == "1c" || type == "1e";
}

class CardWritingJudged : public CardWritingTest {
 protected:
  // Writes the card through the main window and judges the write and the card: the window and
  // tray, the operator's folders, the table, every volume, the files with their bytes and
  // attributes, the remount of the card's letters and a boot into the stand-in loader.
  // remounted: whether the card's letters are remounted (which needs the right to make the system
  // re-read a disk).
  void WriteAndJudge(const WriteInputs& in, bool temporaryImage, const std::string& card, bool remounted = true) {
    const bool laterLayout = QString::fromLatin1(in.os).endsWith(QLatin1String("5.0")) ||
                             QString::fromLatin1(in.os).endsWith(QLatin1String("6.0"));
    WriteOptions(temporaryImage ? QByteArray() : QByteArray("TEMPFILES=0"));
    frmMain& window = PrepareWindow(in);
    const QByteArray kernel = ReadFile(QStringLiteral("os/NK.BIN"));
    const size_t eventsBefore = machine_->Events().size();
    const QStringList temporaryBefore = TemporaryFiles();
    std::map<QString, DWORD> ownAttributes;
    for (const char* file : {"NK.BIN", "BLDR", "LOGOXRES.BMP", "LOGOQVGA.BMP"})
      ownAttributes[QLatin1String(file)] = GetFileAttributesA(Ansi(OsFile(file)).constData());

    WriteObserver observer(window);
    EXPECT_EQ(Write(window, observer), 0);
    const WriteObservation& seen = observer.Seen();
    EXPECT_TRUE(seen.messages.isEmpty()) << seen.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(seen.successShown);
    EXPECT_TRUE(seen.hiddenDuringSuccess);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(NotificationStatusWindow(&window, 1), nullptr);
    const QStringList tips = temporaryImage
                                 ? QStringList{"Text 192", "Text 195", "Text 194", "Text 193"}
                                 : QStringList{"Text 192", "Text 318", "Text 195", "Text 194", "Text 193"};
    EXPECT_EQ(seen.tips, tips);

    // The operator's folders end as they were; nothing stays in the temporary folder.
    for (const auto& [file, attributes] : ownAttributes)
      EXPECT_EQ(GetFileAttributesA(Ansi(OsFolder() + file).constData()), attributes) << file.toStdString();
    EXPECT_EQ(QDir(LinuxPath(QStringLiteral("os"))).entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(ReadFile(QStringLiteral("os/NK.BIN")), kernel);
    EXPECT_EQ(TemporaryFiles(), temporaryBefore);

    std::string dump;
    std::vector<qvtest::DumpedPartition> partitions;
    // The second partition is a logical one in an extended partition.
    for (const qvtest::DumpedPartition& partition : qvtest::SfdiskDump(card, dump))
      if (partition.type != "5" && partition.type != "f" && partition.type != "85") partitions.push_back(partition);
    ASSERT_EQ(partitions.size(), 2u) << dump;
    EXPECT_TRUE(partitions[0].bootable) << dump;
    EXPECT_FALSE(partitions[1].bootable) << dump;
    EXPECT_EQ(IsHiddenFatType(partitions[0].type), laterLayout) << dump;
    EXPECT_FALSE(IsHiddenFatType(partitions[1].type)) << dump;
    EXPECT_GE(partitions[0].size * 512, 20 * kMiB) << dump;
    EXPECT_GE(partitions[1].size * 512, 40 * kMiB) << dump;

    std::string volumes[2];
    for (int p = 0; p < 2; ++p) {
      volumes[p] = LinuxPath(QStringLiteral("volume%1.img").arg(p)).toStdString();
      ASSERT_TRUE(qvtest::ExtractSectors(card, partitions[p].start, partitions[p].size, volumes[p]));
      const auto check = qvboottest::RunCommand("fsck.fat -n '" + volumes[p] + "'");
      EXPECT_EQ(check.ExitCode, 0) << check.Output;
    }

    const std::string system = in.hide ? "HRS" : "RS";
    std::map<std::string, std::string> expected0 = {
        {"/NK.BIN", system}, {"/BLDR", system}, {"/LOGOXRES.BMP", system}, {"/LOGOQVGA.BMP", system},
        {"/IMAGEID.TXT", "A"}, {"/SETTINGS.REG", "A"}, {"/START.DAT", "A"},
        {"/DATA0", ""}, {"/DATA0/readme.txt", "A"}, {"/DATA0/A long file name with spaces.data", "A"},
        {"/DATA0/Sub Folder", ""}, {"/DATA0/Sub Folder/Deeper", ""},
        {"/DATA0/Sub Folder/Deeper/nested.bin", "A"}, {"/DATA0/Empty Folder", ""}};
    if (in.mkeyCod) expected0["/MKEY.COD"] = "A";
    std::string listing;
    EXPECT_EQ(VolumeEntries(volumes[0], listing), expected0) << listing;
    const std::map<std::string, std::string> expected1 = {
        {"/logs", ""}, {"/logs/a.log", "A"}, {"/top.txt", "A"}};
    EXPECT_EQ(VolumeEntries(volumes[1], listing), expected1) << listing;

    const std::string nk = VolumeFile(volumes[0], "/NK.BIN");
    if (in.compress) {
      ASSERT_GE(nk.size(), 8u);
      EXPECT_EQ(nk.substr(0, 4), "XPRS");
      EXPECT_LT(nk.size(), static_cast<size_t>(kernel.size()));
      WriteFile(QStringLiteral("nk.cmp"), QByteArray::fromStdString(nk));
      EXPECT_TRUE(IsWholeXprsContainer(HostPath(QStringLiteral("nk.cmp")), kernel.size()));
    } else {
      EXPECT_EQ(QByteArray::fromStdString(nk), kernel);
    }
    EXPECT_EQ(QByteArray::fromStdString(VolumeFile(volumes[0], "/SETTINGS.REG")),
              ReadFile(QStringLiteral("cardfiles/Settings.reg")));
    if (in.mkeyCod) {
      EXPECT_EQ(QByteArray::fromStdString(VolumeFile(volumes[0], "/MKEY.COD")),
                ReadFile(QStringLiteral("cardfiles/Mkey.cod")));
    }
    EXPECT_EQ(VolumeFile(volumes[0], "/DATA0/Sub Folder/Deeper/nested.bin"), std::string(5000, 'N'));
    EXPECT_EQ(VolumeFile(volumes[1], "/logs/a.log"), std::string(3000, 'a'));

    const QStringList startDat = QString::fromLatin1(VolumeFile(volumes[0], "/START.DAT")).split(QStringLiteral("\r\n"));
    if (laterLayout) {
      // 19 lines with touch calibration, 16 without, each ended by CR LF.
      ASSERT_EQ(startDat.size(), in.touch ? 20 : 17) << startDat.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(startDat[8], QStringLiteral("BINFILE=NK.bin"));
      EXPECT_EQ(startDat[in.touch ? 13 : 10], in.touch ? QStringLiteral("TOUCHCAL=1") : QStringLiteral("TOUCHCAL=0"));
      EXPECT_EQ(startDat[startDat.size() - 2], QStringLiteral("RUN=\"\\Windows\\Explorer.exe\""));
    } else {
      ASSERT_EQ(startDat.size(), in.touch ? 5 : 4) << startDat.join(QLatin1Char('|')).toStdString();
      if (in.touch) {
        EXPECT_EQ(startDat[2], QStringLiteral("TOUCHCAL"));
      }
      EXPECT_EQ(startDat[startDat.size() - 2], QStringLiteral("\\Windows\\Explorer.exe"));
    }
    EXPECT_EQ(startDat.last(), QString());
    const QStringList imageId = QString::fromLatin1(VolumeFile(volumes[0], "/IMAGEID.TXT")).split(QStringLiteral("\r\n"));
    ASSERT_EQ(imageId.size(), 9) << imageId.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(imageId[0], QStringLiteral("Text 101 V2.22"));
    EXPECT_EQ(imageId[4], QStringLiteral("Operating system:   ") + QLatin1String(in.os));
    EXPECT_EQ(imageId[7], QStringLiteral("Line card 7"));

    // The rescan found the new layout, and every drive letter of the card was remounted.
    EXPECT_EQ(DriveTable[kCardDisk].PartitionCnt, 2);
    const QString letters = DriveLettersFromMask(DriveTable[kCardDisk].LogicalDrives);
    EXPECT_EQ(letters.size(), laterLayout ? 1 : 2);
    const std::vector<std::string> all = machine_->Events();
    const std::vector<std::string> events(all.begin() + static_cast<std::ptrdiff_t>(eventsBefore), all.end());
    for (QChar letter : remounted ? letters : QString()) {
      const std::string line = "dismount " + std::string(1, letter.toLatin1());
      EXPECT_NE(std::find(events.begin(), events.end(), line), events.end()) << line;
    }

    const std::string console = BootConsole(card, folder_.path().toStdString());
    EXPECT_NE(console.find("BLDR CS=1000"), std::string::npos) << console;
    EXPECT_NE(console.find("tail=ok"), std::string::npos) << console;
  }
};

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

// A user made for a test, in the disk group, without home or login; removed again by the test
// that made it.
class OperatorAccount {
 public:
  OperatorAccount() {
    if (getpwnam(kName) == nullptr) {
      const auto made = qvboottest::RunCommand(
          std::string("useradd --system --no-create-home --user-group --groups disk --shell /usr/sbin/nologin ") +
          kName);
      made_ = made.ExitCode == 0;
      if (!made_) error_ = made.Output;
    }
    const passwd* user = getpwnam(kName);
    if (user == nullptr) {
      if (error_.empty()) error_ = "no user " + std::string(kName);
      return;
    }
    // The user's own groups, no capabilities and none to inherit; nothing of root's environment
    // that names root's folders.
    const std::string command = "setpriv --reuid=" + std::to_string(user->pw_uid) +
                                " --regid=" + std::to_string(user->pw_gid) +
                                " --init-groups --inh-caps=-all --bounding-set=-all"
                                " -- env -u TMPDIR -u XDG_RUNTIME_DIR HOME=/";
    const auto groups = qvboottest::RunCommand(command + " id -Gn");
    const auto reach = qvboottest::RunCommand(command + " test -x '" + TestProgram() + "'");
    if (groups.ExitCode != 0 || groups.Output.find("disk") == std::string::npos) {
      error_ = "setpriv cannot start a program as the operator in the disk group: " + groups.Output;
    } else if (reach.ExitCode != 0) {
      error_ = "the operator cannot reach the test program " + TestProgram();
    } else {
      command_ = command;
    }
  }
  ~OperatorAccount() {
    if (made_) qvboottest::RunCommand(std::string("userdel ") + kName);
  }
  OperatorAccount(const OperatorAccount&) = delete;
  OperatorAccount& operator=(const OperatorAccount&) = delete;

  bool Ok() const { return !command_.empty(); }
  const std::string& Error() const { return error_; }
  // What starts a program as the operator: the program and its arguments follow.
  const std::string& Command() const { return command_; }

  static std::string TestProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
  }

 private:
  static constexpr const char* kName = "qvcardoperator";
  bool made_ = false;
  std::string error_;
  std::string command_;
};

// The process's effective capabilities as /proc shows them.
std::string EffectiveCapabilities() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("CapEff:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 7));
  return "<unknown>";
}

class CardWritingEndToEnd : public CardWritingJudged, public ::testing::WithParamInterface<EndToEndCase> {};

TEST_P(CardWritingEndToEnd, WritesACardThatBoots) {
  if (!HaveOutsideTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools and qemu-system-x86 are needed";
  WriteAndJudge(GetParam().in, GetParam().temporaryImage, machine_->ImagePath(kCardDisk));
}

INSTANTIATE_TEST_SUITE_P(
    FourOperatingSystems, CardWritingEndToEnd,
    ::testing::Values(
        EndToEndCase{"Ce60TemporaryImageCompressedHidden", {kCe60, true, true, true, true, false, true, true}, true},
        EndToEndCase{"Ce50DirectPlainShown", {kCe50, false, false, true, true, false, true, false}, false},
        EndToEndCase{"Ce42DirectHiddenWithMkeyCod", {kCe42, false, true, true, true, true, true, true}, false},
        EndToEndCase{"Ce41TemporaryImageShown", {kCe41, false, false, true, true, true, true, true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardWritingJudged, WritesOntoALoopDeviceDirectlyAndThroughAnImage) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  if (!HaveOutsideTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools and qemu-system-x86 are needed";
  qvtest::LoopDevice loop(kCardSize);
  ASSERT_TRUE(loop.Ok()) << loop.Error();
  // The emulated machine's card is the loop device: the write goes through the kernel's block
  // device, and the scans see no disk of the real machine.
  const std::string image = machine_->ImagePath(kCardDisk);
  ASSERT_EQ(std::remove(image.c_str()), 0);
  ASSERT_EQ(symlink(loop.DevicePath().c_str(), image.c_str()), 0);
  WriteInputs in;
  in.compress = true;
  for (bool temporaryImage : {false, true}) {
    SCOPED_TRACE(temporaryImage ? "through a temporary image" : "directly");
    WriteAndJudge(in, temporaryImage, loop.DevicePath());
    if (HasFatalFailure()) return;
    in.hide = true;
  }
}

// The operator's geometry, not the card's own (16 heads, 63 sectors), lays out the card: the
// table's first track, its cylinder ends and every volume's boot sector.
TEST_F(CardWritingJudged, TheManualGeometryReachesTheCard) {
  if (!qvtest::HaveCardCheckers() || !qvboottest::HaveProgram("minfo"))
    GTEST_SKIP() << "sfdisk, dosfstools and mtools are needed";
  constexpr int kHeads = 8;
  constexpr int kSectors = 32;
  WriteOptions("TEMPFILES=0");
  frmMain& window = PrepareWindow(WriteInputs{});
  DriveRecord& drive = DriveTable[kCardDisk];
  drive.ManualGeometry = VbTrue;
  drive.ManualTracksPerCylinder = kHeads;
  drive.ManualSectorsPerTrack = kSectors;
  drive.ManualBytesPerSector = 512;
  WriteObserver observer(window);
  ASSERT_EQ(Write(window, observer), 0) << observer.Seen().messages.join(QLatin1Char('|')).toStdString();

  const std::string card = machine_->ImagePath(kCardDisk);
  std::string dump;
  const std::vector<qvtest::DumpedPartition> partitions = qvtest::SfdiskDump(card, dump);
  ASSERT_FALSE(partitions.empty()) << dump;
  EXPECT_EQ(partitions[0].start, static_cast<uint64_t>(kSectors)) << dump;
  // The first entry's end: the last head and sector of a cylinder.
  const std::string mbr = ReadWholeFile(card).substr(0, 512);
  EXPECT_EQ(static_cast<uint8_t>(mbr[0x1BE + 5]), kHeads - 1);
  EXPECT_EQ(static_cast<uint8_t>(mbr[0x1BE + 6]) & 0x3F, kSectors);
  int volumes = 0;
  for (const qvtest::DumpedPartition& partition : partitions) {
    if (partition.type == "5" || partition.type == "f" || partition.type == "85") continue;
    const std::string volume = LinuxPath(QStringLiteral("volume%1.img").arg(volumes++)).toStdString();
    ASSERT_TRUE(qvtest::ExtractSectors(card, partition.start, partition.size, volume));
    const std::string info = qvtest::Mtools("minfo", volume, "::").Output;
    EXPECT_NE(info.find("sectors per track: " + std::to_string(kSectors) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("heads: " + std::to_string(kHeads) + "\n"), std::string::npos) << info;
  }
  EXPECT_EQ(volumes, 2) << dump;
}

// Limits the process's address space to what it uses now and 1 GiB more, until destroyed.
class AddressSpaceLimit {
 public:
  void Apply() {
    getrlimit(RLIMIT_AS, &saved_);
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    rlimit limit = saved_;
    limit.rlim_cur = pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (1ull << 30);
    applied_ = setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~AddressSpaceLimit() {
    if (applied_) setrlimit(RLIMIT_AS, &saved_);
  }

 private:
  rlimit saved_{};
  bool applied_ = false;
};

void PutWord(std::string& sector, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) sector[at + i] = static_cast<char>(value >> (8 * i));
}

// A save whose open cannot mount a volume (no memory for its FAT) leaves the card open in the
// library; the next write still writes the card.
TEST_F(CardWritingTest, AWriteAfterASaveWhoseMountFailedGetsTheCard) {
  WriteOptions("TEMPFILES=0");
  frmMain& window = PrepareWindow(WriteInputs{});
  // The card's one partition becomes a hidden FAT32 volume of 2 TiB whose FAT claims 4 GiB.
  std::string mbr(512, '\0');
  mbr[0x1BE + 4] = 0x1C;
  PutWord(mbr, 0x1BE + 8, 63);
  PutWord(mbr, 0x1BE + 12, 0xFFFFFF00u);
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  std::string boot(512, '\0');
  boot[0] = static_cast<char>(0xEB);
  boot[1] = 0x58;
  boot[2] = static_cast<char>(0x90);
  boot[12] = 2;  // 512 bytes per sector
  boot[13] = 8;
  boot[14] = 32;
  boot[16] = 1;
  boot[21] = static_cast<char>(0xF8);
  PutWord(boot, 32, 0xF0000000u);
  PutWord(boot, 36, 0x7FFFFFu);
  PutWord(boot, 44, 2);
  boot[66] = 0x29;
  boot[510] = 0x55;
  boot[511] = static_cast<char>(0xAA);
  machine_->WriteBytes(kCardDisk, 0, mbr.data(), mbr.size());
  machine_->WriteBytes(kCardDisk, 63 * 512, boot.data(), boot.size());

  int32_t saveResult = 0;
  {
    AddressSpaceLimit limit;
    SetSaveFileDialogAnswer([&](const QString&, const QString&) {
      limit.Apply();
      return HostPath(QStringLiteral("card.qmi"));
    });
    WriteObserver observer(window);
    saveResult = frmMainTestAccess::SaveCardToImage(window);
    SetSaveFileDialogAnswer(nullptr);
    ASSERT_EQ(observer.Seen().messages.size(), 2);
    EXPECT_EQ(observer.Seen().messages[1], "Text 301 " + HostPath(QStringLiteral("card.qmi")));
  }
  ASSERT_EQ(saveResult, static_cast<int32_t>(0x80080008u)) << "the open did not fail for want of memory";

  WriteObserver observer(window);
  EXPECT_EQ(Write(window, observer), 0);
  EXPECT_TRUE(observer.Seen().messages.isEmpty()) << observer.Seen().messages.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(observer.Seen().successShown);
  EXPECT_EQ(DriveTable[kCardDisk].PartitionCnt, 2);
}

// The operator who is not root but in the disk group, as the program allows: run as root, the
// test runs this case again in a test program of its own as a user made for it (in the disk group,
// without capabilities); there the whole write must succeed and leave the operator's files as they
// were.
TEST_F(CardWritingJudged, AnOperatorInTheDiskGroupWhoIsNotRootWritesACard) {
  if (!HaveOutsideTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools and qemu-system-x86 are needed";
  if (geteuid() == 0) {
    const OperatorAccount account;
    if (!account.Ok()) GTEST_SKIP() << "no user could be made for the operator: " << account.Error();
    const ::testing::TestInfo& thisCase = *::testing::UnitTest::GetInstance()->current_test_info();
    const auto run = qvboottest::RunCommand(account.Command() + " '" + OperatorAccount::TestProgram() +
                                            "' --gtest_filter=" + thisCase.test_suite_name() + "." + thisCase.name());
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("[  PASSED  ] 1 test"), std::string::npos) << run.Output;
    return;
  }
  EXPECT_EQ(EffectiveCapabilities(), "0000000000000000");
  const auto modeOf = [this](const QString& file) {
    struct stat st {};
    return stat(QFile::encodeName(LinuxPath(QStringLiteral("os/") + file)).constData(), &st) == 0 ? st.st_mode : 0;
  };
  std::map<QString, mode_t> modes;
  for (const QString& file : QDir(LinuxPath(QStringLiteral("os"))).entryList(QDir::Files | QDir::Hidden))
    modes[file] = modeOf(file);
  WriteInputs in;
  in.compress = true;
  // A user without capabilities cannot make the system re-read the card: no remount.
  WriteAndJudge(in, true, machine_->ImagePath(kCardDisk), false);
  for (const auto& [file, mode] : modes) EXPECT_EQ(modeOf(file), mode) << file.toStdString();
}

}  // namespace
}  // namespace cardtest
