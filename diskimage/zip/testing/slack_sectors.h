// Sectors of text that end in a short zero tail, as the last cluster of every file on a card ends:
// the input that drives the encoder's match trees deepest. For the benchmark and the tests.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace qvtest {

struct SlackSectorsOptions {
  uint32_t sectorSize = 512;
  uint32_t shortestTail = 1;    // zero bytes at the end of each sector
  uint32_t longestTail = 239;
  uint32_t seed = 1;
  bool variedText = false;  // random printable bytes in place of words: fewer matches
};

inline std::vector<uint8_t> SlackSectors(size_t size, const SlackSectorsOptions& options = {}) {
  static const char* const words[] = {
      "sector ", "cluster ", "FAT16 ", "boot ", "volume ", "card\r\n", "image ", "the ", "of ",
      "0x7C00 ", "loader ", "root ", "config.sys ", "DEVICE=", "himem ", "PATH=C:\\DOS;",
      "autoexec ", "rem ", "set ", "echo off\r\n", "driver ", "int 13h ", "head ", "track "};
  constexpr uint32_t kWords = sizeof(words) / sizeof(words[0]);
  std::mt19937 rng(options.seed);
  std::vector<uint8_t> out;
  out.reserve(size + options.sectorSize);
  const uint32_t tailSpan = options.longestTail - options.shortestTail + 1;
  while (out.size() < size) {
    const uint32_t tail = options.shortestTail + rng() % tailSpan;
    const size_t textEnd = out.size() + options.sectorSize - tail;
    while (out.size() < textEnd) {
      for (const char* c = words[rng() % kWords]; *c != 0 && out.size() < textEnd; ++c) {
        out.push_back(static_cast<uint8_t>(*c));
      }
    }
    out.insert(out.end(), tail, 0);
  }
  out.resize(size);
  if (options.variedText) {
    std::mt19937 varied(options.seed);
    for (auto& b : out) {
      if (b != 0) b = static_cast<uint8_t>(32 + varied() % 95);
    }
  }
  return out;
}

}  // namespace qvtest
