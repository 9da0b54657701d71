// A card saved raw, restored onto another disk and onto an image file, and copied disk to disk
// and image to disk: every copy equals the original sector for sector.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/emulated_machine.h"
#include "volume/volume.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

using qvtest::Bytes;

constexpr uint64_t kCylinderBytes = 16 * 63 * 512;
constexpr uint64_t kCardSize = 24 * kCylinderBytes + 20000;

TEST(SaveRestoreCopy, EveryCopyEqualsTheCard) {
  qvtest::EmulatedMachine machine;
  qvtest::ScratchFolder scratch;
  ASSERT_TRUE(scratch.Ok());
  qvtest::EmulatedDiskSpec same;
  same.size = kCardSize;
  qvtest::EmulatedDiskSpec bigger;
  bigger.size = kCardSize + 3 * kCylinderBytes;
  machine.AddDisk(0, same);
  machine.AddDisk(1, same);
  machine.AddDisk(2, bigger);
  machine.AddDisk(3, bigger);
  const Bytes old = qvtest::Pattern(bigger.size, 21);
  for (unsigned disk : {1u, 2u, 3u}) {
    machine.WriteBytes(disk, 0, old.data(), disk == 1 ? same.size : bigger.size);
  }
  const Bytes content = qvtest::Pattern(100000, 22);
  const std::string hostFile = scratch.File("content.bin");
  qvtest::WriteHostBytes(hostFile, content);

  // The card: two FAT volumes, one file, saved while still open (the save flushes first).
  DiskImageEngine engine;
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  engine.PresetPartitionSize(0, 10 * kCylinderBytes);
  engine.PresetPartitionSize(1, 10 * kCylinderBytes);
  ASSERT_TRUE(engine.CreateDiskImage(0, false, 0, 3, nullptr, false)) << engine.GetError();
  ASSERT_TRUE(engine.CreateVolumeDir(1, u"\\DIR")) << engine.GetError();
  ASSERT_TRUE(engine.CopyFileToVolume(1, qvtest::U16(hostFile).c_str(), u"\\DIR\\FILE.BIN", false))
      << engine.GetError();
  const std::u16string saved = scratch.File16("card.qmi");
  ASSERT_TRUE(engine.SaveDiskImage(saved.c_str(), 0, false)) << engine.GetError();
  const uint64_t usable = engine.UsableSize();
  ASSERT_EQ(usable, 24 * kCylinderBytes);
  ASSERT_TRUE(engine.CopyDiskImage(2, false)) << engine.GetError();
  ASSERT_TRUE(engine.CloseDiskImage());
  const Bytes card = machine.ReadBytes(0, 0, usable);
  EXPECT_TRUE(machine.ReadBytes(2, 0, usable) == card);
  EXPECT_TRUE(machine.ReadBytes(2, usable, bigger.size - usable) ==
              Bytes(old.begin() + usable, old.begin() + bigger.size));

  // Restored onto another disk by an engine that knows nothing of the card's geometry.
  DiskImageEngine other;
  ASSERT_TRUE(other.RestoreDiskImage(1, false, saved.c_str(), nullptr, false)) << other.GetError();
  qvtest::DiskFacts facts;
  ASSERT_TRUE(qvtest::GetFacts(other, facts));
  EXPECT_EQ(facts.heads, 16u);
  EXPECT_EQ(facts.partitions, 2u);
  EXPECT_EQ(qvtest::MountedVolumes(other), 2u);
  const std::string back = scratch.File("back.bin");
  ASSERT_TRUE(other.CopyFileFromVolume(1, qvtest::U16(back).c_str(), u"\\DIR\\FILE.BIN", false))
      << other.GetError();
  EXPECT_TRUE(qvtest::ReadHostBytes(back) == content);
  ASSERT_TRUE(other.CloseDiskImage());
  EXPECT_TRUE(machine.ReadBytes(1, 0, usable) == card);

  // Restored onto an image file, which then serves as a disk and copies onto a disk.
  const std::u16string image = scratch.File16("disk.qmi");
  ASSERT_TRUE(other.RestoreDiskImage(-1, false, saved.c_str(), image.c_str(), false));
  ASSERT_TRUE(other.CloseDiskImage());
  EXPECT_TRUE(qvtest::ReadHostBytes(scratch.File("disk.qmi"), 32) == card);
  ASSERT_TRUE(other.OpenDiskImage(-1, true, false, image.c_str(), false)) << other.GetError();
  EXPECT_EQ(qvtest::MountedVolumes(other), 2u);
  ASSERT_TRUE(other.CopyDiskImage(3, false)) << other.GetError();
  ASSERT_TRUE(other.CloseDiskImage());
  EXPECT_TRUE(machine.ReadBytes(3, 0, usable) == card);
}

}  // namespace
