/*
 * Checks the "ziP" coder from outside, through the memory functions alone. Generated inputs go
 * through Encode, and the stream is then restored and compared, taken apart into tokens by
 * ParseZipTokens, or damaged to see how decoding fails. The generators use fixed seeds, so a
 * failure comes back with the same bytes on the next run. The decode tests hold to one rule: a
 * refused header restores nothing, while a later failure may leave bytes already restored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zip/zip_format.h"
#include "zip/zip_memory.h"
#include "zip/testing/zip_token_parser.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The seed is fixed, so a shorter text is always the beginning of a longer one. The final resize
// may cut the last word.
Bytes Text(size_t size) {
  static const char* words[] = {"sector ", "cluster ", "FAT16 ", "boot ", "volume ", "card\r\n",
                                "image ", "the ", "of ", "0x7C00 ", "loader ", "root "};
  std::mt19937 rng(3);
  Bytes out;
  while (out.size() < size) {
    const char* w = words[rng() % 12];
    out.insert(out.end(), w, w + strlen(w));
  }
  out.resize(size);
  return out;
}

Bytes Random(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

// Zeros with islands of text and random bytes, as a card image looks.
Bytes Mixed(size_t size) {
  // For 300000 bytes the text fills 37500 to 112500 and the noise 150000 to 187500, with zeros
  // before, between and after. The islands cannot overlap, as 1/8 + 1/4 of the size is less than
  // 1/2.
  Bytes out(size, 0);
  const Bytes text = Text(size / 4);
  const Bytes noise = Random(size / 8, 9);
  std::copy(text.begin(), text.end(), out.begin() + size / 8);
  std::copy(noise.begin(), noise.end(), out.begin() + size / 2);
  return out;
}

// EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
// void.
Bytes Encode(const Bytes& data, uint32_t compression) {
  Bytes stream;
  EXPECT_TRUE(ZipEncodeBuffer(data.data(), static_cast<uint32_t>(data.size()), compression, stream));
  return stream;
}

// A failed ASSERT leaves only this helper, so the caller's loop goes on to its next input.
void ExpectRoundTrip(const Bytes& data, uint32_t compression, const std::string& what) {
  const Bytes stream = Encode(data, compression);
  Bytes restored;
  ASSERT_EQ(ZipDecodeBuffer(stream.data(), stream.size(), data.size(), restored), 0u)
      << what << " level " << compression;
  ASSERT_TRUE(restored == data) << what << " level " << compression;
}

}  // namespace

TEST(ZipRoundTrip, ManyInputsAtEveryLevel) {
  struct Input {
    std::string what;
    Bytes data;
  };
  std::vector<Input> inputs = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"two blanks", {0x20, 0x20}},
      {"zeros 64 KiB", Bytes(65536, 0)},
      {"blanks 20000", Bytes(20000, 0x20)},
      {"text 100000", Text(100000)},
      {"random 70000", Random(70000, 1)},
      {"mixed 300000", Mixed(300000)},
      {"0xFF 5000", Bytes(5000, 0xFF)},
  };
  // Sizes around the windows and longest matches of the three levels.
  for (size_t size : {29, 30, 31, 59, 60, 61, 239, 240, 241, 1023, 1024, 1025, 4095, 4096, 4097,
                      8191, 8192, 8193, 16385}) {
    inputs.push_back({"text " + std::to_string(size), Text(size)});
    inputs.push_back({"random " + std::to_string(size), Random(size, static_cast<uint32_t>(size))});
  }
  for (const Input& input : inputs) {
    // 263 lies outside levels 1 to 3 and must still round-trip: the decoder is never given this
    // number and takes the shape from the header.
    for (uint32_t compression : {1u, 2u, 3u, 256u + 7u}) {
      ExpectRoundTrip(input.data, compression, input.what);
    }
  }
}

TEST(ZipRoundTrip, CompressesWhatRepeats) {
  const Bytes zeros(1 << 20, 0);
  const Bytes text = Text(1 << 18);
  // At level 3 a match covers at most 240 bytes, so 1048576 zeros need at least 4370 tokens. The
  // limit of 10485 bytes leaves each about 19 bits.
  EXPECT_LT(Encode(zeros, 3).size(), zeros.size() / 100);
  EXPECT_LT(Encode(text, 3).size(), text.size() / 3);
  const Bytes noise = Random(1 << 16, 4);
  // Random bytes may grow, but by no more than an eighth: 65536 bytes must stay below 73728.
  EXPECT_LT(Encode(noise, 3).size(), noise.size() + noise.size() / 8);
}

TEST(ZipRoundTrip, HeaderCarriesSizeAndShape) {
  const Bytes data = Text(777);
  for (uint32_t compression : {1u, 2u, 3u}) {
    const Bytes stream = Encode(data, compression);
    const ZipHeader header = LoadZipHeader(stream.data());
    const ZipShape shape = ZipShapeForLevel(compression);
    EXPECT_EQ(header.magic, kZipMagic);
    EXPECT_EQ(header.size, 777u);
    EXPECT_EQ(header.window, shape.window);
    EXPECT_EQ(header.longest, shape.longest);
  }
}

TEST(ZipRoundTrip, EmptyInputIsTheHeaderAlone) {
  EXPECT_EQ(Encode({}, 3).size(), kZipHeaderSize);
}

// Worked out by hand from the initial model: the parent of position k is C + k / 2, so the leaf of
// 'A' (65) at level 1 (C = 284) climbs 65, 316, 442, 505, 536, 552, 560, 564 to the root 566; their
// low bits, root side first, are 0000 1001.
TEST(ZipRoundTrip, OneLiteralStreamBitForBit) {
  // The header takes twelve bytes: magic, size 1, window 0x0400 = 1024 and longest 30, low bytes
  // first. The eight code bits then fill exactly one byte, 0x09.
  const Bytes expected = {'z', 'i', 'P', 0, 1, 0, 0, 0, 0x00, 0x04, 30, 0, 0x09};
  EXPECT_EQ(Encode({'A'}, 1), expected);
}

// Each call sets up its own workspaces and worker threads; neither earlier memory contents nor
// thread timing may show in the stream.
TEST(ZipRoundTrip, SameInputSameBytes) {
  const Bytes data = Mixed(50000);
  EXPECT_EQ(Encode(data, 2), Encode(data, 2));
}

TEST(ZipTokens, LeadingBlanksMatchTheBlankWindow) {
  const Bytes data = Bytes(100, 0x20);
  for (uint32_t compression : {1u, 2u, 3u}) {
    const auto tokens = ParseZipTokens(Encode(data, compression));
    ASSERT_FALSE(tokens.empty());
    // No input comes before position 0, so a match there can only point into the window's initial
    // blanks.
    EXPECT_GE(tokens[0].length, 3u) << "level " << compression;
  }
}

TEST(ZipTokens, PositionsTakeTheLevelsBits) {
  // A repeat at a distance only level 3 reaches; the parser reads P bits per position.
  Bytes data = Random(6000, 5);
  // The first 200 bytes come again at distance 6000, beyond a window of 4096 but within one of
  // 8192.
  data.insert(data.end(), data.begin(), data.begin() + 200);
  for (uint32_t compression : {1u, 2u, 3u}) {
    const auto tokens = ParseZipTokens(Encode(data, compression));
    uint64_t total = 0;
    for (const auto& token : tokens) total += token.length;
    // A literal counts as length 1, so the lengths add up to the input. Reading the wrong number
    // of position bits would throw the parser off and the sum with it.
    EXPECT_EQ(total, data.size());
    const bool reachesBack =
        std::any_of(tokens.begin(), tokens.end(), [](const ZipToken& t) { return t.distance == 6000; });
    EXPECT_EQ(reachesBack, compression == 3) << "level " << compression;
  }
}

TEST(ZipTokens, LengthTwoIsWrittenAsALiteral) {
  // "Qz" repeats but nothing of three bytes does.
  const Bytes data = {'Q', 'z', 'a', 'b', 'Q', 'z', 'c', 'd', 'e'};
  const auto tokens = ParseZipTokens(Encode(data, 1));
  // Writing the second "Qz" as a match would give eight tokens for these nine bytes.
  ASSERT_EQ(tokens.size(), data.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(tokens[i].length, 1u);
    EXPECT_EQ(tokens[i].literal, data[i]);
  }
}

TEST(ZipTokens, NearestOfEqualMatchesIsWritten) {
  // The last "abcd" meets the copies at 0 and at 5 on its way down the tree: the nearer one wins.
  const std::string text = "abcdBabcdDabcdEQ";
  const auto tokens = ParseZipTokens(Encode(Bytes(text.begin(), text.end()), 1));
  ASSERT_GE(tokens.size(), 3u);
  // The last three tokens are the match at position 10, then 'E' and 'Q'. Distance 5 is the copy
  // at 5; the copy at 0 would give 10.
  const ZipToken& last = tokens[tokens.size() - 3];
  EXPECT_EQ(last.length, 4u);
  EXPECT_EQ(last.distance, 5u);
  EXPECT_EQ(tokens[tokens.size() - 2].literal, 'E');
}

TEST(ZipTokens, ModelRebuildIsFollowedByTheDecoder) {
  // Far more than 32768 symbols, so the model halves its weights several times on both sides.
  const Bytes data = Random(200000, 11);
  const auto tokens = ParseZipTokens(Encode(data, 1));
  // Random bytes seldom repeat three in a row within 1024 bytes, so nearly all 200000 become
  // tokens of their own, well over the 98304 asked for.
  EXPECT_GT(tokens.size(), 3u * 32768u);
  ExpectRoundTrip(data, 1, "random 200000");
}

TEST(ZipDecode, SizeMismatchRestoresNothing) {
  const Bytes data = Text(5000);
  const Bytes stream = Encode(data, 2);
  Bytes restored;
  // The header says 5000, so one less and one more are both refused before any byte is decoded.
  EXPECT_EQ(ZipDecodeBuffer(stream.data(), stream.size(), 4999, restored), 13u);
  EXPECT_EQ(ZipDecodeBuffer(stream.data(), stream.size(), 5001, restored), 13u);
  EXPECT_TRUE(restored.empty());
}

TEST(ZipDecode, BadHeadersRestoreNothing) {
  const Bytes stream = Encode(Text(3000), 1);
  // at is an offset into the stream: the magic starts at 0, the window at 8 and the longest match
  // at 10.
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  } cases[] = {{"magic", 0, 'Z'}, {"window 1000", 8, 0xE8}, {"window 1025", 8, 0x01},
               {"longest 2", 10, 2}, {"longest beyond half the window", 11, 0x02}};
  for (const Case& c : cases) {
    Bytes broken = stream;
    broken[c.at] = c.value;
    // The window needs both of its bytes set: 0x03E8 is 1000 and 0x0401 is 1025. For the last
    // case, 0x02 at 11 above the 30 already at 10 makes 542, more than half of 1024.
    if (c.at == 8) broken[9] = c.value == 0xE8 ? 0x03 : 0x04;
    Bytes restored;
    EXPECT_EQ(ZipDecodeBuffer(broken.data(), broken.size(), 3000, restored), 13u) << c.what;
    EXPECT_TRUE(restored.empty()) << c.what;
  }
  Bytes restored;
  EXPECT_EQ(ZipDecodeBuffer(stream.data(), 11, 3000, restored), 13u);
}

TEST(ZipDecode, CutShortRestoresWhatItHadThenFails) {
  const Bytes data = Mixed(100000);
  for (uint32_t compression : {1u, 3u}) {
    const Bytes stream = Encode(data, compression);
    for (size_t keep : {size_t{kZipHeaderSize}, size_t{kZipHeaderSize} + 1, stream.size() / 3,
                        stream.size() - 1}) {
      Bytes restored;
      EXPECT_EQ(ZipDecodeBuffer(stream.data(), keep, data.size(), restored), 13u) << keep;
      EXPECT_LT(restored.size(), data.size());
      EXPECT_TRUE(std::equal(restored.begin(), restored.end(), data.begin())) << keep;
      // Only the cut by a single byte gets here; by then the bulk of the data must have come out.
      if (keep > stream.size() / 2) {
        EXPECT_GT(restored.size(), data.size() / 4);
      }
    }
  }
}

TEST(ZipDecode, EveryCutNearTheEndFails) {
  // The last bytes are where the decoder stops taking whole words; each cut is its own block, so
  // that a read past it is caught.
  const Bytes data = Mixed(30000);
  for (uint32_t compression : {1u, 2u, 3u}) {
    const Bytes stream = Encode(data, compression);
    // Even the shortest cut, 20 bytes off, then still holds more than four bytes after the header.
    ASSERT_GT(stream.size(), kZipHeaderSize + 24);
    for (size_t keep = stream.size() - 20; keep <= stream.size(); ++keep) {
      const Bytes cut(stream.begin(), stream.begin() + keep);
      Bytes restored;
      const uint32_t error = ZipDecodeBuffer(cut.data(), cut.size(), data.size(), restored);
      EXPECT_EQ(error, keep == stream.size() ? 0u : 13u) << compression << " " << keep;
      EXPECT_TRUE(std::equal(restored.begin(), restored.end(), data.begin())) << keep;
    }
  }
}

TEST(ZipDecode, DamagedStreamsFailCleanlyOrRestoreInFull) {
  // Flipped bits, overwritten runs and cuts anywhere: the outcome is a full restore or 13, never
  // more bytes than asked for.
  const Bytes data = Mixed(20000);
  std::mt19937 rng(11);
  for (uint32_t compression : {1u, 2u, 3u}) {
    const Bytes stream = Encode(data, compression);
    const size_t body = stream.size() - kZipHeaderSize;
    for (int round = 0; round < 60; ++round) {
      Bytes damaged = stream;
      // Damage starts behind the header, so the header check passes and the decoder itself meets
      // the bad bits.
      const size_t at = kZipHeaderSize + rng() % body;
      switch (round % 3) {
        case 0:
          damaged[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          for (size_t i = at; i < std::min(damaged.size(), at + 16); ++i) {
            damaged[i] = static_cast<uint8_t>(rng());
          }
          break;
        default:
          damaged[at] = static_cast<uint8_t>(rng());
          damaged.resize(at + 1 + rng() % 8 < damaged.size() ? at + 1 + rng() % 8 : damaged.size());
          break;
      }
      Bytes restored;
      const uint32_t error = ZipDecodeBuffer(damaged.data(), damaged.size(), data.size(), restored);
      EXPECT_TRUE(error == 0 || error == 13) << error;
      // Only the size is compared: changed bits can decode to other bytes of the same total
      // length, which the stream has no means to tell.
      if (error == 0) {
        EXPECT_EQ(restored.size(), data.size());
      } else {
        EXPECT_LE(restored.size(), data.size());
      }
    }
  }
}

TEST(ZipDecode, MatchPastTheEndFails) {
  // A stream of 1000 zeros, restored as if it held 1000 bytes but cut to 998 in the header.
  const Bytes data(1000, 0);
  Bytes stream = Encode(data, 1);
  const auto tokens = ParseZipTokens(stream);
  // A last match of at least 3 bytes begins at 997 or before and ends at 1000, so it crosses the
  // new end at 998.
  ASSERT_GT(tokens.back().length, 2u);
  stream[4] = static_cast<uint8_t>(998 & 0xFF);
  stream[5] = static_cast<uint8_t>(998 >> 8);
  Bytes restored;
  EXPECT_EQ(ZipDecodeBuffer(stream.data(), stream.size(), 998, restored), 13u);
  // The match is carried out up to the end and only its excess is refused, so all 998 bytes are
  // there despite the 13.
  EXPECT_EQ(restored.size(), 998u);
}
