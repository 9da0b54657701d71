/*
 * Moves bytes between an image file and the disk through two buffers held in one TransferState.
 * BeginTransfer must run first. The inline byte calls in the header serve the common case, and the
 * Refill and Drain functions here take over when a buffer runs empty, is about to fill, or an
 * error or flush is pending. The span writers and DiskBlockSource move whole runs but keep the
 * same block boundaries and progress reports. A writing transfer ends with the flush of its side,
 * which sends out the last partial block.
 */
#include "image/byte_streams.h"

#include <cstring>

#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

// A zero code is replaced because error == 0 means "no failure yet" to every stream operation.
// Returning false lets callers fail in one statement.
bool Fail(TransferState& t, uint32_t code) {
  t.error = code != 0 ? code : ERROR_GEN_FAILURE;
  return false;
}

// The engine keeps the Windows error of its failed raw transfer.
bool FailWithEngineError(TransferState& t) { return Fail(t, t.engine->GetError()); }

bool FailWithSystemError(TransferState& t) {
  const DWORD code = GetLastError();
  return Fail(t, code != 0 ? code : ERROR_INVALID_FUNCTION);
}

// Call it after diskOffset has moved past the block, so the report gives the bytes done. A refused
// report becomes the transfer's error, though the block itself has already been transferred.
bool ReportDiskOffset(TransferState& t) {
  if (!t.engine->ReportProgress(t.diskOffset, ProgressReport)) return Fail(t, ERROR_CANCELLED);
  return true;
}

bool WriteFileBlock(TransferState& t, const uint8_t* bytes, uint32_t count) {
  DWORD written = 0;
  if (!WriteFile(t.file, bytes, count, &written, nullptr)) return FailWithSystemError(t);
  // WriteFile can succeed with fewer bytes than asked, so the count is checked as well.
  if (written < count) return Fail(t, ERROR_GEN_FAILURE);
  return true;
}

}  // namespace

bool BeginTransfer(TransferState& t, DiskImageEngine& engine, HANDLE file,
                   TransferDirection direction) {
  const uint32_t fileBytes =
      direction == TransferDirection::FileToDisk ? kRestoreFileBlockBytes : kSaveFileBlockBytes;
  t.engine = &engine;
  t.file = file;
  t.error = 0;
  t.flush = 0;
  t.diskValid = t.diskPosition = 0;
  t.fileValid = t.filePosition = 0;
  t.diskOffset = 0;
  t.remaining = engine.UsableSize();
  const uint32_t sector = engine.BytesPerSector() != 0 ? engine.BytesPerSector() : 512;
  // Rounded down to whole sectors: 512-byte sectors give 1024 * 512 = 524288, while 520-byte ones
  // would give 1008 * 520 = 524160.
  t.diskChunkSize = sector * (kDiskBlockBytes / sector);
  t.fileBufferSize = fileBytes;
  // One allocation serves both buffers, with the file buffer starting kDiskBlockBytes in, even
  // when the disk chunk is a little smaller.
  if (!t.block.Reserve(kDiskBlockBytes + fileBytes, false)) return Fail(t, ERROR_NOT_ENOUGH_MEMORY);
  t.diskBuffer = t.block.Data();
  t.fileBuffer = t.block.Data() + kDiskBlockBytes;
  return true;
}

bool FileReadByteRefill(TransferState& t, uint8_t& byte) {
  if (t.error != 0) return false;
  if (t.filePosition >= t.fileValid) {
    DWORD read = 0;
    if (!ReadFile(t.file, t.fileBuffer, t.fileBufferSize, &read, nullptr)) {
      return FailWithSystemError(t);
    }
    // Zero bytes read means the end of the file, and the caller still needs a byte, so the image
    // is too short. A short but nonzero read is fine, because fileValid records what arrived.
    if (read == 0) return Fail(t, ERROR_INVALID_DATA);
    t.filePosition = 0;
    t.fileValid = read;
  }
  byte = t.fileBuffer[t.filePosition++];
  return true;
}

bool FileWriteByteDrain(TransferState& t, uint8_t byte) {
  if (t.error != 0) return false;
  if (t.flush != 0) {
    // A block size of 1 makes the test below true for any held byte and false for an empty buffer.
    // The size stays 1 until BeginTransfer sets it again.
    t.fileBufferSize = 1;
  } else {
    t.fileBuffer[t.filePosition++] = byte;
  }
  if (t.filePosition >= t.fileBufferSize) {
    if (!WriteFileBlock(t, t.fileBuffer, t.filePosition)) return false;
    t.filePosition = 0;
  }
  return true;
}

