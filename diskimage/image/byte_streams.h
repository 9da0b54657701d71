// The buffered byte streams of one whole-disk transfer between an image file and the disk. The
// transfer runs byte by byte, but the disk is touched in 512 KiB blocks and the file in 128 KiB
// (file to disk) or 256 KiB (disk to file) blocks. Once a stream operation has set the transfer's
// error, every later one fails at once and does nothing.
#pragma once
#include <cstdint>

#include "core/heap_buffer.h"
#include "core/block_read_ahead.h"
#include "qv/wintypes.h"

class DiskImageEngine;

constexpr uint32_t kDiskBlockBytes = 524288;
constexpr uint32_t kRestoreFileBlockBytes = 131072;
constexpr uint32_t kSaveFileBlockBytes = 262144;

enum class TransferDirection { FileToDisk, DiskToFile };

struct TransferState {
  DiskImageEngine* engine = nullptr;
  uint32_t error = 0;
  uint8_t flush = 0;
  uint8_t* diskBuffer = nullptr;
  uint32_t diskChunkSize = 0;
  uint32_t diskValid = 0;     // bytes in the disk buffer when reading
  uint32_t diskPosition = 0;  // index into the disk buffer
  uint64_t diskOffset = 0;    // of the next disk transfer
  uint64_t remaining = 0;     // disk bytes not yet transferred
  HANDLE file = nullptr;
  uint8_t* fileBuffer = nullptr;
  uint32_t fileBufferSize = 0;
  uint32_t fileValid = 0;     // bytes in the file buffer when reading
  uint32_t filePosition = 0;
  HeapBuffer block;           // both buffers
};

// Allocates the buffers (640 KiB file to disk, 768 KiB disk to file) and starts the transfer at
// disk offset 0 with the engine's usable size remaining. False when out of memory (error 8 is then
// the transfer's error).
bool BeginTransfer(TransferState& t, DiskImageEngine& engine, HANDLE file,
                   TransferDirection direction);

bool FileReadByteRefill(TransferState& t, uint8_t& byte);
bool FileWriteByteDrain(TransferState& t, uint8_t byte);
bool DiskReadByteRefill(TransferState& t, uint8_t& byte);
bool DiskWriteByteDrain(TransferState& t, uint8_t byte);

inline bool FileReadByte(TransferState& t, uint8_t& byte) {
  if (t.error == 0 && t.filePosition < t.fileValid) {
    byte = t.fileBuffer[t.filePosition++];
    return true;
  }
  return FileReadByteRefill(t, byte);
}

// With the flush flag set: stores nothing and writes what the buffer holds.
inline bool FileWriteByte(TransferState& t, uint8_t byte) {
  if (t.error == 0 && t.flush == 0 && t.filePosition + 1 < t.fileBufferSize) {
    t.fileBuffer[t.filePosition++] = byte;
    return true;
  }
  return FileWriteByteDrain(t, byte);
}

inline bool DiskReadByte(TransferState& t, uint8_t& byte) {
  if (t.error == 0 && t.diskPosition < t.diskValid) {
    byte = t.diskBuffer[t.diskPosition++];
    return true;
  }
  return DiskReadByteRefill(t, byte);
}

// With the flush flag set: stores nothing and writes what the buffer holds.
inline bool DiskWriteByte(TransferState& t, uint8_t byte) {
  if (t.error == 0 && t.flush == 0 && t.diskPosition + 1 < t.diskChunkSize) {
    t.diskBuffer[t.diskPosition++] = byte;
    return true;
  }
  return DiskWriteByteDrain(t, byte);
}

// The same as count calls of DiskWriteByte (or FileWriteByte), stopping at the first failure.
bool DiskWriteBytes(TransferState& t, const uint8_t* bytes, uint32_t count);
bool FileWriteBytes(TransferState& t, const uint8_t* bytes, uint32_t count);

// The transfer's disk read from its disk offset in blocks, for a BlockReadAhead: a block counts as
// read (disk offset, remaining bytes, progress and its cancel, the error of a failed read) only
// when the user accepts it, as when the byte stream reads it then.
class DiskBlockSource final : public BlockSource {
 public:
  explicit DiskBlockSource(TransferState& t) : t_(t), offset_(t.diskOffset) {}
  bool Read(uint8_t* buffer, uint32_t count) override;
  bool Accept(uint32_t count) override;
  void Failed() override;

 private:
  TransferState& t_;
  uint64_t offset_;    // of the next read, on the reader's side
  uint32_t failure_ = 0;
};

// Sets the flush flag and writes out what the disk side (or the file side) still holds.
bool FlushDiskSide(TransferState& t);
bool FlushFileSide(TransferState& t);
