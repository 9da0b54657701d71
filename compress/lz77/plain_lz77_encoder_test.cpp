/*
 * Tests the Plain LZ77 encoder together with the test decoder that the round trips rely on. Both
 * are first held to published streams, so an error they share would not go unnoticed there. The
 * later tests build inputs whose best encoding is known, such as a single run or a repeat at a
 * chosen distance, and compare stream sizes as well as decoded bytes. Each call of the Encode
 * helper sets up a fresh encoder and workspace, so nothing carries over between inputs.
 */
#include "lz77/plain_lz77_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"

namespace {

using qvc_test::DecodePlainLz77;

// The workspace is a vector of 64-bit words to give the encoder's tables their alignment, with one
// word added because the division by 8 rounds down. Empty input gets a workspace for one byte,
// while its output buffer still has 8 bytes, enough for the lone flag word.
std::vector<uint8_t> Encode(const std::vector<uint8_t>& input, uint32_t depth = 64) {
  uint32_t maxInput = input.empty() ? 1 : uint32_t(input.size());
  std::vector<uint64_t> workspace(qvc::PlainLz77Encoder::WorkspaceBytes(maxInput) / 8 + 1);
  qvc::PlainLz77Encoder encoder(workspace.data(), maxInput, depth);
  std::vector<uint8_t> out(qvc::PlainLz77Encoder::MaxEncodedSize(uint32_t(input.size())));
  size_t n = encoder.Encode(input.data(), uint32_t(input.size()), out.data());
  out.resize(n);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> v;
  // Steps by three characters, two digits and a separator: "17 00 " gives 0x17 at index 0 and 0x00
  // at index 3.
  for (size_t i = 0; i + 1 < hex.size(); i += 3) v.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return v;
}

// A failed ASSERT here leaves only this helper; the calling test goes on with its next input.
void ExpectRoundTrip(const std::vector<uint8_t>& input, const std::string& what) {
  auto stream = Encode(input);
  auto decoded = DecodePlainLz77(stream);
  ASSERT_TRUE(decoded.has_value()) << what;
  EXPECT_TRUE(*decoded == input) << what;
  EXPECT_LE(stream.size(), qvc::PlainLz77Encoder::MaxEncodedSize(uint32_t(input.size()))) << what;
}

// The two Plain LZ77 examples printed in the format's public description.
struct PublishedExample {
  std::string text;
  std::string stream;
};
// The second stream is 3 literals and a match of 297 bytes at offset 3. Its first word, 17 00, is
// (3 - 1) * 8 + 7, where 7 says the length goes on; the half-byte 0f and the byte ff are full too,
// so 26 01 holds 0x0126 = 294, the length less 3.
std::vector<PublishedExample> PublishedExamples() {
  std::string abc;
  for (int i = 0; i < 100; ++i) abc += "abc";
  return {{"abcdefghijklmnopqrstuvwxyz",
           "3f 00 00 00 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74 75 76 77 78 79 7a "},
          {abc, "ff ff ff 1f 61 62 63 17 00 0f ff 26 01 "}};
}

TEST(PlainLz77Decoder, DecodesThePublishedExamples) {
  for (const auto& example : PublishedExamples()) {
    auto decoded = DecodePlainLz77(Hex(example.stream));
    ASSERT_TRUE(decoded.has_value()) << example.text;
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), example.text);
  }
}

TEST(PlainLz77Encoder, ProducesThePublishedExamples) {
  for (const auto& example : PublishedExamples()) {
    EXPECT_EQ(Encode(Bytes(example.text)), Hex(example.stream)) << example.text;
  }
}

TEST(PlainLz77Decoder, RejectsStreamsThatReachOutsideTheBuffers) {
  struct Case {
    const char* what;
    std::string stream;
  } cases[] = {
      {"no flag word", "ff ff "},
      {"match before the first byte", "ff ff ff 7f 00 00 "},
      {"offset beyond the output", "ff ff ff 3f 61 08 00 "},
      {"literal past the end", "00 00 00 00 61 "},
      {"half-byte missing", "ff ff ff 3f 61 07 00 "},
      {"wide length below its floor", "ff ff ff 3f 61 07 00 0f ff 05 00 "},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodePlainLz77(Hex(c.stream)).has_value()) << c.what;
}

TEST(PlainLz77Encoder, EmptyInputIsOneFlagWordOfOnes) {
  // With no items, all 32 flag bits are filler ones, like the unused low bits of the flag words in
  // the published streams.
  EXPECT_EQ(Encode({}), Hex("ff ff ff ff "));
  EXPECT_TRUE(DecodePlainLz77(Hex("ff ff ff ff "))->empty());
}

// One literal followed by a run: a single match of length n - 1 at offset 1, so every length form
// of the format shows up, including the half-byte shared by consecutive matches.
TEST(PlainLz77Encoder, EveryLengthFormRoundTripsWithItsExactSize) {
  // The lengths sit on both sides of each step in record size. For 24, 24 - 3 - 7 = 14 still fits
  // the half-byte; 25 gives 15, which marks it full and adds a byte. For 279 that byte holds 279 -
  // 3 - 7 - 15 = 254; 280 would need 255, the mark for a 16-bit length, so the record grows by two
  // bytes.
  struct Case {
    uint32_t matchLength;
    size_t expectedSize;  // flags + literal + match record (+ trailing flag word at 32 items)
  } cases[] = {
      {3, 4 + 1 + 2},      {9, 4 + 1 + 2},       {10, 4 + 1 + 3},     {24, 4 + 1 + 3},
      {25, 4 + 1 + 4},     {279, 4 + 1 + 4},     {280, 4 + 1 + 6},    {65535, 4 + 1 + 6},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> input(c.matchLength + 1, 'z');
    auto stream = Encode(input);
    EXPECT_EQ(stream.size(), c.expectedSize) << c.matchLength;
    auto decoded = DecodePlainLz77(stream);
    ASSERT_TRUE(decoded.has_value()) << c.matchLength;
    EXPECT_TRUE(*decoded == input) << c.matchLength;
  }
}

