// The raw save of a whole disk into a file. The disk is read ahead on a thread of its own, but the
// file, the progress and the error are those of reading each block when the file writing gets to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "image/testing/transfer_fixture.h"
#include "qv/winerror.h"
#include "testing/fake_disk_device.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBlock = 524288;
// Nine whole blocks and a partial one: the ring of read buffers comes round three times.
constexpr uint64_t kDiskSize = 9 * kBlock + 300 * 1024;

struct RawSave {
  DiskImageEngine engine;
  qvtest::FakeDiskDevice* device = nullptr;
  qvtest::HostTempFile file;
  qvtest::ProgressRecorder progress;

  RawSave() {
    auto owned = std::make_unique<qvtest::FakeDiskDevice>(kDiskSize);
    device = owned.get();
    for (size_t i = 0; i < kDiskSize; ++i) {
      device->bytes[i] = static_cast<uint8_t>(i * 131 + i / 512 + i / 65536);
    }
    EXPECT_TRUE(engine.SetGeometry(1, 1, 512));
    engine.AttachDevice(std::move(owned), -1, 0, static_cast<int64_t>(kDiskSize));
    EXPECT_TRUE(engine.SetUsableSize(static_cast<int64_t>(kDiskSize)));
    progress.Attach(engine);
  }

  // The save's error (0 when it succeeded).
  uint32_t Save(bool writable = true) {
    HANDLE handle = writable ? file.OpenForWriting() : file.OpenForReading();
    const bool saved = engine.CopyDiskToFile(handle, 0);
    file.Close();
    return saved ? 0 : engine.GetError();
  }
};

// The reports of a save that got through `blocks` disk blocks: the phase start, then the disk
// offset after each block.
std::vector<uint64_t> ReportsOf(uint64_t blocks) {
  std::vector<uint64_t> reports{0};
  for (uint64_t b = 1; b <= blocks; ++b) reports.push_back(std::min(b * kBlock, kDiskSize));
  return reports;
}

}  // namespace

TEST(RawSave, TheFileIsTheDiskWithOneReportPerBlock) {
  RawSave save;
  ASSERT_EQ(save.Save(), 0u);
  EXPECT_EQ(save.file.Contents(), save.device->bytes);
  EXPECT_EQ(save.progress.positions, ReportsOf(10));
}

// Whatever stops the save, the file keeps the whole file blocks written before it, and the
// progress shows the disk blocks taken before it; nothing read ahead shows.
TEST(RawSave, AStopKeepsWhatWasWrittenBeforeIt) {
  struct Case {
    const char* what;
    uint32_t readError;        // a disk read failing with it,
    uint64_t readErrorAt;      // from this offset on
    uint64_t shortReadAt;      // a disk read coming back short here
    size_t cancelAtReport;     // a refused report
    bool writable;             // false: the file refuses writes
    uint32_t error;
    uint64_t fileBytes;        // the file's length afterwards
    uint64_t blocksReported;
  };
  const Case cases[] = {
      {"read error in block 4", ERROR_READ_FAULT, 4 * kBlock + 4096, UINT64_MAX, SIZE_MAX, true, ERROR_READ_FAULT,
       4 * kBlock, 4},
      {"read error in the first block", ERROR_NOT_READY, 1, UINT64_MAX, SIZE_MAX, true,
       ERROR_NOT_READY, 0, 0},
      {"read error in the last, partial block", ERROR_SECTOR_NOT_FOUND, kDiskSize - 512, UINT64_MAX,
       SIZE_MAX, true, ERROR_SECTOR_NOT_FOUND, 9 * kBlock, 9},
      {"short read in block 6", 0, 0, 6 * kBlock + 1000, SIZE_MAX, true, ERROR_GEN_FAILURE,
       6 * kBlock, 6},
      {"refused first block report", 0, 0, UINT64_MAX, 1, true, ERROR_CANCELLED, 0, 1},
      {"refused sixth block report", 0, 0, UINT64_MAX, 6, true, ERROR_CANCELLED, 5 * kBlock, 6},
      {"refused last report", 0, 0, UINT64_MAX, 10, true, ERROR_CANCELLED, 9 * kBlock, 10},
      {"file refusing writes", 0, 0, UINT64_MAX, SIZE_MAX, false, ERROR_ACCESS_DENIED, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawSave save;
    save.device->readError = c.readError;
    save.device->readErrorAt = c.readErrorAt;
    save.device->shortReadAt = c.shortReadAt;
    save.progress.cancelAtReport = c.cancelAtReport;
    EXPECT_EQ(save.Save(c.writable), c.error);
    const Bytes written = save.file.Contents();
    ASSERT_EQ(written.size(), c.fileBytes);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), save.device->bytes.begin()));
    EXPECT_EQ(save.progress.positions, ReportsOf(c.blocksReported));
  }
}

// A save after a failed one starts afresh: the reader of the failed one is gone.
TEST(RawSave, ASecondSaveAfterAFailureIsWhole) {
  RawSave save;
  save.device->readError = ERROR_READ_FAULT;
  save.device->readErrorAt = 2 * kBlock + 1;
  EXPECT_EQ(save.Save(), uint32_t{ERROR_READ_FAULT});
  save.device->readError = 0;
  save.progress.positions.clear();
  ASSERT_EQ(save.Save(), 0u);
  EXPECT_EQ(save.file.Contents(), save.device->bytes);
  EXPECT_EQ(save.progress.positions, ReportsOf(10));
}
