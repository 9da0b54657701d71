// A loop device made by a test: a sparse backing file attached to a free /dev/loopN, detached and
// removed again in the destructor. Partition scanning is on, so BLKRRPART works as on a disk.
// Needs root and a kernel with loop devices.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

class LoopDevice {
 public:
  // Why loop devices cannot be made here, or "" when they can.
  static std::string UnavailableReason();

  // Creates the backing file of `size` bytes starting with `firstBytes` (written before the device
  // exists, so no cached sector of the device can hide them) and attaches it; Ok() tells whether
  // that worked and Error() why not.
  explicit LoopDevice(uint64_t size, const std::vector<uint8_t>& firstBytes = {});
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool Ok() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }
  const std::string& DevicePath() const { return device_; }  // "/dev/loop3"
  const std::string& BackingFile() const { return backing_; }
  int Number() const { return number_; }
  uint64_t Size() const { return size_; }

  // Makes the kernel show the partitions of the device's current table: it asks for a re-read, and
  // when that made no partition node (kernels that read no partition tables of loop devices), adds
  // the nodes with `partx -a` itself. False, with Error() saying why, when no node could be made.
  bool ShowPartitions();
  // Whether the nodes came from partx: a later successful re-read by the kernel removes them again.
  bool PartitionsAddedByPartx() const { return addedByPartx_; }
  std::string PartitionPath(int partition) const { return device_ + "p" + std::to_string(partition); }

  // The N of the "\\.\PhysicalDriveN" that is this device, found through the platform layer by
  // its size and its backing file (the serial number it reports), opening disks only for reading.
  // Retried for a moment: loop devices of other tests come and go and shift the numbers.
  std::optional<unsigned> PhysicalDriveNumber() const;

 private:
  int fd_ = -1;
  int number_ = -1;
  uint64_t size_ = 0;
  std::string device_;
  std::string backing_;
  std::string error_;
  bool addedByPartx_ = false;
};

}  // namespace qvtest

// Skips the current test, saying why, when no loop device can be made.
#define QVTEST_REQUIRE_LOOP_DEVICES()                                                   \
  do {                                                                                  \
    const std::string qvtestWhy = ::qvtest::LoopDevice::UnavailableReason();            \
    if (!qvtestWhy.empty()) GTEST_SKIP() << "loop devices unavailable: " << qvtestWhy; \
  } while (0)
