// What each whole-disk operation leaves behind when it fails: what is open, what was written,
// what vanished.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "qv/winerror.h"
#include "testing/emulated_machine.h"
#include "wholedisk/testing/whole_disk_test_support.h"

namespace {

using qvtest::Bytes;
using qvtest::EmulatedDiskSpec;

// Each test drives one engine into a refusal or an early stop, then checks the error code, whether
// a disk is still open, how many volumes are mounted, and finally the raw bytes of the disks. The
// fixture supplies a blank disk 0 and a disk 1 full of noise with one partition, whose content is
// kept for comparison. A failed open leaves nothing open, while a create that fails after opening
// its target, and a restore, leave the target open. A refused copy leaves the source open.
constexpr uint64_t kCylinderBytes = 32 * 63 * 512;
// Twelve cylinders of 2016 sectors plus 16 sectors, so the disk does not end on a cylinder
// boundary.
constexpr uint64_t kDiskSize = 12 * kCylinderBytes + 8192;

class WholeDiskFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch.Ok());
    EmulatedDiskSpec spec;
    spec.size = kDiskSize;
    machine.AddDisk(0, spec);
    machine.AddDisk(1, spec);
    old = qvtest::Pattern(kDiskSize, 11);
    // Sector 0 is cleared so that noise is not taken for partition entries when the real one is
    // added.
    std::fill(old.begin(), old.begin() + 512, 0);
    machine.WriteBytes(1, 0, old.data(), old.size());
    // Disk 1 carries a partition table of its own.
    machine.AddPartition(1, 1, 0x06, 63, 4 * 2016 - 63);
    // Read again because adding the partition changed sector 0; comparisons with the plain pattern
    // would fail there.
    old = machine.ReadBytes(1, 0, kDiskSize);
  }
  Bytes Disk(unsigned n) { return machine.ReadBytes(n, 0, kDiskSize); }
  // Two FAT presets and nothing behind them.
  void TwoVolumes() {
    engine.PresetPartitionSize(0, 4 * kCylinderBytes);
    engine.PresetPartitionSize(1, 4 * kCylinderBytes);
    engine.PresetPartitionSize(2, 0);
  }

  qvtest::EmulatedMachine machine;
  qvtest::ScratchFolder scratch;
  DiskImageEngine engine;
  Bytes old;
};

