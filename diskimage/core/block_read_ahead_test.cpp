#include "core/block_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Numbers each block's bytes; fails the read of one block when told to.
class CountingSource final : public BlockSource {
 public:
  explicit CountingSource(uint64_t failAt = ~0ull) : failAt_(failAt) {}
  bool Read(uint8_t* buffer, uint32_t count) override {
    const uint64_t block = reads++;
    if (block == failAt_) return false;
    for (uint32_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(block * 31 + i);
    return true;
  }
  bool Accept(uint32_t) override { return true; }
  void Failed() override {}

  std::atomic<uint64_t> reads{0};

 private:
  uint64_t failAt_;
};

bool HoldsBlock(const BlockReadAhead& ahead, uint64_t block) {
  const uint8_t* data = ahead.Data(block);
  for (uint32_t i = 0; i < ahead.Length(block); ++i) {
    if (data[i] != static_cast<uint8_t>(block * 31 + i)) return false;
  }
  return true;
}

}  // namespace

// However many buffers, each block arrives whole and in order, and the reader never gets further
// ahead of the user than its buffers allow.
TEST(BlockReadAhead, BlocksArriveInOrderWithinTheBuffers) {
  for (uint32_t buffers : {2u, 3u, 4u}) {
    SCOPED_TRACE(buffers);
    CountingSource source;
    BlockReadAhead ahead(10 * 1000 + 7, 1000, buffers);
    ASSERT_EQ(ahead.BlockCount(), 11u);
    ASSERT_TRUE(ahead.Start(source));
    for (uint64_t block = 0; block < ahead.BlockCount(); ++block) {
      ASSERT_EQ(ahead.Wait(block), BlockReadAhead::Outcome::Read);
      EXPECT_EQ(ahead.Length(block), block == 10 ? 7u : 1000u);
      EXPECT_TRUE(HoldsBlock(ahead, block));
      EXPECT_LE(source.reads.load(), block + buffers);
      ahead.Release(block + 1);
    }
    ahead.Stop();
    EXPECT_EQ(source.reads.load(), 11u);
  }
}

TEST(BlockReadAhead, AFailedReadIsKnownAtItsBlockAndEndsTheReading) {
  CountingSource source(3);
  BlockReadAhead ahead(8 * 512, 512, 4);
  ASSERT_TRUE(ahead.Start(source));
  for (uint64_t block = 0; block < 3; ++block) {
    ASSERT_EQ(ahead.Wait(block), BlockReadAhead::Outcome::Read);
    EXPECT_TRUE(HoldsBlock(ahead, block));
    ahead.Release(block + 1);
  }
  EXPECT_EQ(ahead.Wait(3), BlockReadAhead::Outcome::Failed);
  EXPECT_EQ(ahead.Wait(5), BlockReadAhead::Outcome::Failed);
  ahead.Stop();
  EXPECT_EQ(source.reads.load(), 4u);
}

// A user that stops early, with the reader waiting for a free buffer, is not held up.
TEST(BlockReadAhead, StopEndsAReaderWaitingForABuffer) {
  CountingSource source;
  BlockReadAhead ahead(100 * 64, 64, 2);
  ASSERT_TRUE(ahead.Start(source));
  ASSERT_EQ(ahead.Wait(1), BlockReadAhead::Outcome::Read);
  ahead.Stop();
  EXPECT_EQ(source.reads.load(), 2u);
  EXPECT_EQ(ahead.Wait(1), BlockReadAhead::Outcome::Read);
  EXPECT_EQ(ahead.Wait(2), BlockReadAhead::Outcome::Stopped);
}

TEST(BlockReadAhead, NothingToReadStartsNoReader) {
  CountingSource source;
  BlockReadAhead ahead(0, 512, 3);
  EXPECT_EQ(ahead.BlockCount(), 0u);
  ASSERT_TRUE(ahead.Start(source));
  ahead.Stop();
  EXPECT_EQ(source.reads.load(), 0u);
}
