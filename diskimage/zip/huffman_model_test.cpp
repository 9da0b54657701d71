#include "zip/huffman_model.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "zip/bit_packing.h"

namespace {

struct BitSink {
  std::vector<uint8_t> bytes;
  bool Put(uint8_t b) {
    bytes.push_back(b);
    return true;
  }
};

struct BitSource {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool Next(uint8_t& b) {
    if (at == bytes.size()) return false;
    b = bytes[at++];
    return true;
  }
};

struct ModelBench {
  ZipShape shape;
  std::vector<uint16_t> memory;
  HuffmanModel model;
  explicit ModelBench(uint32_t compression)
      : shape(ZipShapeForLevel(compression)), memory(HuffmanModel::MemoryBytes(shape) / 2) {
    model.Attach(memory.data(), shape);
    model.Reset();
  }
  const uint16_t* freq() const { return memory.data(); }
  const uint16_t* son() const { return freq() + shape.nodes; }
  const uint16_t* prnt() const { return son() + shape.nodes; }

  // Weights in non-decreasing order, each inner weight the sum of its children, links consistent.
  void ExpectConsistent() const {
    const uint32_t t = shape.nodes;
    for (uint32_t k = 0; k + 1 < t; ++k) ASSERT_LE(freq()[k], freq()[k + 1]) << k;
    std::vector<int> leafSeen(shape.symbols, 0);
    for (uint32_t k = 0; k < t; ++k) {
      const uint32_t c = son()[k];
      if (c >= t) {
        ASSERT_LT(c - t, shape.symbols);
        ASSERT_EQ(prnt()[c], k);
        ++leafSeen[c - t];
      } else {
        ASSERT_EQ(c % 2, 0u);
        ASSERT_LT(c + 1, k + 1);
        ASSERT_EQ(prnt()[c], k);
        ASSERT_EQ(prnt()[c + 1], k);
        ASSERT_EQ(freq()[k], freq()[c] + freq()[c + 1]) << k;
      }
    }
    for (int seen : leafSeen) ASSERT_EQ(seen, 1);
    ASSERT_EQ(prnt()[shape.root], t);
  }
};

}  // namespace

TEST(HuffmanModel, InitialTree) {
  ModelBench bench(1);
  bench.ExpectConsistent();
  EXPECT_EQ(bench.model.RootWeight(), bench.shape.symbols);
  EXPECT_EQ(bench.model.LeafPosition(0), 0u);
  EXPECT_EQ(bench.model.LeafPosition(bench.shape.symbols - 1), bench.shape.symbols - 1);
}

TEST(HuffmanModel, UpdatesKeepTheOrder) {
  ModelBench bench(3);
  std::mt19937 rng(7);
  for (int i = 0; i < 5000; ++i) {
    // Skewed: a few symbols often, the rest rarely.
    const uint32_t s = rng() % 4 ? rng() % 8 : rng() % bench.shape.symbols;
    bench.model.UpdateModel(s);
    if (i % 500 == 0) bench.ExpectConsistent();
  }
  bench.ExpectConsistent();
  EXPECT_EQ(bench.model.RootWeight(), bench.shape.symbols + 5000);
}

TEST(HuffmanModel, RebuildsWhenTheRootReaches32768) {
  ModelBench bench(1);
  const uint32_t updatesToLimit = 0x8000 - bench.shape.symbols;
  for (uint32_t i = 0; i < updatesToLimit; ++i) bench.model.UpdateModel(i % 3);
  EXPECT_EQ(bench.model.RootWeight(), 0x8000u);
  bench.model.UpdateModel(5);
  // Halved (rounded up) leaves: 3 symbols hold about 32768 - C + 3, the others 1 each.
  EXPECT_LT(bench.model.RootWeight(), 0x8000u / 2 + bench.shape.symbols);
  bench.ExpectConsistent();
}

TEST(HuffmanModel, CodesRoundTripAcrossRebuilds) {
  for (uint32_t compression : {1u, 3u}) {
    std::vector<uint32_t> symbols;
    std::mt19937 rng(compression);
    const ZipShape shape = ZipShapeForLevel(compression);
    for (int i = 0; i < 80000; ++i) {
      symbols.push_back(rng() % 5 ? rng() % 16 : rng() % shape.symbols);
    }
    ModelBench encoder(compression);
    BitSink sink;
    BitWriter<BitSink> writer(sink);
    for (uint32_t s : symbols) ASSERT_TRUE(encoder.model.EncodeSymbol(s, writer));
    ASSERT_TRUE(writer.Finish());
    ModelBench decoder(compression);
    BitSource source{sink.bytes};
    BitReader<BitSource> reader(source);
    for (size_t i = 0; i < symbols.size(); ++i) {
      ASSERT_EQ(decoder.model.DecodeSymbol(reader), symbols[i]) << i;
    }
    decoder.ExpectConsistent();
    EXPECT_EQ(0, memcmp(encoder.memory.data(), decoder.memory.data(), encoder.memory.size() * 2));
  }
}

TEST(BitPacking, MostSignificantBitFirst) {
  BitSink sink;
  BitWriter<BitSink> writer(sink);
  ASSERT_TRUE(writer.Write(3, 0b101));
  ASSERT_TRUE(writer.Write(13, 0x1234));
  ASSERT_TRUE(writer.Write(2, 0b11));
  ASSERT_TRUE(writer.Finish());
  // 101 1001000110100 11 + zero fill: 1011 0010 0011 0100 1100 0000
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xB2, 0x34, 0xC0}));
  BitSource source{sink.bytes};
  BitReader<BitSource> reader(source);
  EXPECT_EQ(reader.Bit(), 1u);
  EXPECT_EQ(reader.Bits(2), 0b01u);
  EXPECT_EQ(reader.Bits(13), 0x1234u);
  EXPECT_EQ(reader.Bits(2), 0b11u);
  EXPECT_EQ(reader.Bits(6), 0u);
  EXPECT_EQ(reader.Bits(16), 0u);  // past the end: zero bytes
}

TEST(BitPacking, FinishOnAByteBoundaryWritesNothing) {
  BitSink sink;
  BitWriter<BitSink> writer(sink);
  ASSERT_TRUE(writer.Write(16, 0xABCD));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xAB, 0xCD}));
}
