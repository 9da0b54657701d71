/*
 * Turns a buffer into a "ziP" stream and back, with both ends in memory. Encoding appends the
 * header, then RunZipEncoder codes the blocks the pipeline has matched and pushes the bits into
 * the sink. Decoding checks the header first, then RunZipDecoder draws from the source and hands
 * restored bytes to the sink. Source and sink refer to one MemoryTransfer, which has to outlive
 * both.
 */
#include "zip/zip_memory.h"

#include <cstring>

#include "zip/zip_decoder.h"
#include "zip/zip_encoder.h"

namespace {

constexpr uint32_t kBadData = 13;
constexpr uint32_t kNoMemory = 8;

// Shares one error between the two sides, as a transfer does: once the input has run dry, the
// output refuses every byte.
struct MemoryTransfer {
  const uint8_t* input = nullptr;
  size_t inputSize = 0;
  size_t inputPosition = 0;
  std::vector<uint8_t>* output = nullptr;
  uint32_t error = 0;
};

struct MemorySource {
  MemoryTransfer& t;
  bool Next(uint8_t& byte) {
    if (t.error != 0) return false;
    if (t.inputPosition == t.inputSize) {
      t.error = kBadData;
      return false;
    }
    byte = t.input[t.inputPosition++];
    return true;
  }
  // Shows the unread bytes without taking them. Skip then takes them, and its count must stay
  // within what Held returned.
  size_t Held(const uint8_t*& bytes) const {
    bytes = t.input + t.inputPosition;
    return t.error == 0 ? t.inputSize - t.inputPosition : 0;
  }
  void Skip(size_t count) { t.inputPosition += count; }
};

struct MemorySink {
  MemoryTransfer& t;
  bool Put(uint8_t byte) {
    if (t.error != 0) return false;
    t.output->push_back(byte);
    return true;
  }
  // bytes must not point into output itself, since the insert may move its storage.
  bool PutSpan(const uint8_t* bytes, uint32_t count) {
    if (t.error != 0) return false;
    t.output->insert(t.output->end(), bytes, bytes + count);
    return true;
  }
};

// The whole input is at hand: reading a block is a copy.
class MemoryBlockSource final : public BlockSource {
 public:
  explicit MemoryBlockSource(const uint8_t* data) : next_(data) {}
  // next_ only moves forward, so blocks must be asked for in order, with counts adding up to no
  // more than the input size.
  bool Read(uint8_t* buffer, uint32_t count) override {
    std::memcpy(buffer, next_, count);
    next_ += count;
    return true;
  }
  bool Accept(uint32_t) override { return true; }
  void Failed() override {}

 private:
  const uint8_t* next_;
};

}  // namespace

bool ZipEncodeBufferWith(const uint8_t* data, uint32_t size, uint32_t compression,
                         std::vector<uint8_t>& stream, uint32_t workers, uint32_t blockBytes) {
  const ZipShape shape = ZipShapeForLevel(compression);
  ZipWorkspace work;
  if (!work.AllocateForDecoder(shape)) return false;
  // Declared before the pipeline so that it is destroyed after it, as the pipeline reads ahead
  // from it.
  MemoryBlockSource source(data);
  ZipMatchPipeline pipeline(shape, size, blockBytes, workers);
  // Start comes before the header is appended, so a failure here leaves stream as it was.
  if (!pipeline.Start(source)) return false;
  ZipHeader header;
  header.magic = kZipMagic;
  header.size = size;
  header.window = static_cast<uint16_t>(shape.window);
  header.longest = static_cast<uint16_t>(shape.longest);
  uint8_t bytes[kZipHeaderSize];
  StoreZipHeader(header, bytes);
  stream.insert(stream.end(), bytes, bytes + kZipHeaderSize);
  MemoryTransfer transfer{data, size, 0, &stream, 0};
  MemorySink sink{transfer};
  return RunZipEncoder(pipeline, work.Model(), shape, size, sink);
}

bool ZipEncodeBuffer(const uint8_t* data, uint32_t size, uint32_t compression,
                     std::vector<uint8_t>& stream) {
  return ZipEncodeBufferWith(data, size, compression, stream, ZipMatchPipeline::DefaultWorkers(),
                             kZipBlockBytes);
}

uint32_t ZipDecodeBuffer(const uint8_t* stream, size_t streamSize, uint64_t expectedSize,
                         std::vector<uint8_t>& restored) {
  ZipShape shape;
  // An 11-byte stream gives got = 11, one short of the header, and is refused with 13. The
  // subtraction below relies on that refusal.
  const uint32_t got = streamSize < kZipHeaderSize ? static_cast<uint32_t>(streamSize) : kZipHeaderSize;
  if (const uint32_t error = CheckZipHeader(stream, got, expectedSize, shape)) return error;
  ZipWorkspace work;
  if (!work.AllocateForDecoder(shape)) return kNoMemory;
  MemoryTransfer transfer{stream + kZipHeaderSize, streamSize - kZipHeaderSize, 0, &restored, 0};
  MemorySource source{transfer};
  MemorySink sink{transfer};
  const bool decoded = RunZipDecoder(work, static_cast<uint32_t>(expectedSize), source, sink);
  // A decoder that gives up without the input having run dry leaves transfer.error at 0, hence the
  // second way to 13.
  if (transfer.error != 0) return transfer.error;
  return decoded ? 0 : kBadData;
}
