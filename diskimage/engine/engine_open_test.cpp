/*
 * Drives the engine's open, close, listing and raw transfer calls against emulated disks. Each
 * test first builds an EmulatedMachine with its disks and partitions, then opens one by number
 * through the engine's own device code. The checks cover what the engine takes over from the disk,
 * what it keeps after a close, and that a failed open leaves it closed but ready for another
 * attempt.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/disk_image_engine.h"
#include "qv/winerror.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedDiskSpec;
using qvtest::EmulatedMachine;

// Starts with zeros in place of real facts, so values that GetDiskInfo fails to fill in stand out.
struct DiskInfo {
  int32_t diskNum = 0;
  uint32_t media = 0, letters = 0, heads = 0, sectors = 0, bytes = 0, partitions = 0;
  int64_t deviceSize = 0;
  uint64_t usable = 0;
};

// Passes the fields in the order GetDiskInfo expects, which differs from their order in the
// struct. When the engine is closed they keep their old contents.
bool Info(DiskImageEngine& engine, DiskInfo& info) {
  return engine.GetDiskInfo(info.diskNum, info.media, info.letters, info.deviceSize, info.usable,
                            info.heads, info.sectors, info.bytes, info.partitions);
}

TEST(EngineOpen, OpensAnEmulatedDiskWithItsFacts) {
  EmulatedMachine machine;
  EmulatedDiskSpec spec;
  spec.mediaType = 11;
  spec.removable = true;
  machine.AddDisk(2, spec);
  machine.AddPartition(2, 1, 0x06, 63, 40000);
  DiskImageEngine engine;
  // Must come before the open: the usable size is computed from this geometry, and a later change
  // is refused.
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  // The arguments are disk number, service use, size limit (0 for none), volume access and write
  // protection.
  ASSERT_TRUE(engine.OpenDevice(2, false, 0, true, true)) << engine.GetError();
  DiskInfo info;
  ASSERT_TRUE(Info(engine, info));
  EXPECT_EQ(info.diskNum, 2);
  EXPECT_EQ(info.media, 11u);
  EXPECT_EQ(info.letters, 1u << ('D' - 'A'));
  EXPECT_EQ(info.deviceSize, int64_t{64} << 20);
  // 64 MiB is 131,072 sectors; divided by 1008 per cylinder that leaves 130 whole ones, so the
  // usable size is slightly below the device size.
  EXPECT_EQ(info.usable, uint64_t{130} * 16 * 63 * 512);  // whole 16 x 63 cylinders
  EXPECT_EQ(info.heads, 16u);  // the engine's geometry, not the device's 255
  EXPECT_EQ(info.sectors, 63u);
  EXPECT_EQ(info.bytes, 512u);
  EXPECT_EQ(engine.BaseOffset(), 0u);
  uint32_t bus = 0;
  WideString text;
  ASSERT_TRUE(engine.GetDiskDeviceInfo(bus, text));
  EXPECT_EQ(bus, 7u);
  EXPECT_STREQ(text.GetAnsi(), "QvEmu\nEmulated Disk\n1.0\nEMU0001\n");

  // Geometry and the device stay as they are while open.
  EXPECT_FALSE(engine.SetDiskGeometry(255, 63, 512));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_ACCESS_DENIED});
  uint32_t mask = 0;
  EXPECT_FALSE(engine.GetDiskNumList(0, mask, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_ACCESS_DENIED});

  ASSERT_TRUE(engine.CloseDevice());
  // Closing clears the device facts, so the query is refused even though some values can still be
  // read through the single accessors below.
  EXPECT_FALSE(Info(engine, info));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  EXPECT_EQ(engine.DiskNum(), 2);  // survives the close
  EXPECT_EQ(engine.UsableSize(), uint64_t{130} * 16 * 63 * 512);
}

TEST(EngineOpen, PartitionsAreReadOnlyWithVolumeAccess) {
  EmulatedMachine machine;
  machine.AddDisk(1);
  machine.AddPartition(1, 1, 0x06, 63, 40000);
  // Sector 40,320 is the start of cylinder 20 at 2016 sectors each and lies behind the first
  // partition, which ends before 40,063.
  machine.AddPartition(1, 2, 0x0B, 40320, 40000);
  for (bool volumeAccess : {true, false}) {
    DiskImageEngine engine;
    ASSERT_TRUE(engine.OpenDevice(1, false, 0, volumeAccess, true)) << engine.GetError();
    DiskInfo info;
    ASSERT_TRUE(Info(engine, info));
    // The partition table is read during the open only if volume access was asked for; a raw open
    // reports none, even on a partitioned disk.
    EXPECT_EQ(info.partitions, volumeAccess ? 2u : 0u);
    ASSERT_TRUE(engine.CloseDevice());
    EXPECT_EQ(engine.Partitions().Count(), 0u);
  }
}

TEST(EngineOpen, SizeLimitShrinksTheUsableSize) {
  EmulatedMachine machine;
  machine.AddDisk(0);
  DiskImageEngine engine;
  ASSERT_TRUE(engine.OpenDevice(0, false, 10 << 20, false, true)) << engine.GetError();
  // With the default geometry a cylinder is 1,032,192 bytes, so 10 MiB holds ten of them. The
  // device size isn't affected by the limit.
  EXPECT_EQ(engine.UsableSize(), uint64_t{10} * 32 * 63 * 512);
  EXPECT_EQ(engine.DeviceSize(), int64_t{64} << 20);
}

TEST(EngineOpen, FailuresLeaveTheEngineClosed) {
  struct Case {
    const char* name;
    uint64_t diskSize;
    uint32_t openDisk;
    uint64_t limit;
    uint32_t error;
  };
  // The rows fail at different steps: the size test after opening, the open itself, and twice the
  // rounding to cylinders. 1 MiB is 2048 sectors, one cylinder of 2016, where 2274 are needed; the
  // 4096-byte limit leaves 8 sectors and no cylinder.
  const Case cases[] = {
      {"size 0", 0, 1, 0, ERROR_DISK_CORRUPT},
      {"no such disk", 64 << 20, 5, 0, ERROR_FILE_NOT_FOUND},
      {"smaller than a cylinder and 258 sectors", 1 << 20, 1, 0, ERROR_INVALID_PARAMETER},
      {"limit too small", 64 << 20, 1, 4096, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    EmulatedMachine machine;
    EmulatedDiskSpec spec;
    spec.size = c.diskSize;
    machine.AddDisk(1, spec);
    DiskImageEngine engine;
    EXPECT_FALSE(engine.OpenDevice(c.openDisk, false, c.limit, true, true)) << c.name;
    EXPECT_EQ(engine.GetError(), c.error) << c.name;
    // The size failures happen after the device was opened successfully, so these checks show that
    // the engine closed it again and cleared what it had stored.
    EXPECT_FALSE(engine.IsOpen()) << c.name;
    EXPECT_EQ(engine.DeviceSize(), 0) << c.name;
    EXPECT_EQ(engine.DriveMask(), 0u) << c.name;
  }
}

TEST(EngineOpen, BusyVolumeFailsWithSharingViolation) {
  EmulatedMachine machine;
  machine.AddDisk(1);
  machine.AddPartition(1, 1, 0x06, 63, 40000);
  machine.SetVolume('D', "in_use", "1");
  DiskImageEngine engine;
  EXPECT_FALSE(engine.OpenDevice(1, false, 0, true, true));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(engine.IsOpen());
  // The same engine can be used again after the failure. Without volume access the busy volume is
  // no obstacle, yet its drive letter still appears in the mask.
  ASSERT_TRUE(engine.OpenDevice(1, false, 0, false, true)) << engine.GetError();
  EXPECT_EQ(engine.DriveMask(), 1u << ('D' - 'A'));
}

TEST(EngineOpen, RawReadAndWriteReachTheDisk) {
  EmulatedMachine machine;
  machine.AddDisk(1);
  DiskImageEngine engine;
  ASSERT_TRUE(engine.OpenDevice(1, false, 0, false, false)) << engine.GetError();
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  // The length is updated by each transfer and handed on to the next, so it has to be 4096 again
  // for the read to cover the whole buffer.
  uint32_t length = 4096;
  ASSERT_TRUE(engine.WriteRaw(data.data(), length, 1 << 20)) << engine.GetError();
  EXPECT_EQ(length, 4096u);
  // Reads the bytes through the emulator, so an offset mistake shared by WriteRaw and ReadRaw
  // would not go unnoticed.
  EXPECT_EQ(machine.ReadBytes(1, 1 << 20, 4096), data);
  std::vector<uint8_t> back(4096);
  ASSERT_TRUE(engine.ReadRaw(back.data(), length, 1 << 20));
  EXPECT_EQ(back, data);
  ASSERT_TRUE(engine.CloseDevice());

  // Write protection is chosen per open: the same engine and disk accepted the write before and
  // now refuse it.
  ASSERT_TRUE(engine.OpenDevice(1, false, 0, false, true));
  EXPECT_FALSE(engine.WriteRaw(data.data(), length, 0));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_WRITE_PROTECT});
}

TEST(EngineOpen, GetDiskNumListThroughTheEngine) {
  EmulatedMachine machine;
  machine.AddDisk(0);
  machine.AddDisk(3);
  machine.AddPartition(3, 1, 0x0E, 63, 40000);
  DiskImageEngine engine;
  uint32_t mask = 0;
  ASSERT_TRUE(engine.GetDiskNumList(0, mask, false)) << engine.GetError();
  // Disk 0 is not in the list, although it exists.
  EXPECT_EQ(mask, 1u << 3);
  ASSERT_TRUE(engine.GetDiskNumList(2, mask, false));
  // The offset is subtracted from the disk number, so disk 3 moves to bit 1. The mask is replaced
  // rather than added to, as bit 3 from the first call is gone.
  EXPECT_EQ(mask, 1u << 1);
  // Listing works through a temporary device and does not leave the engine open.
  EXPECT_FALSE(engine.IsOpen());
}

}  // namespace
