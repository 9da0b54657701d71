/*
 * Runs the byte streams against a temporary disk and a temporary host file, and checks the copied
 * bytes, the progress positions and the transfer's error code. The fixture's Begin starts a
 * transfer, and SaveRaw and RestoreRaw drive a whole copy byte by byte, ending with the flush.
 * Single tests then cut the file short, refuse a report, protect the disk or use a handle without
 * read access. The disk is 1300 KiB, so both full blocks and a partial last block occur.
 */
#include "image/byte_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "image/testing/transfer_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed gives the same bytes on every run, and different seeds keep the tests' data apart.
Bytes Pattern(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

constexpr uint64_t kDiskSize = 1300 * 1024;  // two full 512 KiB blocks and a partial one

struct StreamsTest : ::testing::Test {
  qvtest::TempFileDisk disk{kDiskSize, qvtest::OneSectorCylinders()};
  qvtest::HostTempFile file;
  qvtest::ProgressRecorder progress;
  TransferState t;

  void SetUp() override {
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    ASSERT_EQ(disk.Engine().UsableSize(), kDiskSize);
    progress.Attach(disk.Engine());
  }
  bool Begin(HANDLE handle, TransferDirection direction) {
    disk.Engine().ReportProgress(disk.Engine().UsableSize(), ProgressNewPhase);
    // Cleared so that positions holds only the reports of the transfer itself; BeginTransfer makes
    // none.
    progress.positions.clear();
    return BeginTransfer(t, disk.Engine(), handle, direction);
  }
  // The raw save: every disk byte to the file, then the flush.
  void SaveRaw() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the tests check
    // t.error and the contents afterwards.
    ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::DiskToFile));
    for (uint64_t i = 0; i < kDiskSize; ++i) {
      uint8_t b;
      if (!DiskReadByte(t, b) || !FileWriteByte(t, b)) break;
    }
    // Five 256 KiB file blocks have gone out by now, and the flush writes the last 20 KiB. After
    // an error it does nothing, so it can be called either way.
    FlushFileSide(t);
    file.Close();
  }
  // The raw restore of however many bytes the file holds.
  void RestoreRaw() {
    ASSERT_TRUE(Begin(file.OpenForReading(), TransferDirection::FileToDisk));
    for (uint64_t i = 0; i < kDiskSize; ++i) {
      uint8_t b;
      if (!FileReadByte(t, b) || !DiskWriteByte(t, b)) break;
    }
    // Writes the 276 KiB that never filled a disk block. If the loop broke on an error, those held
    // bytes are dropped instead.
    FlushDiskSide(t);
    file.Close();
  }
};

}  // namespace

TEST_F(StreamsTest, BuffersAreCarvedForEachDirection) {
  ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::DiskToFile));
  EXPECT_EQ(t.diskChunkSize, 524288u);
  EXPECT_EQ(t.fileBufferSize, 262144u);
  // Only a lower bound is checked, since the buffer may reserve more than was asked for.
  EXPECT_GE(t.block.Capacity(), 768u * 1024u);
  EXPECT_EQ(t.remaining, kDiskSize);
  ASSERT_TRUE(Begin(file.OpenForReading(), TransferDirection::FileToDisk));
  EXPECT_EQ(t.fileBufferSize, 131072u);
  EXPECT_GE(t.block.Capacity(), 640u * 1024u);
}

// Each of these sector sizes divides 512 KiB, so the chunk comes to 524288 in every case, for
// example 128 sectors of 4096 bytes.
TEST(ByteStreams, ChunkIsWholeSectorsOf512KiB) {
  for (uint32_t sector : {512u, 1024u, 2048u, 4096u}) {
    qvtest::TempFileDiskOptions options = qvtest::OneSectorCylinders();
    options.bytesPerSector = sector;
    qvtest::TempFileDisk disk(1024 * sector, options);
    ASSERT_TRUE(disk.Ok()) << disk.Error();
    TransferState t;
    // A null file handle will do, because BeginTransfer stores the handle without using it.
    ASSERT_TRUE(BeginTransfer(t, disk.Engine(), nullptr, TransferDirection::FileToDisk));
    EXPECT_EQ(t.diskChunkSize, sector * (524288 / sector));
  }
}

