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

  ::testing::internal::CaptureStdout();
  int result = RefreshVolume(drive_.c_str());
  std::string printed = ::testing::internal::GetCapturedStdout();
  if (KernelShowsPartition()) {
    EXPECT_EQ(result, 1);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(std::filesystem::exists(partitionDevice_));
  } else {
    // This kernel makes no partition devices for loop devices: the volume cannot be opened.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed, "Error 2: CreateFile\n");
    std::printf("note: the kernel made no %s; only the re-read request could be shown\n",
                partitionDevice_.c_str());
  }
}

TEST_F(RefreshLoopDevice, PartitionHeldOpenIsRetriedThenLeftAlone) {
  // Let the kernel read the new table; on kernels that make partition devices this creates p1.
  int fd = open(loop_->DevicePath().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ioctl(fd, BLKRRPART, 0);
  close(fd);
  if (!KernelShowsPartition()) {
    GTEST_SKIP() << "the kernel made no " << partitionDevice_
                 << ", so no partition of a loop device can be held open here";
  }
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
