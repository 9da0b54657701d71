/*
 * Saves a disk to an image file as a "ziP" stream and restores it. Each direction handles the
 * header with a direct file call, then moves the rest through small adapters over TransferState,
 * whose error field both sides share. Saving reads the disk in blocks through the match pipeline,
 * while restoring goes byte by byte or by spans.
 */
#include "zip/zip_stream.h"

#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "zip/zip_decoder.h"
#include "zip/zip_encoder.h"

namespace {

struct FileByteSink {
  TransferState& t;
  bool Put(uint8_t byte) { return FileWriteByte(t, byte); }
};

struct FileByteSource {
  TransferState& t;
  bool Next(uint8_t& byte) { return FileReadByte(t, byte); }
  // What the file buffer still holds: taking it ahead reads nothing more from the file.
  size_t Held(const uint8_t*& bytes) const {
    bytes = t.fileBuffer + t.filePosition;
    return t.error == 0 ? t.fileValid - t.filePosition : 0;
  }
  void Skip(size_t count) { t.filePosition += static_cast<uint32_t>(count); }
};

struct DiskByteSink {
  TransferState& t;
  bool Put(uint8_t byte) { return DiskWriteByte(t, byte); }
  bool PutSpan(const uint8_t* bytes, uint32_t count) { return DiskWriteBytes(t, bytes, count); }
};

// Keeps the first error, so the cause set by a disk or file call outlives the general code its
// caller adds later. Returns false so that callers can return it directly.
bool SetErrorOnce(TransferState& t, uint32_t code) {
  if (t.error == 0) t.error = code;
  return false;
}

bool SetSystemError(TransferState& t) {
  const DWORD code = GetLastError();
  // A last error of 0 would read as success in t.error, so another code takes its place.
  return SetErrorOnce(t, code != 0 ? code : ERROR_INVALID_FUNCTION);
}

}  // namespace

bool EncodeZipStream(TransferState& t, HANDLE file, uint32_t compression) {
  if (t.error != 0) return false;
  const uint64_t usable = t.engine->UsableSize();
  // The header's size field has 32 bits.
  if (usable > 0xFFFFFFFFu) return SetErrorOnce(t, ERROR_BAD_LENGTH);
  const ZipShape shape = ZipShapeForLevel(compression);
  ZipWorkspace work;
  if (!work.AllocateForDecoder(shape)) return SetErrorOnce(t, ERROR_NOT_ENOUGH_MEMORY);

  ZipHeader header;
  header.magic = kZipMagic;
  header.size = static_cast<uint32_t>(usable);
  header.window = static_cast<uint16_t>(shape.window);
  header.longest = static_cast<uint16_t>(shape.longest);
  uint8_t bytes[kZipHeaderSize];
  StoreZipHeader(header, bytes);
  DWORD written = 0;
  if (!WriteFile(file, bytes, kZipHeaderSize, &written, nullptr)) return SetSystemError(t);
  // WriteFile can succeed with fewer bytes written, which sets no error of its own.
  if (written != kZipHeaderSize) return SetErrorOnce(t, ERROR_GEN_FAILURE);

  DiskBlockSource source(t);
  ZipMatchPipeline pipeline(shape, header.size, t.diskChunkSize, ZipMatchPipeline::DefaultWorkers());
  if (!pipeline.Start(source)) return SetErrorOnce(t, ERROR_NOT_ENOUGH_MEMORY);
  FileByteSink sink{t};
  if (!RunZipEncoder(pipeline, work.Model(), shape, header.size, sink)) {
    // Takes effect only if neither disk nor file has set an error.
    SetErrorOnce(t, ERROR_INVALID_DATA);
  }
  return t.error == 0;
}

bool DecodeZipStream(TransferState& t, HANDLE file) {
  if (t.error != 0) return false;
  uint8_t bytes[kZipHeaderSize];
  DWORD read = 0;
  if (!ReadFile(file, bytes, kZipHeaderSize, &read, nullptr)) return SetSystemError(t);
  ZipShape shape;
  const uint64_t usable = t.engine->UsableSize();
  // At the end of a file ReadFile succeeds with a smaller count, so read is passed on for the
  // check to judge.
  if (const uint32_t error = CheckZipHeader(bytes, read, usable, shape)) {
    return SetErrorOnce(t, error);
  }
  ZipWorkspace work;
  if (!work.AllocateForDecoder(shape)) return SetErrorOnce(t, ERROR_NOT_ENOUGH_MEMORY);

  FileByteSource source{t};
  DiskByteSink sink{t};
  if (!RunZipDecoder(work, static_cast<uint32_t>(usable), source, sink)) {
    SetErrorOnce(t, ERROR_INVALID_DATA);
  }
  return t.error == 0;
}
