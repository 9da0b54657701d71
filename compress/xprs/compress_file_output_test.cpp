// The compressed file stays byte for byte what this library has always written: a faster search
// must still choose the same items. The sizes and fingerprints below were taken before any of it
// was tuned for speed.
#include "xprs/compress_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/plain_lz77_decoder.h"
#include "testing/sample_data.h"
#include "testing/temp_folder.h"

namespace {

// FNV-1a, 64 bits.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
  // The starting value is also the fingerprint of an empty input, since the loop then never runs.
  uint64_t h = 0xcbf29ce484222325ull;
  // The xor must come before the multiply: FNV-1 does it the other way round and would match none
  // of the recorded values.
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

std::string Hex(uint64_t v) {
  // Sixteen hex digits and the terminator. The zero padding matters: the first case's fingerprint
  // starts with 00 and is compared as text.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::vector<uint8_t> Concatenated(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(CompressFileOutput, StaysByteIdentical) {
  using namespace qvc_test;
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    size_t size;
    const char* fingerprint;
  } cases[] = {
      {"text, one byte short of a block", TextBytes(65535), 12428, "00cc92e8fa31ea10"},
      {"text over four blocks", TextBytes(200000, 3), 38168, "41f6a26205613e8c"},
      {"repeats, one block", RepeatsBytes(65536, 1), 12946, "0919778b8198c485"},
      {"repeats over four blocks", RepeatsBytes(3 * 65536 + 17, 2), 40524, "f49b628fb2ee9a1d"},
      {"program, a block and a byte", ProgramLikeBytes(65537, 1), 21162, "9616e6fd35c59150"},
      {"program over five blocks", ProgramLikeBytes(5 * 65536, 2), 119232, "7083542297f4d2d0"},
      {"zeros over three blocks", std::vector<uint8_t>(131073, 0), 47, "c45e177d052feeb5"},
      {"noise, stored raw", RandomBytes(70000, 9), 70020, "91d637e0429f103f"},
      {"mixed", Concatenated({ProgramLikeBytes(100000, 3), RepeatsBytes(70000, 4), RandomBytes(5000, 5),
                              TextBytes(90000, 6), std::vector<uint8_t>(20000, 0xFF)}),
       73776, "fbb15409b49d1d7b"},
  };
  // All cases share these two paths, so each one overwrites the files of the case before it.
  TempFolder folder;
  std::string source = folder.Path("NK.BIN");
  std::string destination = folder.Path("NK.CMP");
  for (auto& c : cases) {
    WriteBytes(source, c.input);
    ASSERT_EQ(CompressFile(source.c_str(), destination.c_str()), 1) << c.what;
    auto file = FileBytes(destination);
    std::string error;
    auto decoded = ReadXprs(file, &error);
    // The round trip is checked before the size and fingerprint, so a broken container can be told
    // from a valid one that merely chose other items. Stopping here also keeps the dereference
    // below from touching an empty optional.
    ASSERT_TRUE(decoded.has_value()) << c.what << ": " << error;
    EXPECT_TRUE(*decoded == c.input) << c.what;
    // Raw storage still costs container fields: the noise case turns 70000 bytes into 70020.
    EXPECT_EQ(file.size(), c.size) << c.what;
    EXPECT_EQ(Hex(Fingerprint(file)), c.fingerprint) << c.what;
  }
}

}  // namespace
