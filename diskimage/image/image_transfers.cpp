// The whole-disk transfers between an image file and the disk, raw or through the "ziP" codec.
// The raw loops move whole runs of buffered bytes at once; the stream operations still decide
// when a block is read or written, so the device sees the same calls as byte by byte.
#include <cstring>

#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "image/byte_streams.h"
#include "qv/winerror.h"
#include "zip/zip_stream.h"

namespace {

// The same as count calls of FileWriteByte, stopping at the first failure.
bool FileWriteBytes(TransferState& t, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    if (t.error != 0) return false;
    if (t.flush == 0 && t.filePosition + 1 < t.fileBufferSize) {
      const uint32_t room = t.fileBufferSize - t.filePosition - 1;
      const uint32_t take = count < room ? count : room;
      std::memcpy(t.fileBuffer + t.filePosition, bytes, take);
      t.filePosition += take;
      bytes += take;
      count -= take;
      if (count == 0) break;
    }
    if (!FileWriteByte(t, *bytes)) return false;
    ++bytes;
    --count;
  }
  return true;
}

uint32_t RunLength(uint32_t held, uint64_t left) {
  return left < held ? static_cast<uint32_t>(left) : held;
}

// A whole file block read straight into the disk buffer: the same ReadFile call as the refill of
// FileReadByte, without the copy. False when the block does not fit or an error was set.
bool ReadFileBlockIntoDisk(TransferState& t, uint64_t& left) {
  const uint32_t block = t.fileBufferSize;
  if (t.flush != 0 || left < block || t.diskChunkSize - t.diskPosition < block) return false;
  DWORD read = 0;
  if (!ReadFile(t.file, t.diskBuffer + t.diskPosition, block, &read, nullptr)) {
    const DWORD code = GetLastError();
    t.error = code != 0 ? code : ERROR_INVALID_FUNCTION;
    return false;
  }
  if (read == 0) {
    t.error = ERROR_INVALID_DATA;
    return false;
  }
  left -= read;
  if (t.diskPosition + read < t.diskChunkSize) {
    t.diskPosition += read;
    return true;
  }
  // The block is full: its last byte goes through the stream, which writes the block.
  t.diskPosition = t.diskChunkSize - 1;
  return DiskWriteByte(t, t.diskBuffer[t.diskPosition]);
}

void RawFileToDisk(TransferState& t, uint64_t size) {
  for (uint64_t left = size; left > 0 && t.error == 0;) {
    const uint32_t held = t.fileValid - t.filePosition;
    if (held == 0) {
      if (ReadFileBlockIntoDisk(t, left) || t.error != 0) continue;
      uint8_t byte;
      if (!FileReadByte(t, byte) || !DiskWriteByte(t, byte)) return;
      --left;
      continue;
    }
    const uint32_t run = RunLength(held, left);
    const uint8_t* from = t.fileBuffer + t.filePosition;
    t.filePosition += run;
    left -= run;
    if (!DiskWriteBytes(t, from, run)) return;
  }
}

void RawDiskToFile(TransferState& t, uint64_t size) {
  for (uint64_t left = size; left > 0 && t.error == 0;) {
    const uint32_t held = t.diskValid - t.diskPosition;
    if (held == 0) {
      uint8_t byte;
      if (!DiskReadByte(t, byte) || !FileWriteByte(t, byte)) return;
      --left;
      continue;
    }
    const uint32_t run = RunLength(held, left);
    const uint8_t* from = t.diskBuffer + t.diskPosition;
    t.diskPosition += run;
    left -= run;
    if (!FileWriteBytes(t, from, run)) return;
  }
}

}  // namespace

bool DiskImageEngine::CopyFileToDisk(void* file, bool compressed) {
  TransferState t;
  if (!BeginTransfer(t, *this, file, TransferDirection::FileToDisk)) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!ReportProgress(usableSize_, ProgressNewPhase)) return Fail(ERROR_CANCELLED);
  if (compressed) {
    DecodeZipStream(t, file);
  } else {
    RawFileToDisk(t, usableSize_);
  }
  FlushDiskSide(t);
  // The data ended before the disk was full.
  if (t.error == 0 && t.remaining > 0) t.error = ERROR_INVALID_DATA;
  if (t.error != 0) return Fail(t.error);
  return true;
}

bool DiskImageEngine::CopyDiskToFile(void* file, uint32_t compression) {
  TransferState t;
  if (!BeginTransfer(t, *this, file, TransferDirection::DiskToFile)) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (!ReportProgress(usableSize_, ProgressNewPhase)) return Fail(ERROR_CANCELLED);
  if ((compression & 0xFF) != 0) {
    EncodeZipStream(t, file, compression);
  } else {
    RawDiskToFile(t, usableSize_);
  }
  FlushFileSide(t);
  if (t.error == 0 && t.remaining > 0) t.error = ERROR_INVALID_DATA;
  if (t.error != 0) return Fail(t.error);
  return true;
}
