// Inputs shared by the compression tests.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qvc_test {

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

// English-like text with repeats at many distances.
inline std::vector<uint8_t> TextBytes(size_t n, uint32_t seed = 7) {
  static const char* words[] = {"card ",  "boot ",  "sector ", "the ",     "volume ", "image ",
                                "write ", "FAT16 ", "cluster ", "kernel ", "\n",      "of ",
                                "partition ", "table ", "loader ", "NK.BIN "};
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[rng() % 16];
    for (const char* p = w; *p && v.size() < n; ++p) v.push_back(uint8_t(*p));
  }
  return v;
}

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Executables of this machine that every Debian system has.
inline std::vector<std::string> MachineElfFiles() {
  std::vector<std::string> found;
  for (const char* p : {"/bin/ls", "/bin/bash", "/usr/bin/env", "/bin/sh"}) {
    auto bytes = FileBytes(p);
    if (bytes.size() > 4 && bytes[0] == 0x7F && bytes[1] == 'E') found.push_back(p);
  }
  return found;
}

}  // namespace qvc_test
