/*
 * Runs the disk device against an emulated machine whose disks, partitions, letters and faults
 * each test sets up first. Most tests share a fixture with two volumes on disk 1, open the device
 * there and look at its public handles, the letter mask and the last error. The remaining tests
 * build their own machines to vary the disk list, the geometry and the property answers. Contents
 * are checked against the machine directly, so a fault shared by Read and Write cannot hide.
 */
#include "device/direct_disk_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "core/wide_string.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

constexpr uint32_t kLetterD = 1u << ('D' - 'A');
constexpr uint32_t kLetterE = 1u << ('E' - 'A');

bool NoLocks(const DirectDiskDevice& device) {
  for (HANDLE lock : device.VolumeLocks)
    if (lock != INVALID_HANDLE_VALUE) return false;
  return true;
}

// Disk 1 with two FAT volumes, D: and E:, on a machine whose system disk is disk 0.
void AddTwoVolumeDisk(EmulatedMachine& machine) {
  // The system disk takes C:, which leaves D: and E: to the two partitions of disk 1.
  machine.AddDisk(0);
  machine.AddPartition(0, 1, 0x83, 2048, 100000);
  machine.SetSystemDisk(0);
  machine.AddDisk(1);
  machine.AddPartition(1, 1, 0x06, 63, 40000);
  machine.AddPartition(1, 2, 0x0C, 40320, 40000);
}

// Disk 1 holds D: and E:; disk 0 is the system disk with C:.
class TwoVolumeDisk : public ::testing::Test {
 protected:
  void SetUp() override { AddTwoVolumeDisk(machine); }

  EmulatedMachine machine;
  DirectDiskDevice device;
  uint32_t letters = 0;
};

TEST(DirectDiskDevice, DiskNumListHoldsTheDisksWithDriveLetters) {
  EmulatedMachine machine;
  machine.AddDisk(0);
  machine.AddPartition(0, 1, 0x83, 2048, 100000);
  machine.SetSystemDisk(0);  // C:
  machine.AddDisk(1);
  machine.AddPartition(1, 1, 0x06, 63, 40000);  // D:
  machine.AddDisk(2);                           // no partitions, no letter
  machine.AddDisk(3);
  machine.AddPartition(3, 1, 0x16, 63, 40000);  // hidden: no letter
  machine.AddDisk(4);
  machine.AddPartition(4, 1, 0x0C, 63, 40000);  // E:
  machine.AddDisk(40);
  machine.AddPartition(40, 1, 0x0B, 63, 40000);  // F:, beyond the first window

  struct Case {
    uint32_t first, mask;
  };
  // Letters lie on disks 0, 1, 4 and 40. From disk 1 the mask has bits 0 and 3 for disks 1 and 4;
  // from disk 9, disk 40 is bit 31; the window from 5 ends at 36 and holds none.
  for (const Case& c : {Case{0, 0b10011}, Case{1, 0b1001}, Case{4, 1}, Case{5, 0},
                        Case{9, 1u << 31}, Case{40, 1}}) {
    DirectDiskDevice device;
    // The mask starts with stray bits, so the test fails if the result is merged into it instead
    // of replacing it.
    uint32_t mask = 0xDEADBEEF;
    ASSERT_TRUE(device.GetDiskNumList(mask, c.first)) << GetLastError();
    EXPECT_EQ(mask, c.mask) << "from disk " << c.first;
  }
}