TEST_F(StreamsTest, RawSaveAndRestoreCopyTheDisk) {
  const Bytes data = Pattern(kDiskSize, 1);
  ASSERT_TRUE(qvtest::WriteDisk(disk.Engine(), data));
  SaveRaw();
  EXPECT_EQ(t.error, 0u);
  EXPECT_EQ(t.remaining, 0u);
  // One report per disk block, with the disk offset after it.
  EXPECT_EQ(progress.positions, (std::vector<uint64_t>{524288, 1048576, kDiskSize}));
  EXPECT_EQ(file.Contents(), data);

  // Zeroed first, so the data found afterwards can only have come from the file.
  ASSERT_TRUE(qvtest::WriteDisk(disk.Engine(), Bytes(kDiskSize, 0)));
  RestoreRaw();
  EXPECT_EQ(t.error, 0u);
  EXPECT_EQ(t.remaining, 0u);
  EXPECT_EQ(progress.positions, (std::vector<uint64_t>{524288, 1048576, kDiskSize}));
  EXPECT_EQ(qvtest::ReadDisk(disk.Engine()), data);
}

// Of the 700 KiB in the file, 512 KiB reach the disk as a full block. The other 188 KiB are still
// in the disk buffer when the file ends, and the error stops the flush from writing them.
TEST_F(StreamsTest, FileCutShortWritesOnlyTheWholeBlocks) {
  const Bytes data = Pattern(kDiskSize, 2);
  file.SetContents(Bytes(data.begin(), data.begin() + 700 * 1024));
  RestoreRaw();
  EXPECT_EQ(t.error, 13u);
  const Bytes onDisk = qvtest::ReadDisk(disk.Engine());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 524288, onDisk.begin()));
  EXPECT_TRUE(std::all_of(onDisk.begin() + 524288, onDisk.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(StreamsTest, EmptyFileIsBadData) {
  ASSERT_TRUE(Begin(file.OpenForReading(), TransferDirection::FileToDisk));
  uint8_t b;
  // ReadFile succeeds here with zero bytes, which the stream turns into error 13 (invalid data).
  EXPECT_FALSE(FileReadByte(t, b));
  EXPECT_EQ(t.error, 13u);
}

TEST_F(StreamsTest, ReadingPastTheDiskIsBadData) {
  ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::DiskToFile));
  uint8_t b;
  for (uint64_t i = 0; i < kDiskSize; ++i) ASSERT_TRUE(DiskReadByte(t, b));
  // After the last block remaining is 0, so this call fails before it asks the engine for
  // anything.
  EXPECT_FALSE(DiskReadByte(t, b));
  EXPECT_EQ(t.error, 13u);
}

TEST_F(StreamsTest, RefusedReportCancels) {
  progress.cancelAtReport = 0;
  ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::DiskToFile));
  progress.cancelAtReport = 0;
  uint8_t b;
  // The block was read, but its report is refused, so no byte is handed out and the error is 1223
  // (cancelled).
  EXPECT_FALSE(DiskReadByte(t, b));
  EXPECT_EQ(t.error, 1223u);
  // Every later operation fails at once and does nothing.
  EXPECT_FALSE(DiskReadByte(t, b));
  EXPECT_FALSE(FileWriteByte(t, 1));
  EXPECT_FALSE(FlushFileSide(t));
  EXPECT_EQ(t.error, 1223u);
  // The refused report is recorded too, and the failed calls after it add no other.
  EXPECT_EQ(progress.positions.size(), 1u);
  file.Close();
  EXPECT_TRUE(file.Contents().empty());
}

