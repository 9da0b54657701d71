// The whole-disk transfers between an image file and the disk, raw or through the "ziP" codec.
// The raw loops move whole runs of bytes at once, and the raw save reads the disk ahead on a
// thread of its own; the stream operations still decide when a block is written, so the target
// sees the same writes as byte by byte.
#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "image/byte_streams.h"
#include "qv/winerror.h"
#include "zip/zip_stream.h"

namespace {

// The block being written and two read ahead.
constexpr uint32_t kRawSaveDiskBuffers = 3;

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

// The disk is read a block or two ahead on a thread of its own while the file is written; each
// block still counts as read when the writing gets to it, so the file, the progress and the errors
// are those of reading it then.
void RawDiskToFile(TransferState& t, uint64_t size) {
  if (t.error != 0 || size == 0) return;
  BlockReadAhead ahead(size, t.diskChunkSize, kRawSaveDiskBuffers);
  DiskBlockSource source(t);
  if (!ahead.Start(source)) {
    t.error = ERROR_NOT_ENOUGH_MEMORY;
    return;
  }
  for (uint64_t block = 0; block < ahead.BlockCount(); ++block) {
    if (ahead.Wait(block) != BlockReadAhead::Outcome::Read) {
      source.Failed();
      break;
    }
    const uint32_t length = ahead.Length(block);
    if (!source.Accept(length) || !FileWriteBytes(t, ahead.Data(block), length)) break;
    ahead.Release(block + 1);
  }
  ahead.Stop();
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
