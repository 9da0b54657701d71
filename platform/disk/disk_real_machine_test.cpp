// The real machine's disk table, on a loop device this test makes itself. Other disks are only ever
// opened for reading: a disk is written only after its size and a random mark in its first sector,
// read through the very handle that writes, show again that it is the test's own loop device.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "qv/win.h"
#include "testing/loop_device.h"

namespace {

// Sizes no real disk has, so the search rarely even reads a sector of another disk.
constexpr uint64_t kLoopSize = (37ull << 20) + 7 * 4096;

class RealMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("QVPLAT_MACHINE")) saved_ = old;
    unsetenv("QVPLAT_MACHINE");
  }
  void TearDown() override {
    if (saved_) setenv("QVPLAT_MACHINE", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

std::vector<char> RandomMark() {
  std::random_device seed;
  std::mt19937 random(seed());
  std::vector<char> mark(512);
  for (auto& c : mark) c = static_cast<char>(random());
  std::memset(mark.data() + 0x1BE, 0, 64);  // no partitions unless a test adds them
  mark[510] = 0x55;
  mark[511] = static_cast<char>(0xAA);
  return mark;
}

std::vector<uint8_t> Bytes(const std::vector<char>& chars) {
  return std::vector<uint8_t>(chars.begin(), chars.end());
}

std::vector<char> ReadBacking(const qvtest::LoopDevice& loop, uint64_t offset, size_t size) {
  std::vector<char> bytes(size);
  const int fd = open(loop.BackingFile().c_str(), O_RDONLY);
  if (fd < 0) return {};
  const ssize_t got = pread(fd, bytes.data(), size, static_cast<off_t>(offset));
  close(fd);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

HANDLE OpenDisk(unsigned number, DWORD access) {
  const std::string name = "\\\\.\\PhysicalDrive" + std::to_string(number);
  return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

bool HandleShowsMark(HANDLE disk, const std::vector<char>& mark) {
  DISK_GEOMETRY_EX ex{};
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &ex, sizeof ex,
                       &returned, nullptr) ||
      ex.DiskSize.QuadPart != static_cast<LONGLONG>(kLoopSize))
    return false;
  LARGE_INTEGER zero{};
  std::vector<char> first(512);
  DWORD got = 0;
  return SetFilePointerEx(disk, zero, nullptr, FILE_BEGIN) &&
         ReadFile(disk, first.data(), 512, &got, nullptr) && got == 512 && first == mark;
}

TEST_F(RealMachine, LoopDeviceIsAPhysicalDriveThatReadsAndWrites) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  const std::vector<char> mark = RandomMark();
  qvtest::LoopDevice loop(kLoopSize, Bytes(mark));
  if (!loop.Ok()) GTEST_SKIP() << "cannot make a loop device: " << loop.Error();

  // Found by its size and backing file; its first sector holds the mark.
  const std::optional<unsigned> number = loop.PhysicalDriveNumber();
  ASSERT_TRUE(number) << "no PhysicalDrive shows " << loop.DevicePath();
  HANDLE reader = OpenDisk(*number, GENERIC_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(HandleShowsMark(reader, mark));
  CloseHandle(reader);

  HANDLE disk = OpenDisk(*number, GENERIC_READ | GENERIC_WRITE);
  ASSERT_NE(disk, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_TRUE(HandleShowsMark(disk, mark));  // this handle is the loop device

  DISK_GEOMETRY g{};
  DWORD returned = 0;
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g,
                              &returned, nullptr));
  EXPECT_EQ(g.BytesPerSector, 512u);
  EXPECT_EQ(g.MediaType, FixedMedia);
  const uint64_t cylinderBytes = uint64_t{g.TracksPerCylinder} * g.SectorsPerTrack * 512;
  ASSERT_GT(cylinderBytes, 0u);
  EXPECT_LE(static_cast<uint64_t>(g.Cylinders.QuadPart) * cylinderBytes, kLoopSize);
  EXPECT_LT(kLoopSize - static_cast<uint64_t>(g.Cylinders.QuadPart) * cylinderBytes,
            cylinderBytes);

  STORAGE_PROPERTY_QUERY query{};
  BYTE descriptor[2048] = {};
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                              descriptor, sizeof descriptor, &returned, nullptr));
  STORAGE_DEVICE_DESCRIPTOR header;
  std::memcpy(&header, descriptor, sizeof header);
  EXPECT_EQ(header.BusType, BusTypeFileBackedVirtual);
  STORAGE_DEVICE_NUMBER deviceNumber{};
  ASSERT_TRUE(DeviceIoControl(disk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &deviceNumber,
                              sizeof deviceNumber, &returned, nullptr));
  EXPECT_EQ(deviceNumber.DeviceNumber, *number);

  const std::string text = "written through PhysicalDrive" + std::to_string(*number);
  std::vector<char> sector(4096, 0);
  std::memcpy(sector.data(), text.data(), text.size());
  LARGE_INTEGER at;
  at.QuadPart = 1 << 20;
  ASSERT_TRUE(SetFilePointerEx(disk, at, nullptr, FILE_BEGIN));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(disk, sector.data(), 4096, &done, nullptr)) << GetLastError();
  EXPECT_EQ(done, 4096u);
  ASSERT_TRUE(FlushFileBuffers(disk));
  // The kernel re-reads the partition table on request.
  EXPECT_TRUE(DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0,
                              &returned, nullptr))
      << GetLastError();
  CloseHandle(disk);
  EXPECT_EQ(ReadBacking(loop, 1 << 20, 4096), sector);
}

