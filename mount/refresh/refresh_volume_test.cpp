/*
 * Runs RefreshVolume against an emulated machine whose disks and drive letters the fixture builds,
 * and compares the result, the text printed and the machine's event log. The log matters most: a
 * result of 0 is the same for a refused letter, a failed open and a lock never granted, and only
 * the events show whether a volume was dismounted. The last two tests call EnablePrivilege and
 * PrintLastError directly, without the fixture.
 */
#include "refresh/refresh_volume.h"

#include <linux/capability.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/emulated_machine.h"

namespace {

struct Outcome {
  int result;
  std::string printed;
};

// GetCapturedStdout also ends the capture, so the loops over the cases can call this again and
// again.
Outcome Refresh(const char* drive) {
  ::testing::internal::CaptureStdout();
  int result = RefreshVolume(drive);
  return {result, ::testing::internal::GetCapturedStdout()};
}

// Compares whole lines, so the letter must be in upper case as the log writes it.
bool HasEvent(const qvtest::EmulatedMachine& machine, const std::string& line) {
  auto events = machine.Events();
  return std::find(events.begin(), events.end(), line) != events.end();
}

// D: a FAT partition of a fixed disk, E: one of a removable disk, then letters of every other
// drive type.
class RefreshVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_.AddDisk(0);
    machine_.SetSystemDisk(0);
    // This partition gets neither D nor E: those fall to disks 1 and 2, which is why the reread
    // events below name these two.
    machine_.AddPartition(0, 1, 0x83, 2048, 100000);
    machine_.AddDisk(1);
    machine_.AddPartition(1, 1, 0x06, 63, 60000);
    qvtest::EmulatedDiskSpec removable;
    removable.removable = true;
    removable.mediaType = 11;
    machine_.AddDisk(2, removable);
    machine_.AddPartition(2, 1, 0x0E, 63, 60000);
    // The numbers are GetDriveTypeA results: 5 is a CD-ROM, 4 a network drive, 6 a RAM disk and 0
    // unknown. 7 lies above the highest defined type and takes the branch that prints a message.
    machine_.SetLetter('P', "type 5");
    machine_.SetLetter('Q', "type 4");
    machine_.SetLetter('R', "type 6");
    machine_.SetLetter('S', "type 7");
    machine_.SetLetter('T', "type 0");
  }
  qvtest::EmulatedMachine machine_;
};

TEST_F(RefreshVolumeTest, LettersThatCanBeRefreshed) {
  struct Case {
    const char* drive;
    // Only the first character counts, so a bare letter, a root and a longer path all work, in
    // either case.
    char letter;
  } cases[] = {{"D", 'D'}, {"E:\\", 'E'}, {"P:", 'P'}, {"d:\\ignored\\rest", 'd'}};
  for (const auto& c : cases) {
    auto outcome = Refresh(c.drive);
    EXPECT_EQ(outcome.result, 1) << c.drive;
    EXPECT_EQ(outcome.printed, "") << c.drive;
    EXPECT_TRUE(HasEvent(machine_, std::string("dismount ") + char(toupper(c.letter)))) << c.drive;
  }
  // The disk underneath was asked to forget what it knew.
  EXPECT_TRUE(HasEvent(machine_, "reread disk 1"));
  EXPECT_TRUE(HasEvent(machine_, "reread disk 2"));
}

TEST_F(RefreshVolumeTest, LettersThatAreLeftAlone) {
  struct Case {
    const char* drive;
    const char* printed;
  } cases[] = {
      {"Q:", ""},   // network
      {"R:", ""},   // RAM disk
      {"Z:", ""},   // no root folder
      {"T:", ""},   // type not known
      {"S:", "Cannot eject.  Drive type is incorrect.\n"},
      {"C:", ""},   // the system volume is never locked
      {"", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    auto start = std::chrono::steady_clock::now();
    auto outcome = Refresh(c.drive);
    EXPECT_EQ(outcome.result, 0) << (c.drive ? c.drive : "null");
    EXPECT_EQ(outcome.printed, c.printed) << (c.drive ? c.drive : "null");
    // A letter refused by its type returns before the first lock attempt. C: has no time limit
    // here, since a lock that keeps failing takes about ten seconds.
    if (c.drive && std::string(c.drive) != "C:") {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.drive;
    }
  }
  // rfind with position 0 finds the word only at the start of the line, so this is a prefix test.
  for (const auto& line : machine_.Events()) EXPECT_EQ(line.rfind("dismount", 0), std::string::npos) << line;
}

TEST_F(RefreshVolumeTest, VolumeThatCannotBeOpenedPrintsTheError) {
  machine_.SetVolume('D', "open_error", "5");
  auto outcome = Refresh("D:");
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, "Error 5: CreateFile\n");
  EXPECT_FALSE(HasEvent(machine_, "dismount D"));
}

TEST_F(RefreshVolumeTest, VolumeInUseIsRetriedForAboutTenSecondsThenLeftMounted) {
  machine_.SetVolume('D', "in_use", "1");
  auto start = std::chrono::steady_clock::now();
  auto outcome = Refresh("D:");
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, "");
  // 20 failed tries with 500 ms after each make 10 s; the bound leaves some slack for the clock.
  EXPECT_GE(waited, std::chrono::milliseconds(9500));
  EXPECT_FALSE(HasEvent(machine_, "dismount D"));
}

// In a child process that has lost the capability standing for "SeShutdownPrivilege".
TEST_F(RefreshVolumeTest, WithoutThePrivilegeNothingIsTouched) {
  // The capability is dropped in a child so that the other tests keep it. RefreshVolume returns
  // only 0 or 1, so 99 can only mean that the drop failed.
  auto outcome = qvtest::RunInChild([] {
    if (!qvtest::DropCapability(CAP_SYS_ADMIN)) return 99;
    return int(RefreshVolume("D:"));
  });
  ASSERT_TRUE(outcome.exited);
  ASSERT_NE(outcome.exitCode, 99) << "cannot drop CAP_SYS_ADMIN here";
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.printed, "");
  EXPECT_FALSE(HasEvent(machine_, "dismount D"));
}

// The installer finds the function by name in the loaded module.
TEST_F(RefreshVolumeTest, ExportedUnderItsNameForModuleLoading) {
  // The program folder: QV_BIN_DIR, else "bin" beside the test programs' folder.
  const char* binDir = std::getenv("QV_BIN_DIR");
  std::string folder = binDir ? binDir
                              : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                                    "/../bin";
  HMODULE module = LoadLibraryA((folder + "/QvMount.so").c_str());
  ASSERT_NE(module, nullptr);
  using RefreshVolumeFunction = INT (*)(LPCSTR);
  auto refresh = reinterpret_cast<RefreshVolumeFunction>(GetProcAddress(module, "RefreshVolume"));
  ASSERT_NE(refresh, nullptr);
  // The event shows that the loaded module acts on the same emulated machine as the test.
  EXPECT_EQ(refresh("E:"), 1);
  EXPECT_TRUE(HasEvent(machine_, "dismount E"));
  FreeLibrary(module);
}

TEST(EnablePrivilege, KnownAndUnknownNames) {
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", true));
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", true));  // already enabled
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", false));
  // Starts from a privilege that is switched off, so the first adjustment inside changes nothing
  // and hands back no previous entry.
  EXPECT_TRUE(EnablePrivilege("SeShutdownPrivilege", true));
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true));
}

TEST(PrintLastError, ShowsTheThreadsErrorAndTheText) {
  ::testing::internal::CaptureStdout();
  SetLastError(32);
  PrintLastError("CreateFile");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error 32: CreateFile\n");
}

}  // namespace