TEST(PlainLz77Encoder, LengthBeyondSixteenBitsUsesTheThirtyTwoBitForm) {
  // One literal leaves a match of 200000; less 3 that is 199997, above the 65535 a 16-bit field
  // can hold.
  std::vector<uint8_t> input(200001, 0);
  auto stream = Encode(input);
  // flags, literal, metadata, half-byte, 255, 16-bit zero, 32-bit length
  EXPECT_EQ(stream.size(), size_t(4 + 1 + 2 + 1 + 1 + 2 + 4));
  auto decoded = DecodePlainLz77(stream.data(), stream.size(), 1u << 20);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == input);
}

TEST(PlainLz77Encoder, ConsecutiveLongMatchesShareHalfBytes) {
  // Runs of different bytes, each long enough to need a half-byte, separated by new literals.
  std::vector<uint8_t> input;
  // Run r becomes a literal and a match of 12 + r at offset 1, so the lengths are 12 to 18, all
  // within the 10 to 24 that take exactly one half-byte. Seven half-bytes pack into four bytes,
  // the last one half used, and the 14 items fit one flag word.
  for (int run = 0; run < 7; ++run) {
    input.push_back(uint8_t('A' + run));
    input.insert(input.end(), 12 + run, uint8_t('A' + run));
  }
  auto stream = Encode(input);
  auto decoded = DecodePlainLz77(stream);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == input);
  // 7 literals + 7 matches of 2 bytes + 4 shared half-bytes + one flag word.
  EXPECT_EQ(stream.size(), size_t(7 + 14 + 4 + 4));
}

TEST(PlainLz77Encoder, UsesTheWholeWindowAndNothingBeyondIt) {
  for (uint32_t distance : {8191u, 8192u, 8193u}) {
    auto input = qvc_test::RandomBytes(distance, distance);
    // Repeats the first 200 bytes, so the only long match lies exactly distance bytes back.
    input.insert(input.end(), input.begin(), input.begin() + 200);
    auto stream = Encode(input);
    auto decoded = DecodePlainLz77(stream);
    ASSERT_TRUE(decoded.has_value()) << distance;
    EXPECT_TRUE(*decoded == input) << distance;
    size_t literalsOnly = qvc::PlainLz77Encoder::MaxEncodedSize(uint32_t(input.size()));
    if (distance <= 8192) {
      // Inside the window, 200 literals and their 25 bytes of flags shrink to a 4-byte match
      // record, well over the 150 bytes asked for.
      EXPECT_LT(stream.size() + 150, literalsOnly) << distance;
    } else {
      // Past the window the repeat has to go out as literals. The 20 bytes of slack cover the
      // rounding in MaxEncodedSize and a few short matches that random data holds by chance.
      EXPECT_GT(stream.size() + 20, literalsOnly) << distance;
    }
  }
}

TEST(PlainLz77Encoder, FlagWordBoundariesRoundTrip) {
  // Item counts around multiples of 32, all literals and all matches.
  for (size_t n : {31u, 32u, 33u, 63u, 64u, 65u, 96u}) {
    ExpectRoundTrip(std::vector<uint8_t>(qvc_test::RandomBytes(n, uint32_t(n))), "literals " + std::to_string(n));
    std::vector<uint8_t> matches;
    for (size_t i = 0; i < n; ++i) {
      auto piece = qvc_test::RandomBytes(3, uint32_t(i % 5));
      matches.insert(matches.end(), piece.begin(), piece.end());
    }
    ExpectRoundTrip(matches, "matches " + std::to_string(n));
  }
}

TEST(PlainLz77Encoder, RoundTripsMixedInputs) {
  ExpectRoundTrip(qvc_test::TextBytes(65536), "text");
  ExpectRoundTrip(qvc_test::RandomBytes(65536, 1), "random");
  ExpectRoundTrip(std::vector<uint8_t>(65536, 0), "zeros");
  for (const auto& path : qvc_test::MachineElfFiles()) {
    auto bytes = qvc_test::FileBytes(path);
    // Takes one 65536-byte block out of every three. A 200000-byte file is tested at 0 and at
    // 196608, where the block is cut to the remaining 3392 bytes. Where no ELF files are found,
    // this loop checks nothing.
    for (size_t start = 0; start < bytes.size(); start += 65536 * 3) {
      size_t end = std::min(bytes.size(), start + 65536);
      ExpectRoundTrip(std::vector<uint8_t>(bytes.begin() + start, bytes.begin() + end), path);
    }
  }
}

TEST(PlainLz77Encoder, RefusesInputLongerThanItsWorkspace) {
  std::vector<uint64_t> workspace(qvc::PlainLz77Encoder::WorkspaceBytes(16) / 8 + 1);
  qvc::PlainLz77Encoder encoder(workspace.data(), 16, 8);
  // The output has room for all 17 bytes, so the only limit exceeded is the workspace's. Encode
  // compares the length before it touches its tables, which were sized for 16.
  std::vector<uint8_t> in(17, 1), out(qvc::PlainLz77Encoder::MaxEncodedSize(17));
  EXPECT_EQ(encoder.Encode(in.data(), 17, out.data()), 0u);
}

}  // namespace