TEST_F(TwoVolumeDisk, OpenWithVolumeAccessLocksTheDisksLetters) {
  ASSERT_TRUE(device.Open(1, true, false, letters)) << GetLastError();
  EXPECT_EQ(letters, kLetterD | kLetterE);
  EXPECT_NE(device.VolumeLocks['D' - 'A'], INVALID_HANDLE_VALUE);
  EXPECT_NE(device.VolumeLocks['E' - 'A'], INVALID_HANDLE_VALUE);
  // The member starts as true, so false here shows that Open took over its argument.
  EXPECT_FALSE(device.WriteProtected);
  ASSERT_TRUE(device.Close());
  EXPECT_TRUE(NoLocks(device));
  EXPECT_EQ(device.DeviceHandle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(device.Close());  // closing twice is harmless
}

TEST_F(TwoVolumeDisk, OpenWithoutVolumeAccessLocksNothing) {
  // A busy E: would make locking fail, so success here proves that no lock was tried, while both
  // letters are still reported.
  machine.SetVolume('E', "in_use", "1");
  ASSERT_TRUE(device.Open(1, false, true, letters)) << GetLastError();
  EXPECT_EQ(letters, kLetterD | kLetterE);
  EXPECT_TRUE(NoLocks(device));
  EXPECT_TRUE(device.WriteProtected);
  device.Close();
}

TEST_F(TwoVolumeDisk, BusyVolumeFailsOpenAfterRetriesAndLeavesNoLock) {
  machine.SetVolume('E', "in_use", "1");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(device.Open(1, true, false, letters));
  const auto spent = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  // Ten failed tries with 250 ms pauses take 2500 ms; 2400 leaves some slack for timer precision.
  // The upper limit only catches a retry loop that does not end in time.
  EXPECT_GE(spent, std::chrono::milliseconds(2400));
  EXPECT_LT(spent, std::chrono::milliseconds(10000));
  EXPECT_TRUE(NoLocks(device));
  // Locking comes before the drive is opened, so the failure must leave no disk handle either.
  EXPECT_EQ(device.DeviceHandle, INVALID_HANDLE_VALUE);
  device.Close();

  // D: was locked before E: refused; it is free again.
  HANDLE volume = CreateFileA("\\\\.\\D:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(volume, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  // This lock could not be had if the device still held its own on D:.
  EXPECT_TRUE(
      DeviceIoControl(volume, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr));
  DeviceIoControl(volume, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &returned, nullptr);
  CloseHandle(volume);
}

TEST_F(TwoVolumeDisk, VolumeThatCannotBeOpenedIsLeftOutAndDoesNotFailOpen) {
  machine.SetVolume('D', "open_error", "5");
  ASSERT_TRUE(device.Open(1, true, false, letters)) << GetLastError();
  EXPECT_EQ(letters, kLetterE);  // its disk cannot be asked for without opening it
  // D: drops out at the disk check in LockDiskVolumes, before its lock is reached, so its slot
  // stays empty while E: is locked as usual.
  EXPECT_EQ(device.VolumeLocks['D' - 'A'], INVALID_HANDLE_VALUE);
  EXPECT_NE(device.VolumeLocks['E' - 'A'], INVALID_HANDLE_VALUE);
  device.Close();
}

TEST_F(TwoVolumeDisk, SystemDiskCannotBeLockedButOpensRaw) {
  EXPECT_FALSE(device.Open(0, true, true, letters));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  EXPECT_TRUE(NoLocks(device));
  // The same device can be opened again without a Close, because the refused lock left neither a
  // volume handle nor a disk handle behind.
  ASSERT_TRUE(device.Open(0, false, true, letters)) << GetLastError();
  EXPECT_EQ(letters, 1u << ('C' - 'A'));
  device.Close();
}

TEST_F(TwoVolumeDisk, MissingDiskFailsWithTheSystemsError) {
  // Disk 7 has no letters, so locking succeeds with nothing to do and the error comes from opening
  // the drive, not from the volumes.
  EXPECT_FALSE(device.Open(7, true, true, letters));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_FILE_NOT_FOUND});
  device.Close();
}

