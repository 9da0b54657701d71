// The "ziP" encoder: LZ77 over the ring window with the match trees, literals and match lengths
// coded with the adaptive model, match positions as plain P-bit numbers. The matches come from a
// started ZipMatchPipeline; this side codes them in order.
// Sink: bool Put(uint8_t).
#pragma once
#include <cstdint>

#include "zip/bit_packing.h"
#include "zip/huffman_model.h"
#include "zip/zip_match_pipeline.h"

// Encodes the size bytes the pipeline matches into sink (the bits only, no header). False as soon
// as the pipeline's source or the sink fails.
template <class Sink>
bool RunZipEncoder(ZipMatchPipeline& pipeline, HuffmanModel& model, const ZipShape& shape,
                   uint32_t size, Sink& sink) {
  BitWriter<Sink> bits(sink);
  model.Reset();
  ZipMatchedBlock block;
  for (uint32_t r = 0; r < size;) {
    if (r >= block.end) {
      if (!pipeline.Next(block)) return false;
      continue;
    }
    const uint8_t byte = block.ByteAt(r);
    const uint32_t match = block.results[block.owner[byte]][r - block.first];
    uint32_t length = match >> 16;
    // Matches run on over what the ring held before; the stream stops at the input's end.
    if (length > size - r) length = size - r;
    if (length < kZipMinMatch) {
      length = 1;
      if (!model.EncodeSymbol(byte, bits)) return false;
    } else {
      if (!model.EncodeSymbol(length + 253, bits)) return false;
      if (!bits.Write(shape.positionBits, match & 0xFFFF)) return false;
    }
    r += length;
  }
  // Blocks past the last token still count as read.
  while (pipeline.HasNext()) {
    if (!pipeline.Next(block)) return false;
  }
  return bits.Finish();
}