bool DiskReadByteRefill(TransferState& t, uint8_t& byte) {
  if (t.error != 0) return false;
  if (t.diskPosition >= t.diskValid) {
    if (t.remaining == 0) return Fail(t, ERROR_INVALID_DATA);
    // The last block may be partial: a 1300 KiB disk is read as 512, 512 and 276 KiB. The
    // comparison is made in 64 bits, so the cast only sees values below the chunk size.
    const uint32_t asked =
        t.remaining < t.diskChunkSize ? static_cast<uint32_t>(t.remaining) : t.diskChunkSize;
    uint32_t length = asked;
    if (!t.engine->ReadRaw(t.diskBuffer, length, t.diskOffset)) return FailWithEngineError(t);
    if (length < asked) return Fail(t, ERROR_GEN_FAILURE);
    t.diskPosition = 0;
    t.diskValid = asked;
    t.diskOffset += asked;
    t.remaining -= asked;
    if (!ReportDiskOffset(t)) return false;
  }
  byte = t.diskBuffer[t.diskPosition++];
  return true;
}

bool DiskWriteByteDrain(TransferState& t, uint8_t byte) {
  if (t.error != 0) return false;
  if (t.flush != 0) {
    t.diskChunkSize = 1;
  } else {
    t.diskBuffer[t.diskPosition++] = byte;
  }
  if (t.diskPosition >= t.diskChunkSize) {
    const uint32_t held = t.diskPosition;
    uint32_t length = held;
    if (!t.engine->WriteRaw(t.diskBuffer, length, t.diskOffset)) return FailWithEngineError(t);
    if (length < held) return Fail(t, ERROR_GEN_FAILURE);
    t.diskPosition = 0;
    t.diskOffset += held;
    // Clamped at zero because remaining is unsigned and would otherwise wrap to a huge count.
    t.remaining = held < t.remaining ? t.remaining - held : 0;
    if (!ReportDiskOffset(t)) return false;
  }
  return true;
}

bool DiskWriteBytes(TransferState& t, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    if (t.error != 0) return false;
    // The block's last place is left to DiskWriteByte, so the disk write and its progress report
    // happen in one spot. With 524288-byte chunks, position 524280 and 20 bytes to store, 7 are
    // copied, the next fills and writes the block, and 12 start the new one.
    if (t.flush == 0 && t.diskPosition + 1 < t.diskChunkSize) {
      // Everything that fits without filling the block goes in at once.
      const uint32_t room = t.diskChunkSize - t.diskPosition - 1;
      const uint32_t take = count < room ? count : room;
      std::memcpy(t.diskBuffer + t.diskPosition, bytes, take);
      t.diskPosition += take;
      bytes += take;
      count -= take;
      if (count == 0) break;
    }
    if (!DiskWriteByte(t, *bytes)) return false;
    ++bytes;
    --count;
  }
  return true;
}

bool FileWriteBytes(TransferState& t, const uint8_t* bytes, uint32_t count) {
  while (count > 0) {
    if (t.error != 0) return false;
    // Only allowed while the buffer is empty, otherwise these bytes would overtake the ones held.
    // With 256 KiB blocks, a 600 KiB span makes two direct writes and leaves 88 KiB in the buffer.
    if (t.flush == 0 && t.filePosition == 0 && count >= t.fileBufferSize) {
      // A whole block goes out from where it lies, in the write the full buffer would make.
      if (!WriteFileBlock(t, bytes, t.fileBufferSize)) return false;
      bytes += t.fileBufferSize;
      count -= t.fileBufferSize;
      continue;
    }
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

// Advances only its own offset and keeps a failure to itself, so blocks read ahead do not show in
// the transfer until Accept or Failed is called.
bool DiskBlockSource::Read(uint8_t* buffer, uint32_t count) {
  uint32_t length = count;
  if (!t_.engine->ReadRaw(buffer, length, offset_)) {
    failure_ = t_.engine->GetError();
    return false;
  }
  if (length < count) {
    failure_ = ERROR_GEN_FAILURE;
    return false;
  }
  offset_ += count;
  return true;
}

// The count must not exceed remaining, which is subtracted without a clamp.
bool DiskBlockSource::Accept(uint32_t count) {
  if (t_.error != 0) return false;
  t_.diskOffset += count;
  t_.remaining -= count;
  return ReportDiskOffset(t_);
}

void DiskBlockSource::Failed() {
  // An earlier error, such as a cancel, is kept.
  if (t_.error == 0) Fail(t_, failure_);
}

// The 0 is a dummy that is never stored. The flag is shared by both sides, so byte writes to
// either one store nothing more until the next BeginTransfer.
bool FlushDiskSide(TransferState& t) {
  t.flush = 1;
  return DiskWriteByte(t, 0);
}

bool FlushFileSide(TransferState& t) {
  t.flush = 1;
  return FileWriteByte(t, 0);
}
