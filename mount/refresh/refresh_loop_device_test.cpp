// RefreshVolume on the real machine, on a loop device this test creates; no other disk is asked to
// do anything.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "refresh/refresh_volume.h"
#include "testing/loop_device.h"

namespace {

constexpr uint64_t kDiskBytes = 48ull << 20;

bool WritePartitionTable(const std::string& device, const std::string& script) {
  std::string command = "sfdisk -q --no-reread --no-tell-kernel " + device + " >/dev/null 2>&1";
  FILE* pipe = popen(command.c_str(), "w");
  if (!pipe) return false;
  std::fputs(script.c_str(), pipe);
  return pclose(pipe) == 0;
}

// The letter the layer gives to partition `partition` of disk `disk`.
std::optional<char> LetterOf(unsigned disk, unsigned partition) {
  std::string wanted =
      "\\Device\\Harddisk" + std::to_string(disk) + "\\Partition" + std::to_string(partition);
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    char name[3] = {letter, ':', 0};
    char target[256] = {};
    if (QueryDosDeviceA(name, target, sizeof target) && wanted == target) return letter;
  }
  return std::nullopt;
}

class RefreshLoopDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    QVTEST_REQUIRE_LOOP_DEVICES();
    unsetenv("QVPLAT_MACHINE");
    if (std::system("sfdisk --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "sfdisk is missing";
    loop_.emplace(kDiskBytes);
    ASSERT_TRUE(loop_->Ok()) << loop_->Error();
    // A new table with one FAT32 partition: the layer reads tables at every call, so the letter
    // shows at once; the kernel learns of it only when asked to re-read.
    ASSERT_TRUE(WritePartitionTable(loop_->DevicePath(), "start=2048, size=40960, type=c\n"));
    auto disk = loop_->PhysicalDriveNumber();
    ASSERT_TRUE(disk.has_value()) << "the layer does not list " << loop_->DevicePath();
    auto letter = LetterOf(*disk, 1);
    ASSERT_TRUE(letter.has_value()) << "no drive letter for " << loop_->DevicePath();
    disk_ = *disk;
    drive_ = std::string(1, *letter) + ":";
    partitionDevice_ = loop_->DevicePath() + "p1";
  }

  bool KernelShowsPartition() const { return std::filesystem::exists(partitionDevice_); }
  void ExpectRefresh(int result, const std::string& printed) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(RefreshVolume(drive_.c_str()), result);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), printed);
  }

  std::optional<qvtest::LoopDevice> loop_;
  unsigned disk_ = 0;
  std::string drive_;
  std::string partitionDevice_;
};

TEST_F(RefreshLoopDevice, RereadOfTheNewTableIsAskedForAndAccepted) {
  // The request a dismount makes of the disk, through the layer: flush and re-read the table.
  std::string diskName = "\\\\.\\PhysicalDrive" + std::to_string(disk_);
  HANDLE disk = CreateFileA(diskName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned,
                              nullptr))
      << GetLastError();
  CloseHandle(disk);

  // Kernels that read no partition tables of loop devices made no partition device: the volume
  // cannot be opened.
  if (!KernelShowsPartition()) ExpectRefresh(0, "Error 2: CreateFile\n");

  // With the partition device the volume is locked, dismounted (the kernel re-reads the table) and
  // unlocked.
  if (!loop_->ShowPartitions()) GTEST_SKIP() << loop_->Error();
  ExpectRefresh(1, "");
  // Nodes that partx added are gone after the kernel's own re-read; those the kernel made stay.
  EXPECT_EQ(KernelShowsPartition(), !loop_->PartitionsAddedByPartx());
}

TEST_F(RefreshLoopDevice, PartitionHeldOpenIsRetriedThenLeftAlone) {
  if (!loop_->ShowPartitions()) GTEST_SKIP() << loop_->Error();
  int held = open(partitionDevice_.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
  ASSERT_GE(held, 0);
  auto start = std::chrono::steady_clock::now();
  ::testing::internal::CaptureStdout();
  int result = RefreshVolume(drive_.c_str());
  std::string printed = ::testing::internal::GetCapturedStdout();
  close(held);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed, "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9500));
}

}  // namespace