TEST_F(WholeDiskFailures, NothingOpen) {
  EXPECT_FALSE(engine.SaveDiskImage(scratch.File16("x.qmi").c_str(), 0, true));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  // The double negative says the file does not exist: a refused save must not even create it.
  EXPECT_FALSE(qvtest::HostFileSize(scratch.File("x.qmi")) != ~0ull);
  EXPECT_FALSE(engine.CopyDiskImage(1, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  EXPECT_FALSE(engine.FlushDiskImage());
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  // Closing with nothing open succeeds, however often it is repeated.
  EXPECT_TRUE(engine.CloseDiskImage());
  EXPECT_TRUE(engine.CloseDiskImage());
}

TEST_F(WholeDiskFailures, OpenFailuresLeaveNothingOpen) {
  const std::string bad = scratch.File("bad.qmi");
  qvtest::WriteHostBytes(bad, Bytes(4096, 0x42));
  struct Case {
    const char* what;
    int32_t diskNum;
    std::u16string image;
    uint32_t error;
  };
  const Case cases[] = {
      {"missing image", -1, scratch.File16("none.qmi"), ERROR_FILE_NOT_FOUND},
      {"bad header", -1, qvtest::U16(bad), ERROR_INVALID_DATA},
      {"missing disk", 7, u"", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Something open before is closed whatever happens.
    ASSERT_TRUE(engine.OpenDiskImage(1, true, true, nullptr, false)) << engine.GetError();
    EXPECT_FALSE(engine.OpenDiskImage(c.diskNum, true, false, c.image.c_str(), false));
    EXPECT_EQ(engine.GetError(), c.error);
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  }
  // The refused image was neither truncated nor extended.
  EXPECT_EQ(qvtest::HostFileSize(bad), 4096u);
}

TEST_F(WholeDiskFailures, LockedVolumeRefusesOpenAndCreate) {
  // Marks volume D as in use, which stands in the way of access to disk 1.
  machine.SetVolume('D', "in_use", "1");
  EXPECT_FALSE(engine.OpenDiskImage(1, true, false, nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_FALSE(engine.CreateDiskImage(1, false, 0, 0, nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  EXPECT_FALSE(engine.IsOpen());
  // Both refusals came before the first write.
  EXPECT_TRUE(Disk(1) == old);
  // Raw access needs no lock.
  EXPECT_TRUE(engine.OpenDiskImage(1, false, true, nullptr, false)) << engine.GetError();
}

TEST_F(WholeDiskFailures, RawOpenSeesNoPartitions) {
  ASSERT_TRUE(engine.OpenDiskImage(1, false, true, nullptr, false));
  qvtest::DiskFacts facts;
  ASSERT_TRUE(qvtest::GetFacts(engine, facts));
  // The disk does have a partition, but with false as the second argument the open does not report
  // it.
  EXPECT_EQ(facts.partitions, 0u);
  EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  // Opening again without a close is allowed, as the earlier disk is closed on the way. With true
  // as the second argument the partition is listed and its volume mounted.
  ASSERT_TRUE(engine.OpenDiskImage(1, true, true, nullptr, false));
  ASSERT_TRUE(qvtest::GetFacts(engine, facts));
  EXPECT_EQ(facts.partitions, 1u);
  EXPECT_EQ(qvtest::MountedVolumes(engine), 1u);  // unreadable, but mounted
}

TEST_F(WholeDiskFailures, CreateRefusalsBeforeTheTarget) {
  const std::string named = scratch.File("small.qmi");
  struct Case {
    const char* what;
    int32_t diskNum;
    int64_t size;
    std::u16string image;
    uint32_t error;
    // Whether the image file exists after the refusal. A negative size is refused before the file
    // is created, a too small one only afterwards.
    bool namedFileRemains;
  };
  // The smallest accepted size is one cylinder plus 258 sectors, 2016 + 258 = 2274 with this
  // geometry. The image case offers 2016 sectors and the disk case 100.
  const Case cases[] = {
      {"negative size on an image", -1, -1, qvtest::U16(named), ERROR_INVALID_PARAMETER, false},
      {"negative size on a disk", 0, -5, u"", ERROR_INVALID_PARAMETER, false},
      {"image below one cylinder and 258 sectors", -1, 2016 * 512, qvtest::U16(named),
       ERROR_INVALID_PARAMETER, true},
      {"disk limit below one cylinder and 258 sectors", 0, 512 * 100, u"", ERROR_INVALID_PARAMETER,
       false},
      {"disk reporting size 0", 5, 0, u"", ERROR_DISK_CORRUPT, false},
  };
  EmulatedDiskSpec empty;
  empty.size = 0;
  machine.AddDisk(5, empty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The too small image leaves its file behind, which would spoil the check in the cases after
    // it.
    std::filesystem::remove(named);
    ASSERT_TRUE(engine.OpenDiskImage(1, true, true, nullptr, false));
    EXPECT_FALSE(engine.CreateDiskImage(c.diskNum, false, c.size, 3, c.image.c_str(), false));
    EXPECT_EQ(engine.GetError(), c.error);
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_EQ(qvtest::HostFileSize(named) != ~0ull, c.namedFileRemains);
  }
  // None of the refusals wrote to disk 0, which started out blank.
  EXPECT_TRUE(Disk(0) == Bytes(kDiskSize, 0));
}

TEST_F(WholeDiskFailures, CreateCancelledWhileClearingKeepsTheDiskOpenWithAnEmptyMbr) {
  // Reports 0 and 1 are accepted and report 2 is refused, which stops the clearing after two
  // chunks.
  qvtest::CancelAt cancel{2};
  cancel.Attach(engine);
  EXPECT_FALSE(engine.CreateDiskImage(1, false, 0, 3, nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_CANCELLED});
  EXPECT_TRUE(engine.IsOpen());
  EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  ASSERT_TRUE(engine.CloseDiskImage());
  const Bytes now = Disk(1);
  Bytes emptyMbr(512, 0);
  // Bytes 510 and 511 hold the boot signature, the only nonzero bytes of an MBR without code or
  // partitions.
  emptyMbr[510] = 0x55;
  emptyMbr[511] = 0xAA;
  EXPECT_TRUE(std::equal(emptyMbr.begin(), emptyMbr.end(), now.begin()));
  // Cleared as far as it got: the chunk before the refused report is the last one written.
  const uint64_t cleared = 512 + 2 * 524288;
  // The MBR is followed by two cleared chunks of 524288 bytes, so zeros reach up to byte 512 +
  // 1048576 = 1049088. From there on the old noise must be intact.
  EXPECT_TRUE(std::all_of(now.begin() + 512, now.begin() + cleared, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(now.begin() + cleared, now.end(), old.begin() + cleared));
}

TEST_F(WholeDiskFailures, CreateOnAWriteProtectedMediumFailsAfterOpening) {
  EmulatedDiskSpec spec;
  spec.size = kDiskSize;
  spec.readOnly = true;
  machine.AddDisk(2, spec);
  EXPECT_FALSE(engine.CreateDiskImage(2, false, 0, 0, nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_WRITE_PROTECT});
  // The medium can be opened, and only writing to it fails, so the disk stays open for the caller
  // to close.
  EXPECT_TRUE(engine.IsOpen());
}

TEST_F(WholeDiskFailures, UnknownPresetFormatLeavesEarlierVolumesFormattedButUnmounted) {
  TwoVolumes();
  VolumePreset unknown = engine.GetVolumePreset(1);
  // 2 is a format the engine does not know. FormatAll works in partition order, so volume 0 is
  // already formatted when partition 1 is refused.
  unknown.Format = 2;
  engine.PresetVolume(1, unknown);
  EXPECT_FALSE(engine.CreateDiskImage(0, false, 0, 3, nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_BAD_FORMAT});
  EXPECT_TRUE(engine.IsOpen());
  // FormatAll had put volume 0 into its slot; the failed create takes it out again.
  EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  uint32_t type = 0;
  uint64_t partitionSize = 0, volumeSize = 0;
  ASSERT_TRUE(engine.GetPartitionInfo(0, type, partitionSize, volumeSize));
  EXPECT_NE(type, 0u);  // formatted: its type byte is set
  ASSERT_TRUE(engine.GetPartitionInfo(1, type, partitionSize, volumeSize));
  EXPECT_EQ(type, 0u);
  // The partition list is gone after the close, so the start is read before it.
  const uint64_t start = engine.GetPartition(0)->AbsoluteStart;
  ASSERT_TRUE(engine.CloseDiskImage());
  const Bytes boot = machine.ReadBytes(0, start, 512);
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
  // The name field written for boot type 3 shows that the boot sector of volume 0 reached the
  // disk.
  EXPECT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), "WINCE4.1");
}

TEST_F(WholeDiskFailures, UndefinedPresetGetsNoVolume) {
  TwoVolumes();
  engine.PresetVolumeUndefinedConf(1);
  ASSERT_TRUE(engine.CreateDiskImage(0, false, 0, 0, nullptr, false)) << engine.GetError();
  // Starts at 1 so that the 0 checked below must come from the call.
  uint32_t type = 1;
  uint64_t partitionSize = 0, volumeSize = 0;
  ASSERT_TRUE(engine.GetPartitionInfo(1, type, partitionSize, volumeSize));
  EXPECT_EQ(type, 0u);
  EXPECT_NE(engine.GetVolume(0), nullptr);
  // An empty slot gives null and sets the error that is checked next.
  EXPECT_EQ(engine.GetVolume(1), nullptr);
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_NOT_FOUND});
}

TEST_F(WholeDiskFailures, RestoreFailuresKeepTheTargetOpen) {
  ASSERT_TRUE(engine.OpenDiskImage(1, true, true, nullptr, false));
  EXPECT_FALSE(engine.RestoreDiskImage(0, false, scratch.File16("none.qmi").c_str(), nullptr, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_FILE_NOT_FOUND});
  EXPECT_TRUE(engine.IsOpen());
  qvtest::DiskFacts facts;
  ASSERT_TRUE(qvtest::GetFacts(engine, facts));
  // The target replaced disk 1 before the missing image was noticed, so disk 0 is the one left
  // open.
  EXPECT_EQ(facts.diskNum, 0);

  const std::string bad = scratch.File("bad.qmi");
  // 100 zero bytes are no valid image header, so the restore stops before it writes to the target.
  qvtest::WriteHostBytes(bad, Bytes(100, 0));
  EXPECT_FALSE(engine.RestoreDiskImage(-1, false, qvtest::U16(bad).c_str(),
                                       scratch.File16("target.qmi").c_str(), false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_INVALID_DATA});
  EXPECT_TRUE(engine.IsOpen());
  ASSERT_TRUE(engine.CloseDiskImage());
  EXPECT_EQ(qvtest::HostFileSize(scratch.File("target.qmi")), 0u);  // created, nothing written
  EXPECT_TRUE(Disk(0) == Bytes(kDiskSize, 0));
}

TEST_F(WholeDiskFailures, CopyRefusals) {
  EmulatedDiskSpec smaller;
  // Half the cylinders of the source, so its content cannot fit.
  smaller.size = 6 * kCylinderBytes;
  machine.AddDisk(2, smaller);
  const Bytes smallBefore = machine.ReadBytes(2, 0, smaller.size);
  ASSERT_TRUE(engine.OpenDiskImage(0, true, false, nullptr, false));
  struct Case {
    const char* what;
    int32_t target;
    uint32_t error;
  };
  for (const Case& c : {Case{"itself", 0, ERROR_INVALID_PARAMETER},
                        Case{"negative", -1, ERROR_INVALID_PARAMETER},
                        Case{"smaller disk", 2, ERROR_DISK_FULL},
                        Case{"missing disk", 9, ERROR_FILE_NOT_FOUND}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(engine.CopyDiskImage(c.target, false));
    EXPECT_EQ(engine.GetError(), c.error);
    EXPECT_TRUE(engine.IsOpen());
  }
  // Set only after the loop. Disk 1 is as large as the source, so the volume in use is the one
  // reason left to refuse it.
  machine.SetVolume('D', "in_use", "1");
  EXPECT_FALSE(engine.CopyDiskImage(1, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
  EXPECT_TRUE(Disk(1) == old);
  EXPECT_TRUE(machine.ReadBytes(2, 0, smaller.size) == smallBefore);
}

TEST_F(WholeDiskFailures, CloseKeepsGeometryPresetsAndUsableSize) {
  ASSERT_TRUE(engine.SetDiskGeometry(16, 63, 512));
  // kCylinderBytes counts 32 heads, so with 16 heads this preset spans 8 cylinders.
  engine.PresetPartitionSize(0, 4 * kCylinderBytes);
  ASSERT_TRUE(engine.CreateDiskImage(0, false, 0, 3, nullptr, false));
  const uint64_t usable = engine.UsableSize();
  ASSERT_TRUE(engine.CloseDiskImage());
  qvtest::DiskFacts facts;
  // Disk facts need an open disk, while the getters below still answer after the close: partitions
  // and volumes are dropped, but geometry, usable size and presets stay for the next operation.
  EXPECT_FALSE(qvtest::GetFacts(engine, facts));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  EXPECT_EQ(engine.Partitions().Count(), 0u);
  EXPECT_EQ(qvtest::MountedVolumes(engine), 0u);
  EXPECT_EQ(engine.Heads(), 16u);
  EXPECT_EQ(engine.UsableSize(), usable);
  EXPECT_EQ(engine.PartitionSizePreset(0), int64_t{4 * kCylinderBytes});
}

}  // namespace
