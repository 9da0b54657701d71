/*
 * Drives the adaptive model by direct updates and by coding whole symbol streams, then inspects
 * the arrays it leaves in the caller's memory. Those arrays are checked against the tree's
 * invariants and against a slower reference update that starts from the same tree, and an encoder
 * and decoder joined by a byte vector must end in equal states. Symbol choices come from fixed
 * seeds, so a failure repeats. The bit writer and reader are also tested on their own.
 */
#include "zip/huffman_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <tuple>
#include <utility>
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
  // Held by reference, so the vector must outlive the source.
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
  // Declared after shape because its size is computed from it. MemoryBytes counts bytes, hence
  // half as many 16-bit entries.
  std::vector<uint16_t> memory;
  HuffmanModel model;
  explicit ModelBench(uint32_t compression)
      : shape(ZipShapeForLevel(compression)), memory(HuffmanModel::MemoryBytes(shape) / 2) {
    model.Attach(memory.data(), shape);
    model.Reset();
  }
  // These three views repeat the layout set by Attach and must change together with it.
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
        // Siblings sit at an even position and the odd one after it, which lets the low bit of a
        // position serve as its code bit.
        ASSERT_EQ(c % 2, 0u);
        ASSERT_LT(c + 1, k + 1);
        ASSERT_EQ(prnt()[c], k);
        ASSERT_EQ(prnt()[c + 1], k);
        ASSERT_EQ(freq()[k], freq()[c] + freq()[c + 1]) << k;
      }
    }
    for (int seen : leafSeen) ASSERT_EQ(seen, 1);
    // The root's parent is t, which is no position; the reference update's climb stops on it.
    ASSERT_EQ(prnt()[shape.root], t);
  }
};

