/*
 * Checks CopyTo between two engines that sit on in-memory devices, so bytes, device calls and
 * progress reports can be counted exactly. Attach gives an engine geometry, device and usable size
 * and returns a pointer to the device, through which a test sets faults before the copy and
 * inspects the outcome after it. Progress records what the source reports and can cancel at a
 * chosen call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/disk_image_engine.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

using qvtest::FakeDiskDevice;

// 16 heads x 63 sectors: one cylinder is 516,096 bytes, so 5 cylinders need 5 device calls.
constexpr uint64_t kCylinder = 16 * 63 * 512;

// Geometry comes before SetUsableSize, which rounds down to whole cylinders of it. The engine owns
// the device, so the returned pointer is valid only while the engine keeps it. EXPECT is used
// because ASSERT needs a void function.
FakeDiskDevice* Attach(DiskImageEngine& engine, uint64_t deviceBytes, uint64_t usableBytes,
                       uint64_t baseOffset = 0) {
  auto owned = std::make_unique<FakeDiskDevice>(deviceBytes);
  FakeDiskDevice* device = owned.get();
  EXPECT_TRUE(engine.SetGeometry(16, 63, 512));
  engine.AttachDevice(std::move(owned), -1, baseOffset, static_cast<int64_t>(deviceBytes));
  EXPECT_TRUE(engine.SetUsableSize(static_cast<int64_t>(usableBytes)));
  return device;
}

// Neighbouring 4096-byte blocks differ by one and neighbouring 512 KiB chunks by 128, so a chunk
// copied to its neighbour's place shows up in the comparison.
void FillPattern(std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
}

struct Progress {
  int calls = 0;
  int cancelAt = -1;  // the call number that answers false
  uint64_t last = 0, total = 0;
  static bool Callback(void* context, uint64_t position, uint64_t total) {
    auto* self = static_cast<Progress*>(context);
    self->last = position;
    self->total = total;
    // Calls count from 1, so the default of -1 matches none and the copy runs through.
    return ++self->calls != self->cancelAt;
  }
};

TEST(EngineCopy, CopiesTheUsableSizeSectorForSectorAcrossBaseOffsets) {
  DiskImageEngine source, target;
  // The extra 1000 bytes are less than a cylinder and get rounded away; the base offset of 32
  // applies to the source alone.
  FakeDiskDevice* from = Attach(source, 32 + 5 * kCylinder + 1000, 5 * kCylinder + 1000, 32);
  FakeDiskDevice* to = Attach(target, 6 * kCylinder, 6 * kCylinder);
  FillPattern(from->bytes);
  Progress progress;
  source.SetProgressCallback(&Progress::Callback, &progress);

  ASSERT_TRUE(source.CopyTo(target)) << source.GetError();
  ASSERT_EQ(source.UsableSize(), 5 * kCylinder);
  EXPECT_TRUE(std::equal(from->bytes.begin() + 32, from->bytes.begin() + 32 + 5 * kCylinder,
                         to->bytes.begin()));
  // The source's byte at this position is 86 in the pattern, so one byte copied too many would be
  // seen.
  EXPECT_EQ(to->bytes[5 * kCylinder], 0);  // nothing beyond the usable size
  EXPECT_EQ(from->reads, 5);               // 2,580,480 bytes in 512 KiB chunks
  EXPECT_EQ(progress.calls, 1 + 5);
  EXPECT_EQ(progress.last, 5 * kCylinder);
  EXPECT_EQ(progress.total, 5 * kCylinder);
}

// Attach would fix the sector size at 512, so the source is set up by hand. The 24th read is the
// short one: 23 full chunks leave 327,680 bytes, which is 80 sectors of 4096.
TEST(EngineCopy, ChunksAreWholeSectorsOfTheSource) {
  DiskImageEngine source, target;
  ASSERT_TRUE(source.SetGeometry(16, 63, 4096));
  auto owned = std::make_unique<FakeDiskDevice>(3 * 16 * 63 * 4096);
  FakeDiskDevice* from = owned.get();
  source.AttachDevice(std::move(owned), -1, 0, 3 * 16 * 63 * 4096);
  ASSERT_TRUE(source.SetUsableSize(3 * 16 * 63 * 4096));
  Attach(target, 8 * kCylinder * 4, 8 * kCylinder * 4);
  ASSERT_TRUE(source.CopyTo(target));
  EXPECT_EQ(from->reads, 24);  // 12,386,304 bytes / 524,288
}

TEST(EngineCopy, TargetWithSmallerUsableSizeFailsWithDiskFull) {
  DiskImageEngine source, target;
  FakeDiskDevice* from = Attach(source, 4 * kCylinder, 4 * kCylinder);
  FakeDiskDevice* to = Attach(target, 3 * kCylinder, 3 * kCylinder);
  EXPECT_FALSE(source.CopyTo(target));
  EXPECT_EQ(source.GetError(), uint32_t{ERROR_DISK_FULL});
  // The size comparison comes before the first transfer, so a target that is too small keeps its
  // contents.
  EXPECT_EQ(from->reads + to->writes, 0);
}

TEST(EngineCopy, CancelAtTheStartMovesNoData) {
  DiskImageEngine source, target;
  FakeDiskDevice* from = Attach(source, 4 * kCylinder, 4 * kCylinder);
  FakeDiskDevice* to = Attach(target, 4 * kCylinder, 4 * kCylinder);
  Progress progress;
  // Call 1 is the report of the new phase, made before the loop reads anything.
  progress.cancelAt = 1;
  source.SetProgressCallback(&Progress::Callback, &progress);
  EXPECT_FALSE(source.CopyTo(target));
  EXPECT_EQ(source.GetError(), uint32_t{ERROR_CANCELLED});
  EXPECT_EQ(from->reads + to->writes, 0);
}

TEST(EngineCopy, CancelAfterAChunkStopsThere) {
  DiskImageEngine source, target;
  FakeDiskDevice* from = Attach(source, 4 * kCylinder, 4 * kCylinder);
  FakeDiskDevice* to = Attach(target, 4 * kCylinder, 4 * kCylinder);
  Progress progress;
  progress.cancelAt = 3;  // the phase start, then the first two chunks
  source.SetProgressCallback(&Progress::Callback, &progress);
  EXPECT_FALSE(source.CopyTo(target));
  EXPECT_EQ(source.GetError(), uint32_t{ERROR_CANCELLED});
  EXPECT_EQ(from->reads, 2);
  EXPECT_EQ(to->writes, 2);
}

TEST(EngineCopy, ShortTransfersAreInternalErrors) {
  struct Case {
    const char* name;
    bool shortRead;
    int writesExpected;
  };
  // The fault lies in the second chunk, which starts at 0x80000. A short read still reaches the
  // target with its reduced count, because CopyTo compares counts after the write; that is why
  // both cases expect two writes.
  for (const Case& c : {Case{"short read", true, 2}, Case{"short write", false, 2}}) {
    DiskImageEngine source, target;
    FakeDiskDevice* from = Attach(source, 4 * kCylinder, 4 * kCylinder);
    FakeDiskDevice* to = Attach(target, 4 * kCylinder, 4 * kCylinder);
    (c.shortRead ? from->shortReadAt : to->shortWriteAt) = 0x80000 + 4096;
    EXPECT_FALSE(source.CopyTo(target)) << c.name;
    EXPECT_EQ(source.GetError(), uint32_t{ERROR_INTERNAL_ERROR}) << c.name;
    EXPECT_EQ(to->writes, c.writesExpected) << c.name;
  }
}

TEST(EngineCopy, DeviceErrorsPassThroughFromEitherSide) {
  for (bool readFails : {true, false}) {
    DiskImageEngine source, target;
    FakeDiskDevice* from = Attach(source, 4 * kCylinder, 4 * kCylinder);
    FakeDiskDevice* to = Attach(target, 4 * kCylinder, 4 * kCylinder);
    if (readFails) {
      from->readError = ERROR_GEN_FAILURE;
    } else {
      to->writeError = ERROR_WRITE_PROTECT;
    }
    EXPECT_FALSE(source.CopyTo(target));
    // A write error is first recorded in the target and then carried over to the source, so the
    // caller needs to ask the source alone.
    EXPECT_EQ(source.GetError(),
              readFails ? uint32_t{ERROR_GEN_FAILURE} : uint32_t{ERROR_WRITE_PROTECT});
    if (!readFails) {
      EXPECT_EQ(target.GetError(), uint32_t{ERROR_WRITE_PROTECT});
    }
  }
}

TEST(EngineCopy, ZeroUsableSizeCopiesNothing) {
  DiskImageEngine source, target;
  // SetUsableSize refuses 0, so it is left out and the source keeps its initial usable size. The
  // phase total is then 0 and the loop body is not entered.
  source.AttachDevice(std::make_unique<FakeDiskDevice>(0), -1, 0, 0);
  FakeDiskDevice* to = Attach(target, 2 * kCylinder, 2 * kCylinder);
  EXPECT_TRUE(source.CopyTo(target));
  EXPECT_EQ(to->writes, 0);
}

}  // namespace
