/*
 * Checks the three block compressor calls from the caller's side: where storage comes from and
 * goes, what each call does with unusable arguments, and how the answer of an encode is to be
 * read. A counting heap passed as the callbacks' context records allocations and releases. The
 * encode tests share a fixture that opens a level 9 encoder for 65536-byte blocks before each test
 * and closes it afterwards.
 */
#include "ce/ce_compress.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"

namespace {

struct Heap {
  int allocations = 0;
  int releases = 0;
  bool refuse = false;
};

void* CountingAllocate(void* context, DWORD bytes) {
  auto* heap = static_cast<Heap*>(context);
  if (heap->refuse) return nullptr;
  ++heap->allocations;
  return std::malloc(bytes);
}

void CountingFree(void* context, void* block) {
  ++static_cast<Heap*>(context)->releases;
  std::free(block);
}

TEST(CeCompress, StorageComesFromAndReturnsToTheCallbacks) {
  Heap heap;
  CECOMPRESS_ENCODER encoder = CeCompressEncodeCreate(65536, &heap, CountingAllocate, 9);
  ASSERT_NE(encoder, nullptr);
  // Header, scratch and workspace share a single allocation, so one release returns them all.
  EXPECT_EQ(heap.allocations, 1);
  // The encoder does not keep the context given at creation, so the heap has to be passed again
  // here.
  CeCompressEncodeClose(encoder, &heap, CountingFree);
  EXPECT_EQ(heap.releases, 1);
}

TEST(CeCompress, CreationFailsWithoutStorageOrArguments) {
  Heap heap;
  heap.refuse = true;
  EXPECT_EQ(CeCompressEncodeCreate(65536, &heap, CountingAllocate, 9), nullptr);
  EXPECT_EQ(CeCompressEncodeCreate(65536, &heap, nullptr, 9), nullptr);
  EXPECT_EQ(CeCompressEncodeCreate(0, &heap, CountingAllocate, 9), nullptr);
}

TEST(CeCompress, CloseIgnoresMissingAndUnknownEncoders) {
  Heap heap;
  CeCompressEncodeClose(nullptr, &heap, CountingFree);
  // All zero bytes, so the tag read from its start cannot match a live encoder's; the alignment
  // lets it be read as an encoder block.
  alignas(8) unsigned char notAnEncoder[256] = {};
  CeCompressEncodeClose(notAnEncoder, &heap, CountingFree);
  EXPECT_EQ(heap.releases, 0);
}

class CeCompressBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder_ = CeCompressEncodeCreate(65536, &heap_, CountingAllocate, 9);
    ASSERT_NE(encoder_, nullptr);
  }
  // Runs even when the assertion in SetUp fails; encoder_ is then null, which close ignores.
  void TearDown() override { CeCompressEncodeClose(encoder_, &heap_, CountingFree); }
  Heap heap_;
  CECOMPRESS_ENCODER encoder_ = nullptr;
  std::vector<uint8_t> out_ = std::vector<uint8_t>(65536);
};

TEST_F(CeCompressBlock, CompressibleBlockGivesACompleteStream) {
  auto text = qvc_test::TextBytes(65536);
  DWORD n = CeCompressEncode(encoder_, out_.data(), 65536, text.data(), 65536);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 65536u);
  auto decoded = qvc_test::DecodePlainLz77(out_.data(), n);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == text);
}

TEST_F(CeCompressBlock, IncompressibleBlockAnswersAtLeastItsLength) {
  auto noise = qvc_test::RandomBytes(65536, 3);
  EXPECT_GE(CeCompressEncode(encoder_, out_.data(), 65536, noise.data(), 65536), 65536u);
  auto one = qvc_test::RandomBytes(1, 3);
  // A lone literal still needs a 4-byte flag word, 5 bytes in all, so one byte can never shrink.
  EXPECT_GE(CeCompressEncode(encoder_, out_.data(), 65536, one.data(), 1), 1u);
}

TEST_F(CeCompressBlock, StreamLargerThanTheOutputCapacityCountsAsIncompressible) {
  auto text = qvc_test::TextBytes(4096);
  // The answer is the input length, not 0: too little room for the stream is reported like
  // incompressible data, not as a failure.
  EXPECT_EQ(CeCompressEncode(encoder_, out_.data(), 16, text.data(), 4096), 4096u);
}

TEST_F(CeCompressBlock, UnusableArgumentsFail) {
  // One byte more than the encoder's block size, for the last check below; the others use only the
  // first 100 bytes or none.
  auto text = qvc_test::TextBytes(65537);
  alignas(8) unsigned char notAnEncoder[256] = {};
  EXPECT_EQ(CeCompressEncode(nullptr, out_.data(), 65536, text.data(), 100), 0u);
  EXPECT_EQ(CeCompressEncode(notAnEncoder, out_.data(), 65536, text.data(), 100), 0u);
  EXPECT_EQ(CeCompressEncode(encoder_, nullptr, 65536, text.data(), 100), 0u);
  EXPECT_EQ(CeCompressEncode(encoder_, out_.data(), 65536, nullptr, 100), 0u);
  EXPECT_EQ(CeCompressEncode(encoder_, out_.data(), 65536, text.data(), 0), 0u);
  EXPECT_EQ(CeCompressEncode(encoder_, out_.data(), 65536, text.data(), 65537), 0u);
}

}  // namespace
