// Splits a whole "ziP" stream into its literals and matches, for tests that check what the encoder
// chose rather than only what comes back.
#pragma once
#include <cstdint>
#include <vector>

#include "zip/bit_packing.h"
#include "zip/huffman_model.h"
#include "zip/zip_format.h"

struct ZipToken {
  uint32_t length = 1;    // 1 for a literal
  uint32_t literal = 0;   // the byte of a literal
  uint32_t distance = 0;  // how far back a match starts (its position value + 1)
};

inline std::vector<ZipToken> ParseZipTokens(const std::vector<uint8_t>& stream) {
  std::vector<ZipToken> tokens;
  if (stream.size() < kZipHeaderSize) return tokens;
  const ZipHeader header = LoadZipHeader(stream.data());
  ZipShape shape;
  if (!ZipShapeFromSizes(header.window, header.longest, shape)) return tokens;
  struct Source {
    const std::vector<uint8_t>& bytes;
    size_t at = kZipHeaderSize;
    bool Next(uint8_t& b) {
      if (at >= bytes.size()) return false;
      b = bytes[at++];
      return true;
    }
  } source{stream};
  BitReader<Source> bits(source);
  std::vector<uint16_t> memory(HuffmanModel::MemoryBytes(shape) / 2);
  HuffmanModel model;
  model.Attach(memory.data(), shape);
  model.Reset();
  uint64_t left = header.size;
  while (left > 0) {
    ZipToken token;
    const uint32_t symbol = model.DecodeSymbol(bits);
    if (symbol < 256) {
      token.literal = symbol;
    } else {
      token.length = symbol - 253;
      token.distance = bits.Bits(shape.positionBits) + 1;
    }
    tokens.push_back(token);
    left -= token.length < left ? token.length : left;
  }
  return tokens;
}
