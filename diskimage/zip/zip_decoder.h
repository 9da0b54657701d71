// The "ziP" decoder. Source: bool Next(uint8_t&) (false: none left, a 0 byte is used); a source
// that already holds bytes in memory may also offer size_t Held(const uint8_t*&) (how many, and
// where; 0 once it has failed) and void Skip(size_t), so that they are taken a word at a time.
// Sink: bool Put(uint8_t) and bool PutSpan(const uint8_t*, uint32_t), which must act as that many
// Put calls, stopping at the first refusal.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "zip/zip_workspace.h"

// Bits most significant first. Bytes the source already holds are taken eight at a time; a byte it
// would have to fetch is asked for only when one of its bits is used, so the source sees the same
// Next calls as when reading bit by bit.
template <class Source>
class ZipBitStream {
 public:
  explicit ZipBitStream(Source& source) : source_(source) {}

  uint32_t Bit() {
    if (count_ == 0) Refill();
    const uint32_t bit = static_cast<uint32_t>(hold_ >> 63);
    hold_ <<= 1;
    --count_;
    return bit;
  }

  // Follows the links one bit a step from root's to the first at or above limit (a leaf) and
  // returns the position of that link. Out of line with its bits in locals: inside the decoder
  // loop they went through memory at every step.
  [[gnu::noinline]] uint32_t WalkToLeaf(const uint16_t* links, uint32_t root, uint32_t limit) {
    uint64_t hold = hold_;
    uint32_t count = count_;
    uint32_t position = root;
    for (uint32_t k = links[root]; k < limit; k = links[position]) {
      if (count == 0) {
        Refill();
        hold = hold_;
        count = count_;
      }
      position = k + static_cast<uint32_t>(hold >> 63);
      hold <<= 1;
      --count;
    }
    hold_ = hold;
    count_ = count;
    return position;
  }

  // count (1 to 32) bits, highest first.
  uint32_t Bits(uint32_t count) {
    uint64_t value = 0;
    while (count_ < count) {
      if (count_ > 0) {
        value = (value << count_) | (hold_ >> (64 - count_));
        count -= count_;
        count_ = 0;
      }
      Refill();
    }
    value = (value << count) | (hold_ >> (64 - count));
    hold_ = count < 64 ? hold_ << count : 0;
    count_ -= count;
    return static_cast<uint32_t>(value);
  }

 private:
  // Only called with no bits left.
  void Refill() {
    if constexpr (requires(const uint8_t* p) {
                    source_.Held(p);
                    source_.Skip(size_t{1});
                  }) {
      const uint8_t* held = nullptr;
      const size_t available = source_.Held(held);
      if (available >= 8) {
        uint64_t word;
        std::memcpy(&word, held, 8);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        hold_ = word;
        count_ = 64;
        source_.Skip(8);
        return;
      }
      if (available > 0) {
        hold_ = uint64_t{held[0]} << 56;
        count_ = 8;
        source_.Skip(1);
        return;
      }
    }
    uint8_t next = 0;
    if (!source_.Next(next)) next = 0;
    hold_ = uint64_t{next} << 56;
    count_ = 8;
  }

  Source& source_;
  uint64_t hold_ = 0;
  uint32_t count_ = 0;
};

// n bytes copied forward one at a time inside the window: a target that starts inside its origin
// repeats the bytes between them.
inline void CopyWindowBytes(uint8_t* target, const uint8_t* origin, uint32_t n) {
  if (target <= origin || static_cast<uint32_t>(target - origin) >= n) {
    std::memmove(target, origin, n);
    return;
  }
  const uint32_t distance = static_cast<uint32_t>(target - origin);
  if (distance == 1) {
    std::memset(target, origin[0], n);
    return;
  }
  uint32_t k = 0;
  if (distance >= 8) {
    for (; k + 8 <= n; k += 8) std::memcpy(target + k, origin + k, 8);
  }
  for (; k < n; ++k) target[k] = origin[k];
}

// Decodes exactly size bytes from source into sink. work: a freshly allocated decoder workspace.
// False when the sink refuses a byte or a match runs past the end.
template <class Source, class Sink>
bool RunZipDecoder(ZipWorkspace& work, uint32_t size, Source& source, Sink& sink) {
  const ZipShape& shape = work.Shape();
  const uint32_t windowSize = shape.window;
  const uint32_t mask = windowSize - 1;
  uint8_t* window = work.Window();
  HuffmanModel& model = work.Model();
  ZipBitStream<Source> bits(source);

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
    // In pieces that wrap neither end around the window, each handed on in one piece.
    for (uint32_t done = 0; done < copy;) {
      uint32_t piece = copy - done;
      if (piece > windowSize - r) piece = windowSize - r;
      if (piece > windowSize - from) piece = windowSize - from;
      CopyWindowBytes(window + r, window + from, piece);
      if (!sink.PutSpan(window + r, piece)) return false;
      r = (r + piece) & mask;
      from = (from + piece) & mask;
      done += piece;
    }
    left -= copy;
    if (copy < length) return false;  // the match runs past the end
  }
  return true;
}
