/*
 * Checks the block's address, its capacity and its bytes after calls of Reserve, ReserveRounded,
 * GrowTo, Free and TakeFrom. Blocks are filled with a known byte first, so that a later call shows
 * which bytes it kept and which it cleared. An unchanged address stands for a request that the
 * present block already satisfied. Each test works on buffers of its own, so their order does not
 * matter.
 */
#include "core/heap_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Writes the whole capacity rather than the size asked for, so bytes beyond a later, smaller
// request can be checked too.
void Fill(HeapBuffer& buffer, uint8_t value) {
  std::memset(buffer.Data(), value, buffer.Capacity());
}

TEST(HeapBuffer, StartsEmpty) {
  HeapBuffer buffer;
  EXPECT_EQ(buffer.Data(), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
}

TEST(HeapBuffer, ReserveAllocatesExactlyAndLeavesLargeEnoughBlocks) {
  HeapBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(100, false));
  EXPECT_EQ(buffer.Capacity(), 100u);
  uint8_t* block = buffer.Data();
  Fill(buffer, 0xAB);
  ASSERT_TRUE(buffer.Reserve(50, false));
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Capacity(), 100u);
  EXPECT_EQ(buffer.Data()[99], 0xAB);
  // Clearing touches the asked-for bytes only, also without a new block.
  ASSERT_TRUE(buffer.Reserve(50, true));
  EXPECT_EQ(buffer.Data()[49], 0);
  EXPECT_EQ(buffer.Data()[50], 0xAB);
}

TEST(HeapBuffer, ReserveToLargerSizeGetsNewBlock) {
  HeapBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(16, true));
  ASSERT_TRUE(buffer.Reserve(4096, true));
  EXPECT_EQ(buffer.Capacity(), 4096u);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(buffer.Data()[i], 0) << i;
}

TEST(HeapBuffer, ReserveRoundedReportsTheRoundedSize) {
  struct Case {
    uint32_t size, unit, rounded;
  };
  // For 1000 by 512, (1000 + 511) / 512 is 2 units, so 1024. A size of 0 stays 0, and Reserve then
  // allocates nothing.
  for (const Case& c : {Case{1000, 512, 1024}, Case{1024, 512, 1024}, Case{0x80000, 512, 0x80000},
                        Case{0x80000, 4096, 0x80000}, Case{1, 2048, 2048}, Case{0, 512, 0}}) {
    HeapBuffer buffer;
    uint32_t size = c.size;
    ASSERT_TRUE(buffer.ReserveRounded(size, c.unit, false));
    EXPECT_EQ(size, c.rounded) << c.size << " by " << c.unit;
    EXPECT_GE(buffer.Capacity(), c.rounded);
  }
}

TEST(HeapBuffer, ReserveRoundedBeyondFourGiBFails) {
  HeapBuffer buffer;
  // Rounding this up to 512 gives 0x100000000, one more than 32 bits hold. The call returns before
  // it writes size back or allocates.
  uint32_t size = 0xFFFFFFFFu;
  EXPECT_FALSE(buffer.ReserveRounded(size, 512, false));
  EXPECT_EQ(size, 0xFFFFFFFFu);
  EXPECT_EQ(buffer.Capacity(), 0u);
}

TEST(HeapBuffer, GrowToRoundsToWholeKiB) {
  struct Case {
    uint32_t size, capacity;
  };
  for (const Case& c : {Case{1, 1024}, Case{1024, 1024}, Case{1025, 2048}, Case{5000, 5120}}) {
    HeapBuffer buffer;
    ASSERT_TRUE(buffer.GrowTo(c.size, false));
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.size;
  }
}

TEST(HeapBuffer, GrowToKeepsContentAndClearsOnlyTheAddedBytes) {
  HeapBuffer buffer;
  ASSERT_TRUE(buffer.GrowTo(1, false));
  Fill(buffer, 0x5A);
  uint8_t* block = buffer.Data();
  ASSERT_TRUE(buffer.GrowTo(1000, true));  // fits: nothing happens, nothing cleared
  EXPECT_EQ(buffer.Data(), block);
  EXPECT_EQ(buffer.Data()[999], 0x5A);
  // 1025 rounds up to 2048. The bytes past the old capacity of 1024 are the ones cleared, as the
  // two loops check.
  ASSERT_TRUE(buffer.GrowTo(1025, true));
  EXPECT_EQ(buffer.Capacity(), 2048u);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(buffer.Data()[i], 0x5A) << i;
  for (uint32_t i = 1024; i < 2048; ++i) ASSERT_EQ(buffer.Data()[i], 0) << i;
}

TEST(HeapBuffer, GrowToBeyondFourGiBFailsUnchanged) {
  HeapBuffer buffer;
  ASSERT_TRUE(buffer.GrowTo(10, false));
  EXPECT_FALSE(buffer.GrowTo(0xFFFFFFFFu, false));
  EXPECT_EQ(buffer.Capacity(), 1024u);
}

TEST(HeapBuffer, FreeAndTakeFrom) {
  HeapBuffer a, b;
  ASSERT_TRUE(b.Reserve(64, true));
  uint8_t* block = b.Data();
  // The target has a block of its own here, which TakeFrom must free before it takes over the
  // other pointer.
  ASSERT_TRUE(a.Reserve(32, false));
  a.TakeFrom(b);
  EXPECT_EQ(a.Data(), block);
  EXPECT_EQ(a.Capacity(), 64u);
  EXPECT_EQ(b.Data(), nullptr);
  EXPECT_EQ(b.Capacity(), 0u);
  a.Free();
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_EQ(a.Capacity(), 0u);
}

}  // namespace
