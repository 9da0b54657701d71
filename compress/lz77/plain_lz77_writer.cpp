/*
 * Stores each item's bytes straight into the caller's buffer and gathers its flag bit in flags_,
 * whose four-byte slot is reserved ahead of the items it describes. Literal and Match write their
 * bytes before calling PutFlag, because the 32nd flag reserves the next slot at the current
 * position. Finish comes last, since it fills the slot still open.
 */
#include "lz77/plain_lz77_writer.h"

namespace qvc {

PlainLz77Writer::PlainLz77Writer(uint8_t* out) : out_(out) {}

void PlainLz77Writer::Put16(uint32_t value) {
  out_[position_++] = static_cast<uint8_t>(value);
  out_[position_++] = static_cast<uint8_t>(value >> 8);
}

void PlainLz77Writer::Put32At(size_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i) out_[position + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PlainLz77Writer::PutFlag(uint32_t bit) {
  flags_ = (flags_ << 1) | bit;
  if (++flagCount_ == 32) {
    Put32At(flagPosition_, flags_);
    flagPosition_ = position_;
    position_ += 4;
    flags_ = 0;
    flagCount_ = 0;
  }
}

void PlainLz77Writer::Literal(uint8_t byte) {
  out_[position_++] = byte;
  PutFlag(0);
}

void PlainLz77Writer::PutLengthNibble(uint32_t value) {
  if (nibblePosition_ == 0) {
    nibblePosition_ = position_;
    out_[position_++] = static_cast<uint8_t>(value);
  } else {
    out_[nibblePosition_] |= static_cast<uint8_t>(value << 4);
    nibblePosition_ = 0;
  }
}

// Length 30 leaves extra 27: 7 goes into the low three bits, 15 into the nibble and 5 into a byte.
void PlainLz77Writer::Match(uint32_t offset, uint32_t length) {
  uint32_t extra = length - 3;
  uint32_t metadata = (offset - 1) << 3;
  if (extra < 7) {
    Put16(metadata | extra);
  } else {
    Put16(metadata | 7);
    extra -= 7;
    if (extra < 15) {
      PutLengthNibble(extra);
    } else {
      PutLengthNibble(15);
      extra -= 15;
      if (extra < 255) {
        out_[position_++] = static_cast<uint8_t>(extra);
      } else {
        out_[position_++] = 255;
        // The wide forms carry the whole length less 3.
        if (length - 3 < (1u << 16)) {
          Put16(length - 3);
        } else {
          Put16(0);
          Put32At(position_, length - 3);
          position_ += 4;
        }
      }
    }
  }
  PutFlag(1);
}

size_t PlainLz77Writer::Finish() {
  uint32_t unused = 32 - flagCount_;
  // Shifting a 32-bit value by 32 is undefined, so a slot without items gets its ones directly.
  uint32_t flags = unused == 32 ? 0xFFFFFFFFu : (flags_ << unused) | ((1u << unused) - 1);
  Put32At(flagPosition_, flags);
  return position_;
}

}  // namespace qvc
