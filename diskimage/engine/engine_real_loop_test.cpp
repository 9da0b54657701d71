// The one test that reaches a real block device: a loop device it creates itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/disk_image_engine.h"
#include "testing/loop_device.h"

namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Orders the block devices the way "\\.\PhysicalDriveN" numbers them: whole disks by kind, then
// loop devices with a backing file.
int KindRank(const std::string& name) {
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("sd")) return 0;
  if (starts("vd")) return 1;
  if (starts("hd")) return 2;
  if (starts("nvme") && name.find('n', 4) != std::string::npos) return 3;
  if (starts("mmcblk") && name.find("boot") == std::string::npos &&
      name.find("rpmb") == std::string::npos)
    return 4;
  if (starts("loop")) return 5;
  return -1;
}

// The disk number whose sysfs entry has this size and backing file; nothing is opened.
std::optional<uint32_t> PhysicalDriveOf(const std::string& backing, uint64_t size) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("/sys/block")) {
    const std::string name = entry.path().filename().string();
    const int rank = KindRank(name);
    if (rank < 0 || (rank == 5 && !fs::exists(entry.path() / "loop" / "backing_file"))) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    if (KindRank(a) != KindRank(b)) return KindRank(a) < KindRank(b);
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  const std::string wanted = fs::canonical(backing).string();
  for (size_t i = 0; i < names.size(); ++i) {
    const fs::path base = fs::path("/sys/block") / names[i];
    if (FirstLine(base / "loop" / "backing_file") != wanted) continue;
    if (std::stoull(FirstLine(base / "size")) * 512 != size) continue;
    return static_cast<uint32_t>(i);
  }
  return std::nullopt;
}

// Runs on the real machine for the scope of a test, whatever the environment names.
class RealMachine {
 public:
  RealMachine() {
    if (const char* old = std::getenv("QVPLAT_MACHINE")) previous_ = old;
    unsetenv("QVPLAT_MACHINE");
  }
  ~RealMachine() {
    if (previous_) setenv("QVPLAT_MACHINE", previous_->c_str(), 1);
  }

 private:
  std::optional<std::string> previous_;
};

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed);
  return bytes;
}

TEST(EngineRealDisk, WritesAndReadsALoopDeviceAsAPhysicalDrive) {
  QVTEST_REQUIRE_LOOP_DEVICES();
  RealMachine real;
  const uint64_t size = uint64_t{48} << 20;
  qvtest::LoopDevice loop(size);
  ASSERT_TRUE(loop.Ok()) << loop.Error();
  const std::optional<uint32_t> disk = PhysicalDriveOf(loop.BackingFile(), size);
  ASSERT_TRUE(disk.has_value()) << "no disk entry for " << loop.DevicePath();
  const int32_t diskNum = static_cast<int32_t>(*disk);

  // A mark written through our own loop device proves that the disk number is that device
  // before anything is written through the engine.
  const std::vector<uint8_t> mark = Pattern(512, 99);
  {
    const int fd = open(loop.DevicePath().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, mark.data(), mark.size(), 0), 512);
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
  }
  {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.OpenDevice(diskNum, false, 0, false, true)) << engine.GetError();
    ASSERT_EQ(engine.DeviceSize(), static_cast<int64_t>(size));
    EXPECT_EQ(engine.BusType(), 15u);  // file-backed virtual
    std::vector<uint8_t> first(512);
    uint32_t length = 512;
    ASSERT_TRUE(engine.ReadRaw(first.data(), length, 0)) << engine.GetError();
    ASSERT_EQ(first, mark) << "PhysicalDrive" << diskNum << " is not " << loop.DevicePath();
  }

  const std::vector<uint8_t> data = Pattern(64 * 1024, 7);
  {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.OpenDevice(diskNum, false, 0, false, false)) << engine.GetError();
    // Disk numbers shift when other loop devices come and go: check the mark again through this
    // very open before writing, so nothing else is ever written.
    std::vector<uint8_t> first(512);
    uint32_t markLength = 512;
    ASSERT_TRUE(engine.ReadRaw(first.data(), markLength, 0)) << engine.GetError();
    ASSERT_EQ(first, mark) << "PhysicalDrive" << diskNum << " is no longer " << loop.DevicePath();
    uint32_t length = static_cast<uint32_t>(data.size());
    ASSERT_TRUE(engine.WriteRaw(data.data(), length, 1 << 20)) << engine.GetError();
    EXPECT_EQ(length, data.size());
    ASSERT_TRUE(engine.CloseDevice());
  }
  {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.OpenDevice(diskNum, false, 0, false, true)) << engine.GetError();
    std::vector<uint8_t> back(data.size());
    uint32_t length = static_cast<uint32_t>(back.size());
    ASSERT_TRUE(engine.ReadRaw(back.data(), length, 1 << 20)) << engine.GetError();
    EXPECT_EQ(back, data);
  }
  // The bytes reached the backing file once the loop device's cache is written out.
  const int device = open(loop.DevicePath().c_str(), O_RDONLY);
  ASSERT_GE(device, 0);
  EXPECT_EQ(fsync(device), 0);
  close(device);
  std::vector<uint8_t> onFile(data.size());
  const int fd = open(loop.BackingFile().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pread(fd, onFile.data(), onFile.size(), 1 << 20), static_cast<ssize_t>(onFile.size()));
  close(fd);
  EXPECT_EQ(onFile, data);
}

}  // namespace
