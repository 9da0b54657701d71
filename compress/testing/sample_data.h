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

// Earlier pieces copied again at distances up to beyond the window, partly altered, between runs of
// noise: many candidate matches of every length, as a match finder meets them in real files.
inline std::vector<uint8_t> RepeatsBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v;
  while (v.size() < n) {
    uint32_t kind = rng() % 8;
    if (v.size() < 16 || kind < 2) {
      for (uint32_t k = rng() % 24 + 1; k--;) v.push_back(uint8_t(rng()));
    } else if (kind == 2) {
      size_t run = rng() % 60 + 1;
      uint8_t fill = uint8_t(rng() % 3 ? 0 : rng());
      v.insert(v.end(), run, fill);
    } else {
      uint32_t reach = rng() % 2 ? 12000 : 300;
      size_t distance = size_t(rng() % reach) + 1;
      if (distance > v.size()) distance = v.size();
      size_t length = kind == 3 ? rng() % 300 + 3 : rng() % 30 + 3;
      size_t from = v.size() - distance;
      for (size_t k = 0; k < length; ++k) v.push_back(v[from + k]);
      if (rng() % 2) v.back() ^= uint8_t(rng() | 1);
    }
  }
  v.resize(n);
  return v;
}

// Resembles an executable: code made of a few hundred instruction shapes with varying operands,
// tables of rising addresses, names, and zero padding.
inline std::vector<uint8_t> ProgramLikeBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> shapes(300);
  for (auto& shape : shapes) {
    shape.resize(rng() % 7 + 2);
    for (auto& b : shape) b = uint8_t(rng() % 4 ? rng() % 32 + 0x40 : rng());
  }
  auto names = TextBytes(4096, seed);
  std::vector<uint8_t> v;
  uint64_t address = 0x401000;
  while (v.size() < n) {
    switch (rng() % 6) {
      case 0:
      case 1:
      case 2:
        for (uint32_t k = rng() % 200 + 20; k--;) {
          // Mostly the 40 common shapes, sometimes a rare one (each draw in its own statement,
          // so every compiler makes the same bytes).
          size_t pick = rng() % 40;
          if (rng() % 4 == 0) pick += rng() % 260;
          const auto& shape = shapes[pick];
          v.insert(v.end(), shape.begin(), shape.end());
          if (rng() % 3 == 0) {
            uint32_t operand = rng() % 4096;
            for (int b = 0; b < 4; ++b) v.push_back(uint8_t(operand >> (8 * b)));
          }
        }
        break;
      case 3:
        for (uint32_t k = rng() % 100 + 4; k--;) {
          address += rng() % 64 + 8;
          for (int b = 0; b < 8; ++b) v.push_back(uint8_t(address >> (8 * b)));
        }
        break;
      case 4: {
        size_t from = rng() % (names.size() - 256);
        v.insert(v.end(), names.begin() + from, names.begin() + from + rng() % 256);
        v.push_back(0);
        break;
      }
      default:
        v.insert(v.end(), rng() % 2000, uint8_t(0));
    }
  }
  v.resize(n);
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