// The model's update written the plain way: every weight on the path is raised, and a raised node
// trades places with the last node after it that still weighs less.
struct PlainModel {
  ZipShape shape;
  std::vector<uint16_t> freq, son, prnt;
  // The starting tree is borrowed from a real model after Reset, so both sides begin equal and
  // differences can come only from updates.
  explicit PlainModel(const ZipShape& s)
      : shape(s), freq(s.nodes), son(s.nodes), prnt(s.nodes + s.symbols) {
    std::vector<uint16_t> memory(HuffmanModel::MemoryBytes(shape) / 2);
    HuffmanModel model;
    model.Attach(memory.data(), shape);
    model.Reset();
    Load(memory);
  }
  void Load(const std::vector<uint16_t>& memory) {
    const uint32_t t = shape.nodes;
    freq.assign(memory.begin(), memory.begin() + t);
    son.assign(memory.begin() + t, memory.begin() + 2 * t);
    // Parents need an entry for each node and one more for each symbol's leaf, so this part is
    // longer than the other two.
    prnt.assign(memory.begin() + 2 * t, memory.begin() + 3 * t + shape.symbols);
  }
  void Relink(uint32_t k) {
    prnt[son[k]] = static_cast<uint16_t>(k);
    if (son[k] < shape.nodes) prnt[son[k] + 1] = static_cast<uint16_t>(k);
  }
  void Update(uint32_t symbol) {
    const uint32_t t = shape.nodes, root = shape.root;
    // The limit is tested before the update, as in the model; testing afterwards would rebuild one
    // symbol too early.
    if (freq[root] == 0x8000) {
      std::vector<std::pair<uint16_t, uint16_t>> leaves;
      for (uint32_t k = 0; k < t; ++k) {
        if (son[k] >= t) leaves.push_back({static_cast<uint16_t>((freq[k] + 1) / 2), son[k]});
      }
      for (uint32_t k = 0; k < leaves.size(); ++k) std::tie(freq[k], son[k]) = leaves[k];
      for (uint32_t i = 0, j = shape.symbols; j < t; i += 2, ++j) {
        const uint16_t w = static_cast<uint16_t>(freq[i] + freq[i + 1]);
        // Stopping at an equal weight puts the new node behind its equals, the same tie rule as in
        // the model. Otherwise the trees would differ while both stay valid.
        uint32_t l = j;
        while (l > 0 && w < freq[l - 1]) --l;
        freq.insert(freq.begin() + l, w);
        // Dropping the last entry keeps the length at t; what falls off is a leftover of the old
        // tree.
        freq.pop_back();
        son.insert(son.begin() + l, static_cast<uint16_t>(i));
        son.pop_back();
      }
      for (uint32_t k = 0; k < t; ++k) Relink(k);
    }
    // The climb includes the root, whose parent t ends it.
    for (uint32_t k = prnt[t + symbol]; k != t; k = prnt[k]) {
      const uint16_t w = ++freq[k];
      // With weights 1 1 1 2, raising position 0 to 2 carries l to position 2, as the weight at 3
      // is not below 2; the swap leaves 1 1 2 2.
      uint32_t l = k;
      while (l < root && freq[l + 1] < w) ++l;
      if (l == k) continue;
      std::swap(freq[k], freq[l]);
      std::swap(son[k], son[l]);
      Relink(k);
      Relink(l);
      // The climb must go on from the raised node's new place, since its parent there may be
      // another one.
      k = l;
    }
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
  // Each update adds one to the root, so the sum is exact as long as no rebuild halves the
  // weights.
  EXPECT_EQ(bench.model.RootWeight(), bench.shape.symbols + 5000);
}

TEST(HuffmanModel, MatchesThePlainUpdateAcrossRebuilds) {
  // The levels' shapes and odd symbol counts; skewed and uniform symbol choices.
  const uint32_t sizes[][2] = {{1024, 30}, {8192, 240}, {8, 3}, {64, 31}, {2048, 1001}};
  for (const auto& size : sizes) {
    ZipShape shape;
    ASSERT_TRUE(ZipShapeFromSizes(size[0], size[1], shape));
    for (uint32_t skew : {0u, 1u, 7u}) {
      std::vector<uint16_t> memory(HuffmanModel::MemoryBytes(shape) / 2);
      auto model = std::make_unique<HuffmanModel>();
      model->Attach(memory.data(), shape);
      model->Reset();
      PlainModel plain(shape);
      // Skew stays below 8, so each pairing of size and skew gets its own seed.
      std::mt19937 rng(size[1] * 8 + skew);
      // Long enough for more than one rebuild: the first comes after 32768 less the symbol count,
      // later ones after roughly 16384 more updates.
      for (uint32_t i = 0; i < 70000; ++i) {
        // Skew is the share in eighths of draws forced onto six symbols: 0 is uniform, 7 sends
        // seven of eight there.
        const uint32_t s = skew != 0 && rng() % 8 < skew ? rng() % 6 : rng() % shape.symbols;
        model->UpdateModel(s);
        plain.Update(s);
        if (i % 97 == 0) {
          PlainModel got(shape);
          got.Load(memory);
          ASSERT_EQ(got.freq, plain.freq) << size[1] << " " << skew << " " << i;
          ASSERT_EQ(got.son, plain.son) << size[1] << " " << skew << " " << i;
          ASSERT_EQ(got.prnt, plain.prnt) << size[1] << " " << skew << " " << i;
        }
      }
      // The last check inside the loop is at i = 69937, so this one covers the final 62 updates.
      PlainModel got(shape);
      got.Load(memory);
      ASSERT_EQ(got.freq, plain.freq);
      ASSERT_EQ(got.son, plain.son);
      ASSERT_EQ(got.prnt, plain.prnt);
    }
  }
}

TEST(HuffmanModel, RebuildsWhenTheRootReaches32768) {
  ModelBench bench(1);
  // The root starts at the symbol count and gains one per update, so this many bring it to exactly
  // 0x8000 with no rebuild yet.
  const uint32_t updatesToLimit = 0x8000 - bench.shape.symbols;
  for (uint32_t i = 0; i < updatesToLimit; ++i) bench.model.UpdateModel(i % 3);
  EXPECT_EQ(bench.model.RootWeight(), 0x8000u);
  // This update halves first. Rounding up adds at most half per symbol, so the root becomes at
  // most 16384 + C / 2, plus one for the update.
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
    // Without this, the last bits of the final code could stay in the writer and never reach the
    // sink.
    ASSERT_TRUE(writer.Finish());
    ModelBench decoder(compression);
    BitSource source{sink.bytes};
    BitReader<BitSource> reader(source);
    for (size_t i = 0; i < symbols.size(); ++i) {
      ASSERT_EQ(decoder.model.DecodeSymbol(reader), symbols[i]) << i;
    }
    decoder.ExpectConsistent();
    // Equal symbols are not enough: weights and links must match too, or later symbols could
    // decode differently.
    EXPECT_EQ(0, memcmp(encoder.memory.data(), decoder.memory.data(), encoder.memory.size() * 2));
  }
}

TEST(BitPacking, MostSignificantBitFirst) {
  BitSink sink;
  BitWriter<BitSink> writer(sink);
  ASSERT_TRUE(writer.Write(3, 0b101));
  ASSERT_TRUE(writer.Write(13, 0x1234));
  ASSERT_TRUE(writer.Write(2, 0b11));
  // 18 bits are written so far; seven zeros make 25, of which three whole bytes go out and one bit
  // is dropped.
  ASSERT_TRUE(writer.Finish());
  // 101 1001000110100 11 + zero fill: 1011 0010 0011 0100 1100 0000
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xB2, 0x34, 0xC0}));
  BitSource source{sink.bytes};
  BitReader<BitSource> reader(source);
  // Reads need not follow the widths written: one bit and then two take up the first 3-bit field.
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
  // Seven zero bits never fill a byte on their own, so nothing follows the two bytes.
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(sink.bytes, (std::vector<uint8_t>{0xAB, 0xCD}));
}
