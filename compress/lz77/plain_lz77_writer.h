// Writes the Plain LZ77 item stream: 32-bit flag words (first item in the top bit), literal bytes
// and match records whose long lengths share half-bytes between pairs of matches.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvc {

class PlainLz77Writer {
 public:
  // The caller guarantees room for MaxEncodedSize of the input being encoded.
  explicit PlainLz77Writer(uint8_t* out);

  void Literal(uint8_t byte);
  // offset 1..8192, length 3 or more.
  void Match(uint32_t offset, uint32_t length);
  // Fills the last flag word's unused bits with ones; returns the stream length.
  size_t Finish();

 private:
  void PutFlag(uint32_t bit);
  void Put16(uint32_t value);
  void Put32At(size_t position, uint32_t value);
  void PutLengthNibble(uint32_t value);

  uint8_t* out_;
  size_t position_ = 4;
  size_t flagPosition_ = 0;
  uint32_t flags_ = 0;
  uint32_t flagCount_ = 0;
  // Where the half-used length byte sits; 0 when none is open (position 0 is always a flag word).
  size_t nibblePosition_ = 0;
};

}  // namespace qvc
