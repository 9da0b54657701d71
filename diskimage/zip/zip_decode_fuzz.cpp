// Decodes arbitrary bytes as a "ziP" stream whose size field is taken as the expected size (capped,
// so that a stream that never runs dry cannot decode for long). Any outcome but a clean refusal
// (13) or a full restore of exactly that many bytes is a fault.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zip/zip_format.h"
#include "zip/zip_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kMaxRestored = 1u << 20;
  uint64_t expected = 0;
  if (size >= kZipHeaderSize) expected = LoadZipHeader(data).size;
  if (expected > kMaxRestored) return 0;
  std::vector<uint8_t> restored;
  const uint32_t error = ZipDecodeBuffer(data, size, expected, restored);
  if (error == 0 && restored.size() != expected) std::abort();
  if (error != 0 && error != 13) std::abort();
  if (restored.size() > expected) std::abort();
  return 0;
}
