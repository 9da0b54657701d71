// Encodes an input built from the fuzz data (literals and copies of earlier bytes, so that matches of
// every length form and offset occur), decodes it again and stops on any difference.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lz77/plain_lz77_encoder.h"
#include "testing/plain_lz77_decoder.h"

namespace {

std::vector<uint8_t> BuildInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input;
  size_t at = 0;
  while (at < size && input.size() < 65536) {
    uint8_t op = data[at++];
    if (op < 128 || input.empty() || at + 2 > size) {
      input.push_back(op);
      continue;
    }
    // A copy: offset up to 9000 (beyond the window too), length up to 700.
    size_t offset = 1 + ((size_t(data[at]) << 8 | data[at + 1]) % 9000);
    size_t length = 3 + (size_t(op - 128) * 37 + data[at]) % 700;
    at += 2;
    if (offset > input.size()) offset = input.size();
    for (size_t k = 0; k < length && input.size() < 65536; ++k) input.push_back(input[input.size() - offset]);
  }
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input = BuildInput(data, size);
  static std::vector<uint64_t> workspace(qvc::PlainLz77Encoder::WorkspaceBytes(65536) / 8 + 1);
  qvc::PlainLz77Encoder encoder(workspace.data(), 65536, 64);
  std::vector<uint8_t> stream(qvc::PlainLz77Encoder::MaxEncodedSize(uint32_t(input.size())));
  size_t n = encoder.Encode(input.data(), uint32_t(input.size()), stream.data());
  if (n == 0 || n > stream.size()) std::abort();
  auto decoded = qvc_test::DecodePlainLz77(stream.data(), n);
  if (!decoded || *decoded != input) std::abort();
  return 0;
}
