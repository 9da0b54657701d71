/*
 * Puts the Plain LZ77 block encoder behind three C-style calls whose state lives in one block of
 * caller-supplied storage. Create lays the header, scratch stream and match workspace end to end
 * in it; each encode builds its stream in scratch and copies it out only when it is smaller and
 * fits; close clears the tag and hands the block back. Encodes reuse scratch and workspace, so
 * calls on one encoder must not overlap.
 */
#include "ce/ce_compress.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "lz77/plain_lz77_encoder.h"

namespace {

constexpr uint32_t kEncoderTag = 0x5A4C4345;  // marks a live encoder block

struct EncoderBlock {
  uint32_t tag;
  DWORD maxBlockSize;
  uint8_t* scratch;  // the stream is built here and copied out only when it is smaller
  qvc::PlainLz77Encoder encoder;
};

// Chain positions tried per position, by level.
uint32_t SearchDepthForLevel(DWORD level) {
  static const uint32_t kDepth[] = {4, 4, 8, 12, 16, 24, 32, 48, 64, 96};
  return kDepth[level > 9 ? 9 : level];
}

size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

CECOMPRESS_ENCODER CeCompressEncodeCreate(DWORD maxBlockSize, void* context,
                                          CECOMPRESS_ALLOCATE allocate, DWORD level) {
  if (maxBlockSize == 0 || !allocate) return nullptr;
  size_t header = Align8(sizeof(EncoderBlock));
  size_t scratch = Align8(qvc::PlainLz77Encoder::MaxEncodedSize(maxBlockSize));
  size_t workspace = qvc::PlainLz77Encoder::WorkspaceBytes(maxBlockSize);
  size_t total = header + scratch + workspace;
  // The callback takes a 32-bit byte count; a larger total would be cut by the cast below and
  // leave the workspace running past the storage.
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* memory = static_cast<uint8_t*>(allocate(context, DWORD(total)));
  if (!memory) return nullptr;
  auto* block = new (memory) EncoderBlock{
      kEncoderTag, maxBlockSize, memory + header,
      qvc::PlainLz77Encoder(memory + header + scratch, maxBlockSize, SearchDepthForLevel(level))};
  return block;
}

DWORD CeCompressEncode(CECOMPRESS_ENCODER encoder, void* out, DWORD outCapacity, const void* in,
                       DWORD inputLength) {
  auto* block = static_cast<EncoderBlock*>(encoder);
  if (!block || block->tag != kEncoderTag || !out || !in || inputLength == 0 ||
      inputLength > block->maxBlockSize) {
    return 0;
  }
  size_t size =
      block->encoder.Encode(static_cast<const uint8_t*>(in), inputLength, block->scratch);
  if (size == 0) return 0;
  // Both cases leave out untouched: a 100-byte input whose stream takes 60 bytes answers 100 when
  // outCapacity is 50.
  if (size >= inputLength || size > outCapacity) return inputLength;
  std::memcpy(out, block->scratch, size);
  return DWORD(size);
}

void CeCompressEncodeClose(CECOMPRESS_ENCODER encoder, void* context, CECOMPRESS_FREE release) {
  auto* block = static_cast<EncoderBlock*>(encoder);
  if (!block || block->tag != kEncoderTag || !release) return;
  block->tag = 0;
  // Placement new built the object, so its destructor is called by hand before release gets the
  // storage.
  block->~EncoderBlock();
  release(context, block);
}
