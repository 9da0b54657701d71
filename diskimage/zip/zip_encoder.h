// The "ziP" encoder: LZ77 over the ring window with the match tree, literals and match lengths coded
// with the adaptive model, match positions as plain P-bit numbers.
// Source: bool Next(uint8_t&) (false: no byte, the coder fails). Sink: bool Put(uint8_t).
#pragma once
#include <cstdint>
#include <cstring>

#include "zip/bit_packing.h"
#include "zip/zip_workspace.h"

// Encodes exactly size bytes of source into sink (the bits only, no header). work: a freshly
// allocated encoder workspace. False as soon as the source or the sink fails.
template <class Source, class Sink>
bool RunZipEncoder(ZipWorkspace& work, uint32_t size, Source& source, Sink& sink) {
  const ZipShape& shape = work.Shape();
  const uint32_t mask = shape.window - 1;
  const uint32_t longest = shape.longest;
  uint8_t* window = work.Window();
  HuffmanModel& model = work.Model();
  MatchTree& tree = work.Tree();
  BitWriter<Sink> bits(sink);

  model.Reset();
  tree.Reset();
  std::memset(window, kZipBlank, shape.window - longest);
  uint32_t r = shape.window - longest;
  uint32_t s = 0;
  uint32_t left = size;

  uint32_t len = 0;
  for (; len < longest && left > 0; ++len, --left) {
    if (!source.Next(window[r + len])) return false;
  }
  for (uint32_t i = 1; i <= longest; ++i) tree.InsertString(r - i);
  tree.InsertString(r);

  while (len > 0) {
    tree.LimitMatchLength(len);
    uint32_t length = tree.MatchLength();
    if (length < kZipMinMatch) {
      length = 1;
      if (!model.EncodeSymbol(window[r], bits)) return false;
    } else {
      if (!model.EncodeSymbol(length + 253, bits)) return false;
      if (!bits.Write(shape.positionBits, tree.MatchPosition())) return false;
    }
    for (uint32_t k = 0; k < length; ++k) {
      tree.DeleteString(s);
      if (left > 0) {
        if (!source.Next(window[s])) return false;
        --left;
      } else {
        --len;
      }
      s = (s + 1) & mask;
      r = (r + 1) & mask;
      tree.InsertString(r);
    }
  }
  return bits.Finish();
}
