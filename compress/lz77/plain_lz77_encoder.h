// Plain LZ77 block encoder: looks for the longest match within the last 8192 bytes at every position
// (a bounded search), then chooses literals and match lengths by cost, so the stream comes out as
// small as the format allows for those matches. The caller supplies the working storage.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvc {

constexpr uint32_t kPlainLz77Window = 8192;
constexpr uint32_t kPlainLz77MinMatch = 3;

class PlainLz77Encoder {
 public:
  // Bytes of working storage for inputs of up to maxInput bytes.
  static size_t WorkspaceBytes(uint32_t maxInput);
  // The largest stream an input of this length can produce (all literals).
  static size_t MaxEncodedSize(uint32_t length);

  // workspace: WorkspaceBytes(maxInput) bytes, aligned for 32-bit words. searchDepth bounds how many
  // earlier positions with the same three leading bytes are tried at each position.
  PlainLz77Encoder(void* workspace, uint32_t maxInput, uint32_t searchDepth);

  // Encodes length (<= maxInput) bytes into out, which holds MaxEncodedSize(length) bytes; returns
  // the stream length, or 0 when the input is longer than maxInput.
  size_t Encode(const uint8_t* in, uint32_t length, uint8_t* out);

 private:
  void Insert(const uint8_t* in, uint32_t position, uint32_t length);
  void FindMatches(const uint8_t* in, uint32_t length);
  void ChooseItems(uint32_t length);

  uint32_t maxInput_;
  uint32_t searchDepth_;
  int32_t* head_;       // newest position per hash of four bytes
  int32_t* head3_;      // newest position per hash of three bytes
  int32_t* previous_;   // older position with the same four-byte hash
  uint32_t* matchLength_;
  uint16_t* matchOffset_;
  uint32_t* cost_;      // bits from a position to the end
  uint32_t* choice_;    // length taken at a position; 1 means a literal
};

}  // namespace qvc
