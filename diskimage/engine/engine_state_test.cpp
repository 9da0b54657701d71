/*
 * Checks what the engine keeps, changes and reports as a device is opened, used, closed and
 * destroyed, with in-memory fakes in place of disks. OpenWithDevice takes the drive mask, media
 * type, bus type and text from the fake's own answers, while AttachDevice puts a device in place
 * with a given base offset. Both take over ownership, so a test sets up its fake first or keeps a
 * plain pointer to it. Failing calls return false and leave their reason in the engine's error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "engine/disk_image_engine.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

using qvtest::FakeDiskDevice;

TEST(EngineErrors, ZeroIsStoredAsOne) {
  DiskImageEngine engine;
  EXPECT_EQ(engine.SetError(0), 1u);
  EXPECT_EQ(engine.GetError(), 1u);
  EXPECT_EQ(engine.SetError(ERROR_DISK_FULL), uint32_t{ERROR_DISK_FULL});
  // The thread's last error is cleared to show that a failure with no system error behind it still
  // ends up as 1, so a failed call can be told from no error.
  SetLastError(0);
  EXPECT_FALSE(engine.FailWithLastError());
  EXPECT_EQ(engine.GetError(), 1u);
  SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(engine.FailWithLastError());
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_SHARING_VIOLATION});
}

TEST(EngineState, QueriesNeedAnOpenDevice) {
  DiskImageEngine engine;
  int32_t diskNum;
  uint32_t media, letters, heads, sectors, bytes, partitions, bus;
  int64_t deviceSize;
  uint64_t usable;
  WideString text;
  EXPECT_FALSE(engine.GetDiskInfo(diskNum, media, letters, deviceSize, usable, heads, sectors,
                                  bytes, partitions));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  // Another error is stored so that the next check cannot pass on the value left by GetDiskInfo.
  engine.SetError(5);
  EXPECT_FALSE(engine.GetDiskDeviceInfo(bus, text));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  uint32_t length = 512;
  uint8_t sector[512];
  EXPECT_FALSE(engine.ReadRaw(sector, length, 0));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
  EXPECT_FALSE(engine.WriteRaw(sector, length, 0));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_NOT_READY});
}

// A device that answers its open and its queries with set facts.
class DescribedDevice : public FakeDiskDevice {
 public:
  DescribedDevice(uint64_t size, uint32_t driveMask, uint32_t mediaType, uint32_t busType,
                  const char* text)
      : FakeDiskDevice(size), driveMask_(driveMask), mediaType_(mediaType), busType_(busType),
        text_(text) {}
  // The open arguments are ignored; only the drive mask is handed back.
  bool Open(uint32_t, bool, bool, uint32_t& driveMask) override {
    driveMask = driveMask_;
    return true;
  }
  // The size is taken from the fake's buffer, so the reported size and the bytes that can be
  // transferred agree.
  bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) override {
    size = static_cast<int64_t>(bytes.size());
    mediaType = mediaType_;
    busType = busType_;
    return text.AssignAnsi(text_);
  }

 private:
  uint32_t driveMask_, mediaType_, busType_;
  // Only the pointer is kept, so the text must outlive the device; the tests pass string literals.
  const char* text_;
};

TEST(EngineState, GetDiskInfoReportsTheCurrentGeometryAndFields) {
  DiskImageEngine engine;
  // The geometry is set before the open and must still be in force after it, because the usable
  // size is worked out from it.
  ASSERT_TRUE(engine.SetGeometry(16, 32, 1024));
  ASSERT_TRUE(engine.OpenWithDevice(
      std::make_unique<DescribedDevice>(4 << 20, 0x18, 11, 7, "V\nP\nR\nS\n"), 3, 0, false, false));
  // Empty records are enough here, since only their count is reported.
  ASSERT_TRUE(engine.Partitions().Add(DiskPartition{}));
  ASSERT_TRUE(engine.Partitions().Add(DiskPartition{}));
  int32_t diskNum;
  uint32_t media, letters, heads, sectors, bytes, partitions, bus;
  int64_t deviceSize;
  uint64_t usable;
  ASSERT_TRUE(engine.GetDiskInfo(diskNum, media, letters, deviceSize, usable, heads, sectors, bytes,
                                 partitions));
  EXPECT_EQ(diskNum, 3);
  EXPECT_EQ(media, 11u);
  EXPECT_EQ(letters, 0x18u);
  EXPECT_EQ(deviceSize, 4 << 20);
  // 4 MiB is 4096 sectors of 1024 bytes, and a cylinder has 16 * 32 = 512 of them. That gives 8
  // whole cylinders, so here the full size is usable; the integer division would drop a partial
  // one.
  EXPECT_EQ(usable, 4096u / 512 * 512 * 1024);
  EXPECT_EQ(heads, 16u);
  EXPECT_EQ(sectors, 32u);
  EXPECT_EQ(bytes, 1024u);
  EXPECT_EQ(partitions, 2u);
  WideString text;
  ASSERT_TRUE(engine.GetDiskDeviceInfo(bus, text));
  EXPECT_EQ(bus, 7u);
  EXPECT_STREQ(text.GetAnsi(), "V\nP\nR\nS\n");
}

TEST(EngineState, CloseResetsTheDeviceFieldsAndKeepsGeometry) {
  DiskImageEngine engine;
  ASSERT_TRUE(engine.SetGeometry(16, 63, 512));
  auto device = std::make_unique<DescribedDevice>(4 << 20, 0x10, 12, 11, "text");
  // This has to be set before the move below, after which the local pointer is null.
  device->closeError = ERROR_GEN_FAILURE;
  ASSERT_TRUE(engine.OpenWithDevice(std::move(device), 2, 0, false, false));
  ASSERT_TRUE(engine.Partitions().Add(DiskPartition{}));
  ASSERT_EQ(engine.DeviceSize(), 4 << 20);
  ASSERT_EQ(engine.BusType(), 11u);
  ASSERT_FALSE(engine.PropertyText().IsEmpty());
  // A cylinder is 16 * 63 * 512 = 516096 bytes, and 4 MiB holds 8 whole ones, or 4128768 bytes.
  // The value is saved because closing must leave it alone, unlike the device size.
  const uint64_t usable = engine.UsableSize();

  EXPECT_FALSE(engine.CloseDevice());  // Close failed: its error is kept, the device still goes
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_GEN_FAILURE});
  EXPECT_FALSE(engine.IsOpen());
  EXPECT_EQ(engine.DeviceSize(), 0);
  EXPECT_EQ(engine.Partitions().Count(), 0u);
  EXPECT_EQ(engine.DriveMask(), 0u);
  EXPECT_EQ(engine.MediaType(), 0u);
  EXPECT_EQ(engine.BusType(), 0u);
  EXPECT_TRUE(engine.PropertyText().IsEmpty());
  EXPECT_EQ(engine.DiskNum(), 2);
  EXPECT_EQ(engine.UsableSize(), usable);
  EXPECT_EQ(engine.Heads(), 16u);
  EXPECT_TRUE(engine.CloseDevice());  // nothing open
}

TEST(EngineState, RawTransfersAddTheBaseOffset) {
  DiskImageEngine engine;
  auto owned = std::make_unique<FakeDiskDevice>(4096);
  // The engine owns the device after the attach; this pointer is good only while the engine holds
  // it.
  FakeDiskDevice* device = owned.get();
  engine.AttachDevice(std::move(owned), -1, 32, 4096);
  // Engine offset 512 is device byte 544, because the base offset of 32 is added to each transfer.
  device->bytes[32 + 512] = 0xA5;
  uint8_t sector[512];
  uint32_t length = sizeof sector;
  ASSERT_TRUE(engine.ReadRaw(sector, length, 512));
  EXPECT_EQ(length, 512u);
  EXPECT_EQ(sector[0], 0xA5);
  sector[1] = 0x5A;
  ASSERT_TRUE(engine.WriteRaw(sector, length, 1024));
  EXPECT_EQ(device->bytes[32 + 1025], 0x5A);
  length = 512;  // the last 32 bytes of the device are past the end
  // The read starts at device byte 3808 + 32 = 3840, which leaves 256 of the 4096 bytes. The call
  // still succeeds and cuts the length to 256, so a caller must look at the length as well as the
  // result.
  ASSERT_TRUE(engine.ReadRaw(sector, length, 4096 - 32 - 256));
  EXPECT_EQ(length, 256u);
  device->readError = ERROR_GEN_FAILURE;
  EXPECT_FALSE(engine.ReadRaw(sector, length, 0));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_GEN_FAILURE});
}

class CloseRecordingDevice : public FakeDiskDevice {
 public:
  // The count lives in the test, because the device is gone by the time it is read.
  explicit CloseRecordingDevice(int* closed) : FakeDiskDevice(512), closed_(closed) {}
  bool Close() override {
    ++*closed_;
    return true;
  }

 private:
  int* closed_;
};

TEST(EngineState, DestructionClosesTheDevice) {
  int closed = 0;
  {
    // The inner scope destroys the engine before the count is checked; exactly one Close is
    // expected.
    DiskImageEngine engine;
    engine.AttachDevice(std::make_unique<CloseRecordingDevice>(&closed), -1, 0, 512);
  }
  EXPECT_EQ(closed, 1);
}

TEST(EngineState, GetDiskNumListWhileOpenFailsWithAccessDenied) {
  DiskImageEngine engine;
  // An attached device counts as open, even with disk number -1.
  engine.AttachDevice(std::make_unique<FakeDiskDevice>(512), -1, 0, 512);
  uint32_t mask = 0;
  EXPECT_FALSE(engine.GetDiskNumList(0, mask, false));
  EXPECT_EQ(engine.GetError(), uint32_t{ERROR_ACCESS_DENIED});
}

}  // namespace
