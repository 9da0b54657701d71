/*
 * Derives the coder's sizes from a window and a longest match, and converts the stream header to
 * and from its little-endian bytes. Levels give fixed pairs, while sizes read from a header must
 * pass ZipShapeFromSizes first; both end in DeriveShape, so encoder and decoder agree on the
 * counts.
 */
#include "zip/zip_format.h"

#include "core/little_endian.h"

namespace {

ZipShape DeriveShape(uint32_t window, uint32_t longest) {
  ZipShape shape;
  shape.window = window;
  shape.longest = longest;
  // The smallest count that can number the whole window, at least 2: 8192 gives 13.
  uint32_t bits = 2;
  if (window > 4) {
    while ((1u << bits) < window) ++bits;
  }
  shape.positionBits = bits;
  // 256 literals plus the lengths 3 to F make F + 254 symbols. F = 240 gives 494 symbols, 987
  // nodes and root 986.
  shape.symbols = longest + 254;
  shape.nodes = 2 * shape.symbols - 1;
  shape.root = shape.nodes - 1;
  return shape;
}

}  // namespace

ZipShape ZipShapeForLevel(uint32_t compression) {
  if (compression == 1) return DeriveShape(1024, 30);
  if (compression == 2) return DeriveShape(4096, 60);
  return DeriveShape(8192, 240);
}

bool ZipShapeFromSizes(uint32_t window, uint32_t longest, ZipShape& shape) {
  const bool powerOfTwo = window != 0 && (window & (window - 1)) == 0;
  // Within these limits every derived count fits the 16-bit model and tree arrays.
  if (!powerOfTwo || longest < kZipMinMatch || window < 2 * longest || window > kZipMaxWindow) {
    return false;
  }
  shape = DeriveShape(window, longest);
  return true;
}

uint32_t ZipDecoderBlockSize(const ZipShape& shape) { return shape.window + 14 * shape.symbols; }

void StoreZipHeader(const ZipHeader& header, uint8_t bytes[kZipHeaderSize]) {
  Put32(bytes, header.magic);
  Put32(bytes + 4, header.size);
  Put16(bytes + 8, header.window);
  Put16(bytes + 10, header.longest);
}

ZipHeader LoadZipHeader(const uint8_t bytes[kZipHeaderSize]) {
  ZipHeader header;
  header.magic = Le32(bytes);
  header.size = Le32(bytes + 4);
  header.window = static_cast<uint16_t>(Le16(bytes + 8));
  header.longest = static_cast<uint16_t>(Le16(bytes + 10));
  return header;
}

uint32_t CheckZipHeader(const uint8_t* bytes, uint32_t got, uint64_t usableSize, ZipShape& shape) {
  constexpr uint32_t kBadData = 13;
  // The length is tested before anything is loaded, so a short header is not read past its end.
  if (got < kZipHeaderSize || usableSize > 0xFFFFFFFFu) return kBadData;
  const ZipHeader header = LoadZipHeader(bytes);
  if (header.magic != kZipMagic || header.size != usableSize) return kBadData;
  if (!ZipShapeFromSizes(header.window, header.longest, shape)) return kBadData;
  return 0;
}
