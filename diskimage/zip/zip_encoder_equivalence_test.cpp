// The encoder's streams are fixed to the last bit: a plain byte-by-byte encoder must write the same
// bytes, and streams recorded from the first encoder must not change.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zip/testing/reference_zip_encoder.h"
#include "zip/testing/slack_sectors.h"
#include "zip/zip_memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t size, uint32_t seed, uint32_t alphabet = 256) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng() % alphabet);
  return out;
}

// Runs of one byte of random lengths between varied bytes: long runs, runs just under and over the
// longest match, runs that wrap around the ring.
Bytes Runs(size_t size, uint32_t seed, uint32_t longestRun) {
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const uint8_t value = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng() % 4);
    out.insert(out.end(), 1 + rng() % longestRun, value);
    const uint32_t varied = rng() % 6;
    for (uint32_t i = 0; i < varied; ++i) out.push_back(static_cast<uint8_t>(rng()));
  }
  out.resize(size);
  return out;
}

Bytes Blanks(size_t size) { return Bytes(size, 0x20); }

Bytes Slack(size_t size, uint32_t shortest, uint32_t longest, uint32_t sector, uint32_t seed,
            bool variedText = false) {
  qvtest::SlackSectorsOptions options;
  options.shortestTail = shortest;
  options.longestTail = longest;
  options.sectorSize = sector;
  options.seed = seed;
  options.variedText = variedText;
  return qvtest::SlackSectors(size, options);
}

// Random printable bytes in place of the words: varied data between the zero tails.
Bytes VariedSlack(size_t size, uint32_t shortest, uint32_t longest, uint32_t seed) {
  return Slack(size, shortest, longest, 512, seed, true);
}

uint64_t Fnv1a(const Bytes& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

struct Input {
  std::string name;
  Bytes data;
};

std::vector<Input> RecordedInputs() {
  return {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two blanks", Blanks(2)},
      {"blanks 300", Blanks(300)},
      {"zeros 20000", Bytes(20000, 0)},
      {"random 9000", Random(9000, 1)},
      {"four letters 30000", Random(30000, 2, 4)},
      {"runs 60000", Runs(60000, 3, 300)},
      {"slack 1-239", Slack(120000, 1, 239, 512, 4)},
      {"slack 230-239", Slack(120000, 230, 239, 512, 5)},
      {"varied slack 200-239", VariedSlack(120000, 200, 239, 6)},
      {"varied slack 1-60", VariedSlack(60000, 1, 60, 7)},
  };
}

// FNV-1a of the whole stream for each recorded input at compression 1, 2 and 3, recorded from the
// encoder that walked the trees without run lengths.
struct Recorded {
  const char* name;
  uint64_t hash[3];
};
const Recorded kRecorded[] = {
#include "zip/testing/recorded_stream_hashes.inc"
};

}  // namespace

TEST(ZipEncoderEquivalence, StreamsMatchTheRecordedOnes) {
  const std::vector<Input> inputs = RecordedInputs();
  ASSERT_EQ(inputs.size(), sizeof(kRecorded) / sizeof(kRecorded[0]));
  for (size_t i = 0; i < inputs.size(); ++i) {
    ASSERT_EQ(inputs[i].name, kRecorded[i].name);
    for (uint32_t level = 1; level <= 3; ++level) {
      Bytes stream;
      ASSERT_TRUE(ZipEncodeBuffer(inputs[i].data.data(), static_cast<uint32_t>(inputs[i].data.size()),
                                  level, stream));
      EXPECT_EQ(Fnv1a(stream), kRecorded[i].hash[level - 1]) << inputs[i].name << " level " << level;
    }
  }
}

TEST(ZipEncoderEquivalence, StreamsMatchThePlainEncoder) {
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases;
  for (uint32_t seed = 10; seed < 14; ++seed) {
    std::mt19937 rng(seed);
    const uint32_t shortest = 1 + rng() % 239;
    const uint32_t longest = shortest + rng() % (240 - shortest);
    const uint32_t sector = 64u << (rng() % 4);
    if (shortest < sector) {
      cases.push_back({"slack " + std::to_string(seed), Slack(24000, shortest, std::min(longest, sector - 1), sector, seed)});
    }
    cases.push_back({"varied slack " + std::to_string(seed), VariedSlack(24000, shortest, longest, seed)});
    cases.push_back({"runs " + std::to_string(seed), Runs(20000, seed, 20 + rng() % 600)});
    cases.push_back({"small alphabet " + std::to_string(seed), Random(12000, seed, 2 + seed % 3)});
  }
  // Inputs around the longest matches, where the window's first strings hold unfilled bytes.
  for (uint32_t size : {3u, 29u, 30u, 31u, 59u, 60u, 61u, 239u, 240u, 241u, 1025u, 8193u}) {
    cases.push_back({"zeros " + std::to_string(size), Bytes(size, 0)});
    cases.push_back({"runs " + std::to_string(size), Runs(size, size, 40)});
  }
  for (const Case& c : cases) {
    // Any compression value beyond 2 is level 3: one such value stands for them on the small inputs.
    std::vector<uint32_t> compressions = {1, 2, 3};
    if (c.data.size() < 10000) compressions.push_back(0x0107);
    for (uint32_t compression : compressions) {
      Bytes stream;
      ASSERT_TRUE(ZipEncodeBuffer(c.data.data(), static_cast<uint32_t>(c.data.size()), compression, stream));
      const Bytes expected = ReferenceZipEncoder(compression).Encode(c.data);
      ASSERT_EQ(stream.size(), expected.size()) << c.name << " compression " << compression;
      ASSERT_TRUE(stream == expected) << c.name << " compression " << compression;
    }
  }
}
