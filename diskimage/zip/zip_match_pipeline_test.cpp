// The match finding spread over workers and blocks must not change a single bit of the stream:
// trees change hands between blocks, blocks end inside matches and runs, the input ends inside
// the first block or just past a block's edge.
#include "zip/zip_match_pipeline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zip/testing/reference_zip_encoder.h"
#include "zip/testing/slack_sectors.h"
#include "zip/zip_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stretches of differing kinds one after another, so that the work per first byte shifts from
// block to block: text with zero tails, random bytes, long runs of a few values, zeros.
Bytes Mixed(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const size_t stretch = 500 + rng() % 6000;
    switch (rng() % 4) {
      case 0: {
        qvtest::SlackSectorsOptions options;
        options.seed = rng();
        options.variedText = rng() % 2 == 0;
        const Bytes text = qvtest::SlackSectors(stretch, options);
        out.insert(out.end(), text.begin(), text.end());
        break;
      }
      case 1:
        for (size_t i = 0; i < stretch; ++i) out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 2:
        while (out.size() < size && stretch > 0) {
          out.insert(out.end(), 1 + rng() % 400, static_cast<uint8_t>(rng() % 3 * 0x7F));
          if (rng() % 8 == 0) break;
        }
        break;
      default:
        out.insert(out.end(), stretch, 0);
        break;
    }
  }
  out.resize(size);
  return out;
}

struct Layout {
  uint32_t workers;
  uint32_t blockBytes;
};

void ExpectPlainStream(const Bytes& data, uint32_t compression, const Layout& layout,
                       const std::string& name) {
  Bytes stream;
  ASSERT_TRUE(ZipEncodeBufferWith(data.data(), static_cast<uint32_t>(data.size()), compression,
                                  stream, layout.workers, layout.blockBytes));
  const Bytes expected = ReferenceZipEncoder(compression).Encode(data);
  ASSERT_EQ(stream.size(), expected.size()) << name;
  EXPECT_TRUE(stream == expected) << name;
}

std::string Describe(const std::string& input, uint32_t compression, const Layout& layout) {
  return input + " compression " + std::to_string(compression) + " workers " +
         std::to_string(layout.workers) + " blocks of " + std::to_string(layout.blockBytes);
}

}  // namespace

TEST(ZipMatchPipeline, AnyWorkersAndBlocksGiveThePlainStream) {
  const Layout layouts[] = {{1, 480}, {2, 512}, {3, 1000}, {4, 4096}, {5, 777}, {8, 2048}};
  const Bytes inputs[] = {Mixed(60000, 1), Mixed(45000, 2)};
  for (size_t i = 0; i < std::size(inputs); ++i) {
    for (uint32_t compression = 1; compression <= 3; ++compression) {
      for (const Layout& layout : layouts) {
        ExpectPlainStream(inputs[i], compression, layout,
                          Describe("mixed " + std::to_string(i), compression, layout));
      }
    }
  }
}

TEST(ZipMatchPipeline, InputsEndingAroundBlockEdges) {
  // Level 1 (F = 30) in blocks of 512 bytes, level 3 (F = 240) in blocks of 480.
  struct Case {
    uint32_t compression;
    uint32_t blockBytes;
  };
  for (const Case c : {Case{1, 512}, Case{3, 480}}) {
    const uint32_t longest = ZipShapeForLevel(c.compression).longest;
    const uint32_t b = c.blockBytes;
    for (uint32_t size : {1u, longest - 1, longest, longest + 1, b - longest, b - longest + 1, b - 1,
                          b, b + 1, 2 * b - longest + 1, 2 * b + longest, 3 * b}) {
      for (const Bytes& data : {Mixed(size, size), Bytes(size, 0)}) {
        ExpectPlainStream(data, c.compression, {3, b},
                          Describe("size " + std::to_string(size), c.compression, {3, b}));
      }
    }
  }
}