TEST_F(TwoVolumeDisk, ReadsAndWritesTheDisk) {
  ASSERT_TRUE(device.Open(1, false, false, letters)) << GetLastError();
  std::vector<uint8_t> sector(512);
  // The pattern begins with 0x5A and runs through each byte value twice, so neither a zeroed nor a
  // shifted sector can pass for it.
  for (size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<uint8_t>(i ^ 0x5A);
  uint32_t count = 512;
  ASSERT_TRUE(device.Write(sector.data(), count, uint64_t{5} << 20)) << GetLastError();
  EXPECT_EQ(count, 512u);
  // This reads the emulated disk without the device, which proves that the bytes landed at 5 MiB
  // and not merely where Read would look for them.
  EXPECT_EQ(machine.ReadBytes(1, uint64_t{5} << 20, 512), sector);

  std::vector<uint8_t> back(512);
  count = 512;
  ASSERT_TRUE(device.Read(back.data(), count, uint64_t{5} << 20));
  EXPECT_EQ(count, 512u);
  EXPECT_EQ(back, sector);

  // Reading over the end is short, not a failure.
  std::vector<uint8_t> tail(1024);
  count = 1024;
  // The disk is 64 MiB long and the read starts 512 bytes before its end, so half of the 1024
  // bytes arrive and count must say so.
  ASSERT_TRUE(device.Read(tail.data(), count, (uint64_t{64} << 20) - 512)) << GetLastError();
  EXPECT_EQ(count, 512u);
  device.Close();
}

TEST_F(TwoVolumeDisk, WriteProtectedWriteFailsBeforeTouchingTheDevice) {
  ASSERT_TRUE(device.Open(1, false, true, letters)) << GetLastError();
  const std::vector<uint8_t> before = machine.ReadBytes(1, 0, 512);
  std::vector<uint8_t> sector(512, 0xEE);
  uint32_t count = 512;
  EXPECT_FALSE(device.Write(sector.data(), count, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_WRITE_PROTECT});
  EXPECT_EQ(machine.ReadBytes(1, 0, 512), before);
  // count is both input and output, so it is set again before each transfer.
  count = 512;
  EXPECT_TRUE(device.Read(sector.data(), count, 0));
  EXPECT_EQ(std::vector<uint8_t>(sector.begin(), sector.end()), before);
  device.Close();

  // Not even the seek is tried: a handle that would fail any seek still answers 19.
  DirectDiskDevice detached;
  detached.AttachFile(INVALID_HANDLE_VALUE, true);
  count = 512;
  EXPECT_FALSE(detached.Write(sector.data(), count, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_WRITE_PROTECT});
}

TEST(DirectDiskDevice, GetInfoReportsSizeMediaBusAndTexts) {
  struct Case {
    const char* name;
    EmulatedDiskSpec spec;
    uint32_t media, bus;
    const char* text;
  };
  EmulatedDiskSpec plain;
  EmulatedDiskSpec noSerial;
  // Without a serial number the fourth line stays, but empty; the text has four lines whenever the
  // property query answers.
  noSerial.serial.reset();
  EmulatedDiskSpec removable;
  // 11 is RemovableMedia and 12 FixedMedia, the two types for which GetInfo asks for the storage
  // property.
  removable.mediaType = 11;
  removable.busType = 7;
  removable.removable = true;
  removable.vendor = "Vendor  ";
  EmulatedDiskSpec unknownMedia;
  // Media type 0 is neither of them, so the property is not queried although the disk would
  // answer.
  unknownMedia.mediaType = 0;
  EmulatedDiskSpec noStorageQuery;
  noStorageQuery.storageQuery = false;
  const Case cases[] = {
      {"plain", plain, 12, 7, "QvEmu\nEmulated Disk\n1.0\nEMU0001\n"},
      {"no serial", noSerial, 12, 7, "QvEmu\nEmulated Disk\n1.0\n\n"},
      {"removable", removable, 11, 7, "Vendor  \nEmulated Disk\n1.0\nEMU0001\n"},
      {"unknown media", unknownMedia, 0, 0, ""},
      {"no storage query", noStorageQuery, 12, 0, ""},
  };
  for (const Case& c : cases) {
    EmulatedMachine machine;
    machine.AddDisk(2, c.spec);
    DirectDiskDevice device;
    uint32_t letters = 0;
    ASSERT_TRUE(device.Open(2, false, true, letters)) << c.name << ": " << GetLastError();
    int64_t size = 0;
    // The odd starting values and the text "old" show that GetInfo sets each output, also where
    // the answer is bus type 0 and an empty text.
    uint32_t media = 99, bus = 99;
    WideString text;
    text.AssignAnsi("old");
    ASSERT_TRUE(device.GetInfo(size, media, bus, text)) << c.name;
    EXPECT_EQ(size, int64_t{64} << 20) << c.name;
    EXPECT_EQ(media, c.media) << c.name;
    EXPECT_EQ(bus, c.bus) << c.name;
    EXPECT_STREQ(text.GetAnsi(), c.text) << c.name;
    device.Close();
  }
}

TEST(DirectDiskDevice, SizeWithoutTheExtendedGeometryIsProbed) {
  const uint64_t cylinder = 16 * 63 * 512;
  struct Case {
    const char* name;
    uint64_t imageBytes;
    uint64_t cylinders;
    int64_t expected;
  };
  // 100 cylinders, 3 tracks and 5 sectors make 51,708,928 bytes, which probing must find exactly.
  // An image of 300 cylinders is credited with just one beyond the geometry, 52,125,696 bytes, and
  // at 1000 cylinders the geometry stands as it is.
  const Case cases[] = {
      {"short last cylinder", 100 * cylinder + 3 * 63 * 512 + 5 * 512, 100,
       100 * cylinder + 3 * 63 * 512 + 5 * 512},
      {"image far beyond the geometry", 300 * cylinder, 100, 101 * cylinder},
      {"1000 cylinders", 1200 * cylinder, 1000, 1000 * cylinder},
  };
  for (const Case& c : cases) {
    EmulatedMachine machine;
    EmulatedDiskSpec spec;
    spec.size = c.imageBytes;
    spec.heads = 16;
    spec.sectorsPerTrack = 63;
    spec.cylinders = c.cylinders;
    // Without the extended geometry, which carries the size itself, the size has to come from the
    // plain geometry and test reads.
    spec.geometryEx = false;
    machine.AddDisk(1, spec);
    DirectDiskDevice device;
    uint32_t letters = 0;
    ASSERT_TRUE(device.Open(1, false, true, letters)) << c.name << ": " << GetLastError();
    int64_t size = 0;
    uint32_t media = 0, bus = 0;
    WideString text;
    ASSERT_TRUE(device.GetInfo(size, media, bus, text)) << c.name;
    EXPECT_EQ(size, c.expected) << c.name;
    EXPECT_EQ(media, 12u) << c.name;
    device.Close();
  }
}

TEST(DirectDiskDevice, GetInfoFailsWhenNoGeometryAnswers) {
  EmulatedMachine machine;
  EmulatedDiskSpec spec;
  spec.geometry = false;
  spec.geometryEx = false;
  machine.AddDisk(1, spec);
  DirectDiskDevice device;
  uint32_t letters = 0;
  ASSERT_TRUE(device.Open(1, false, true, letters)) << GetLastError();
  // GetInfo writes its results only after the size query has succeeded, so these values must
  // survive the failure.
  int64_t size = 77;
  uint32_t media = 77, bus = 77;
  WideString text;
  // Clearing the error first makes sure that the code found afterwards was set by GetInfo.
  SetLastError(0);
  EXPECT_FALSE(device.GetInfo(size, media, bus, text));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_EQ(size, 77);
  EXPECT_EQ(media, 77u);
  device.Close();
}

}  // namespace