TEST_F(StreamsTest, CancelDuringRestoreKeepsTheBlocksWrittenSoFar) {
  const Bytes data = Pattern(kDiskSize, 3);
  file.SetContents(data);
  // Reports count from 0, so the second one is refused. It comes after its block was written,
  // which is why 2 * 524288 = 1048576 bytes are on the disk.
  progress.cancelAtReport = 1;
  RestoreRaw();
  EXPECT_EQ(t.error, 1223u);
  const Bytes onDisk = qvtest::ReadDisk(disk.Engine());
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1048576, onDisk.begin()));
  EXPECT_TRUE(std::all_of(onDisk.begin() + 1048576, onDisk.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(StreamsTest, FlushWithNothingHeldWritesNothing) {
  ASSERT_TRUE(Begin(file.OpenForReading(), TransferDirection::FileToDisk));
  // The flush lowers the chunk size to 1, but position 0 is still below it, so no write and no
  // report happen.
  EXPECT_TRUE(FlushDiskSide(t));
  EXPECT_EQ(t.diskOffset, 0u);
  EXPECT_TRUE(progress.positions.empty());
  ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::DiskToFile));
  EXPECT_TRUE(FlushFileSide(t));
  file.Close();
  EXPECT_TRUE(file.Contents().empty());
}

TEST_F(StreamsTest, SpanWritesActAsSingleBytes) {
  const Bytes data = Pattern(kDiskSize, 4);
  ASSERT_TRUE(Begin(file.OpenForReading(), TransferDirection::FileToDisk));
  // Pieces of awkward sizes that straddle the block ends, with single bytes between them.
  size_t at = 0;
  // The sizes run 1, 8, 57, 400, 2801, 19608, 37254 and so on, never above 100003, so a piece
  // crosses at most one block end.
  for (uint32_t piece = 1; at < data.size(); piece = piece * 7 % 100003 + 1) {
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(piece, data.size() - at));
    ASSERT_TRUE(DiskWriteBytes(t, data.data() + at, take));
    at += take;
    if (at < data.size()) {
      ASSERT_TRUE(DiskWriteByte(t, data[at++]));
    }
  }
  ASSERT_TRUE(FlushDiskSide(t));
  EXPECT_EQ(t.remaining, 0u);
  // The same positions as in the byte-by-byte restore, which shows that spans do not move the
  // block boundaries.
  EXPECT_EQ(progress.positions, (std::vector<uint64_t>{524288, 1048576, kDiskSize}));
  EXPECT_EQ(qvtest::ReadDisk(disk.Engine()), data);
}

TEST_F(StreamsTest, WriteProtectedDiskFailsWithItsError) {
  qvtest::TempFileDiskOptions options = qvtest::OneSectorCylinders();
  options.writeProtect = true;
  qvtest::TempFileDisk locked(kDiskSize, options);
  ASSERT_TRUE(locked.Ok()) << locked.Error();
  ASSERT_TRUE(BeginTransfer(t, locked.Engine(), nullptr, TransferDirection::FileToDisk));
  // More than one 524288-byte block, so a disk write is really tried; a shorter span would just
  // sit in the buffer and succeed.
  const Bytes data(600000, 0x5A);
  EXPECT_FALSE(DiskWriteBytes(t, data.data(), static_cast<uint32_t>(data.size())));
  // 19 is the Windows write-protect error, passed on from the engine.
  EXPECT_EQ(t.error, 19u);
}

TEST_F(StreamsTest, FileReadFailureKeepsTheSystemError) {
  ASSERT_TRUE(Begin(file.OpenForWriting(), TransferDirection::FileToDisk));  // not open for reading
  uint8_t b;
  EXPECT_FALSE(FileReadByte(t, b));
  // 5 is access denied, taken from GetLastError after the failed ReadFile.
  EXPECT_EQ(t.error, 5u);
}
