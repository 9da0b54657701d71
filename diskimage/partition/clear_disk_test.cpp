/*
 * Checks clearing a disk through the engine on a fake device whose bytes the tests can inspect.
 * Each test starts with every byte at 0x5A, so a written byte can be told from one left alone, and
 * the engine owns the device while the fixture keeps a raw pointer to it for looking and for
 * injecting faults. Progress calls are logged by a callback that can also refuse them, which is
 * how cancelling is driven.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include <vector>

#include "engine/disk_image_engine.h"
#include "partition/partition_entry.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

// Geometry 16/63: 10 cylinders of 1008 sectors are usable; half a cylinder more lies behind them.
constexpr uint64_t kUsableBytes = 10 * 1008 * 512;
constexpr uint64_t kDiskBytes = kUsableBytes + 504 * 512;

struct ProgressLog {
  std::vector<std::pair<uint64_t, uint64_t>> calls;
  size_t cancelAtCall = SIZE_MAX;
};

bool LogProgress(void* context, uint64_t position, uint64_t total) {
  auto* log = static_cast<ProgressLog*>(context);
  log->calls.emplace_back(position, total);
  // The call is already in the log here, so cancelAtCall counts from 0: with 1, the first call
  // passes (1 <= 1) and the second is refused (2 > 1).
  return log->calls.size() <= log->cancelAtCall;
}

class ClearDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine_.SetDiskGeometry(16, 63, 512));
    auto device = std::make_unique<qvtest::FakeDiskDevice>(kDiskBytes);
    device_ = device.get();
    device_->bytes.assign(kDiskBytes, 0x5A);
    engine_.AttachDevice(std::move(device), -1, 0, int64_t(kDiskBytes));
    // The whole 10.5 cylinders are asked for; the engine is expected to round down to 10, or
    // 5160960 bytes.
    ASSERT_TRUE(engine_.SetUsableSize(int64_t(kDiskBytes)));
    ASSERT_EQ(engine_.UsableSize(), kUsableBytes);
    engine_.SetProgressCallback(LogProgress, &log_);
  }
  bool AllBytesAre(uint64_t from, uint64_t to, uint8_t value) const {
    for (uint64_t i = from; i < to; ++i) {
      if (device_->bytes[i] != value) return false;
    }
    return true;
  }

  DiskImageEngine engine_;
  qvtest::FakeDiskDevice* device_ = nullptr;
  ProgressLog log_;
};

TEST_F(ClearDiskTest, WithoutZeroRestOnlyTheMbrIsWritten) {
  ASSERT_TRUE(engine_.ClearDisk(false)) << engine_.GetError();
  // Stops at 510 because the signature fills bytes 510 and 511.
  EXPECT_TRUE(AllBytesAre(0, 510, 0));
  EXPECT_TRUE(HasBootSignature(device_->bytes.data()));
  EXPECT_TRUE(AllBytesAre(512, kDiskBytes, 0x5A));
  EXPECT_TRUE(log_.calls.empty());
}

TEST_F(ClearDiskTest, ZeroRestClearsTheUsableSizeOnly) {
  ASSERT_TRUE(engine_.ClearDisk(true)) << engine_.GetError();
  EXPECT_TRUE(HasBootSignature(device_->bytes.data()));
  EXPECT_TRUE(AllBytesAre(512, kUsableBytes, 0));
  EXPECT_TRUE(AllBytesAre(kUsableBytes, kDiskBytes, 0x5A)) << "the incomplete cylinder is kept";
  ASSERT_FALSE(log_.calls.empty());
  EXPECT_EQ(log_.calls.front(), std::make_pair(uint64_t(0), kUsableBytes));
  EXPECT_EQ(log_.calls.back(), std::make_pair(kUsableBytes, kUsableBytes));
}

TEST_F(ClearDiskTest, CancelAndShortWritesFail) {
  struct Case {
    const char* name;
    size_t cancelAtCall;
    uint64_t shortWriteAt;
    uint32_t error;
  };
  const Case cases[] = {
      {"cancelled at the phase start", 0, UINT64_MAX, ERROR_CANCELLED},
      {"cancelled after the first chunk", 1, UINT64_MAX, ERROR_CANCELLED},
      {"a chunk written short", SIZE_MAX, 600 * 1024, ERROR_GEN_FAILURE},
      {"the MBR written short", SIZE_MAX, 100, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigning over log_ keeps its address, which the engine holds as the callback context.
    log_ = ProgressLog();
    log_.cancelAtCall = c.cancelAtCall;
    device_->shortWriteAt = c.shortWriteAt;
    EXPECT_FALSE(engine_.ClearDisk(true));
    EXPECT_EQ(engine_.GetError(), c.error);
  }
  // Lifts the last case's short write so that only the write error can cause the failure.
  device_->shortWriteAt = UINT64_MAX;
  device_->writeError = ERROR_WRITE_PROTECT;
  EXPECT_FALSE(engine_.ClearDisk(false));
  EXPECT_EQ(engine_.GetError(), uint32_t(ERROR_WRITE_PROTECT));
}

}  // namespace
