// The "ziP" decoder. Source: bool Next(uint8_t&) (false: none left, a 0 byte is used).
// Sink: bool Put(uint8_t) and bool PutSpan(const uint8_t*, uint32_t), which must act as that many
// Put calls, stopping at the first refusal.
#pragma once
#include <cstdint>
#include <cstring>

#include "zip/bit_packing.h"
#include "zip/zip_workspace.h"

// Decodes exactly size bytes from source into sink. work: a freshly allocated decoder workspace.
// False when the sink refuses a byte or a match runs past the end.
template <class Source, class Sink>
bool RunZipDecoder(ZipWorkspace& work, uint32_t size, Source& source, Sink& sink) {
  const ZipShape& shape = work.Shape();
  const uint32_t windowSize = shape.window;
  const uint32_t mask = windowSize - 1;
  uint8_t* window = work.Window();
  HuffmanModel& model = work.Model();
  BitReader<Source> bits(source);

  model.Reset();
  std::memset(window, kZipBlank, windowSize - shape.longest);
  uint32_t r = windowSize - shape.longest;
  uint32_t left = size;

  while (left > 0) {
    const uint32_t symbol = model.DecodeSymbol(bits);
    if (symbol < 256) {
      if (!sink.Put(static_cast<uint8_t>(symbol))) return false;
      window[r] = static_cast<uint8_t>(symbol);
      r = (r + 1) & mask;
      --left;
      continue;
    }
    uint32_t from = (r - bits.Bits(shape.positionBits) - 1) & mask;
    const uint32_t length = symbol - 253;
    const uint32_t copy = length <= left ? length : left;
    if (from + copy <= windowSize && r + copy <= windowSize) {
      // No wrap: copy forward inside the window (source and target may overlap), then hand the
      // bytes on in one piece.
      uint8_t* target = window + r;
      const uint8_t* origin = window + from;
      if (from + copy <= r || r + copy <= from) {
        std::memcpy(target, origin, copy);
      } else {
        for (uint32_t k = 0; k < copy; ++k) target[k] = origin[k];
      }
      if (!sink.PutSpan(target, copy)) return false;
      r = (r + copy) & mask;
    } else {
      for (uint32_t k = 0; k < copy; ++k) {
        const uint8_t b = window[from];
        if (!sink.Put(b)) return false;
        window[r] = b;
        r = (r + 1) & mask;
        from = (from + 1) & mask;
      }
    }
    left -= copy;
    if (copy < length) return false;  // the match runs past the end
  }
  return true;
}