TEST_F(RealMachine, PartitionGetsALetterAndOpensThroughItsDeviceOnly) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  std::vector<char> mark = RandomMark();
  // One FAT16 partition at sector 2048 in the marked first sector.
  mark[0x1BE + 4] = 0x06;
  const uint32_t start = 2048, count = 4096;
  std::memcpy(mark.data() + 0x1BE + 8, &start, 4);
  std::memcpy(mark.data() + 0x1BE + 12, &count, 4);
  // The partition's first sector carries a mark of its own.
  std::vector<uint8_t> first = Bytes(mark);
  first.resize((start + 1) * 512);
  const std::vector<char> partitionMark = RandomMark();
  std::memcpy(first.data() + start * 512, partitionMark.data(), 512);
  qvtest::LoopDevice loop(kLoopSize, first);
  if (!loop.Ok()) GTEST_SKIP() << "cannot make a loop device: " << loop.Error();
  const std::optional<unsigned> number = loop.PhysicalDriveNumber();
  ASSERT_TRUE(number);

  const std::string wanted = "\\Device\\Harddisk" + std::to_string(*number) + "\\Partition1";
  const DWORD drives = GetLogicalDrives();
  std::optional<char> letter;
  for (char l = 'D'; l <= 'Z'; ++l) {
    char target[260] = {};
    const std::string name = std::string(1, l) + ":";
    if ((drives & (1u << (l - 'A'))) && QueryDosDeviceA(name.c_str(), target, sizeof target) &&
        wanted == target)
      letter = l;
  }
  ASSERT_TRUE(letter) << "no letter for " << wanted;
  EXPECT_EQ(GetDriveTypeA((std::string(1, *letter) + ":\\").c_str()),
            static_cast<UINT>(DRIVE_FIXED));

  const std::string partitionSys = "/sys/block/loop" + std::to_string(loop.Number()) + "/loop" +
                                   std::to_string(loop.Number()) + "p1";
  struct stat st {};
  const bool kernelMadeDevice = stat(partitionSys.c_str(), &st) == 0;
  const std::string volume = std::string("\\\\.\\") + *letter + ":";
  HANDLE h = CreateFileA(volume.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (kernelMadeDevice) {
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
  } else {
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

  // With the partition device (the kernel's, or one partx added) the volume reads its partition,
  // locks and dismounts; the dismount's re-read is the kernel's own.
  if (!loop.ShowPartitions()) GTEST_SKIP() << loop.Error();
  h = CreateFileA(volume.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  std::vector<char> sector(512);
  DWORD done = 0;
  EXPECT_TRUE(ReadFile(h, sector.data(), 512, &done, nullptr));
  EXPECT_EQ(sector, partitionMark);
  DWORD returned = 0;
  EXPECT_TRUE(DeviceIoControl(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) << GetLastError();
  EXPECT_TRUE(DeviceIoControl(h, FSCTL_DISMOUNT_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr))
      << GetLastError();
  EXPECT_TRUE(DeviceIoControl(h, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr)) << GetLastError();
  CloseHandle(h);
  EXPECT_EQ(std::filesystem::exists(loop.PartitionPath(1)), !loop.PartitionsAddedByPartx());
}

TEST_F(RealMachine, SystemVolumeIsCAndCannotBeLocked) {
  EXPECT_NE(GetLogicalDrives() & (1u << 2), 0u);
  EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_FIXED));
  HANDLE c = CreateFileA("\\\\.\\C:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (c == INVALID_HANDLE_VALUE) {
    // Some machines (containers, sandboxed virtual machines) refuse even root to open the device
    // that holds the root file system. The open's error is taken before the next call resets it.
    const DWORD error = GetLastError();
    char target[260] = {};
    QueryDosDeviceA("C:", target, sizeof target);
    GTEST_SKIP() << "this machine does not let the device of C: (" << target << ") be opened, error "
                 << error;
  }
  DWORD returned = 0;
  EXPECT_FALSE(DeviceIoControl(c, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  char sector[512];
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(c, sector, sizeof sector, &done, nullptr));
  CloseHandle(c);
}

}  // namespace
