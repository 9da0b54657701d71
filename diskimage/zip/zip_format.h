// The "ziP" stream: its 12-byte header and the shape (window, longest match, derived sizes) that
// both the encoder and the decoder derive from it.
#pragma once
#include <cstdint>

constexpr uint32_t kZipMagic = 0x0050697A;  // 'z', 'i', 'P', 0
constexpr uint32_t kZipHeaderSize = 12;
constexpr uint8_t kZipBlank = 0x20;  // the window's initial fill
constexpr uint32_t kZipMinMatch = 3;
constexpr uint32_t kZipMaxWindow = 0x8000;  // the largest power of two in the 16-bit field
constexpr uint32_t kZipMaxLongest = kZipMaxWindow / 2;

struct ZipShape {
  uint32_t window = 0;        // N, a power of two
  uint32_t longest = 0;       // F, the longest match
  uint32_t positionBits = 0;  // P
  uint32_t symbols = 0;       // C = F + 254
  uint32_t nodes = 0;         // T = 2C - 1
  uint32_t root = 0;          // R = T - 1
};

// The shape written for a Compression value: 1 and 2 are the small levels, anything else level 3.
ZipShape ZipShapeForLevel(uint32_t compression);
// False when N and F break the format's limits (N a power of two, N >= 2F, F >= 3).
bool ZipShapeFromSizes(uint32_t window, uint32_t longest, ZipShape& shape);

// Bytes of the decoder's one zeroed work block (window and model); the encoder adds its match tree.
uint32_t ZipDecoderBlockSize(const ZipShape& shape);

struct ZipHeader {
  uint32_t magic = 0;
  uint32_t size = 0;  // uncompressed bytes
  uint16_t window = 0;
  uint16_t longest = 0;
};

// 0 when a stream header read as got bytes (of kZipHeaderSize) is one the decoder can restore onto
// a disk of usableSize bytes, with its shape; else 13 (short, wrong magic, other size, bad limits).
uint32_t CheckZipHeader(const uint8_t* bytes, uint32_t got, uint64_t usableSize, ZipShape& shape);

void StoreZipHeader(const ZipHeader& header, uint8_t bytes[kZipHeaderSize]);
ZipHeader LoadZipHeader(const uint8_t bytes[kZipHeaderSize]);
