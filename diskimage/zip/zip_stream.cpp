#include "zip/zip_stream.h"

#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"
#include "zip/zip_decoder.h"
#include "zip/zip_encoder.h"

namespace {

// The disk read in the stream's blocks, each read one block ahead of its use by a reader thread;
// each block still counts as read (progress, cancel, the error of a failed read) only when the
// coder gets to it, as when it was read then.
class DiskBlockSource final : public ZipBlockSource {
 public:
  explicit DiskBlockSource(TransferState& t) : t_(t), offset_(t.diskOffset) {}

  bool Read(uint8_t* buffer, uint32_t count) override {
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

  bool Accept(uint32_t count) override {
    if (t_.error != 0) return false;
    t_.diskOffset += count;
    t_.remaining -= count;
    if (!t_.engine->ReportProgress(t_.diskOffset, ProgressReport)) {
      t_.error = ERROR_CANCELLED;
      return false;
    }
    return true;
  }

  void Failed() override {
    if (t_.error == 0) t_.error = failure_ != 0 ? failure_ : ERROR_GEN_FAILURE;
  }

 private:
  TransferState& t_;
  uint64_t offset_;    // of the next read, on the reader's side
  uint32_t failure_ = 0;
};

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

bool SetErrorOnce(TransferState& t, uint32_t code) {
  if (t.error == 0) t.error = code;
  return false;
}

bool SetSystemError(TransferState& t) {
  const DWORD code = GetLastError();
  return SetErrorOnce(t, code != 0 ? code : ERROR_INVALID_FUNCTION);
}

}  // namespace

bool EncodeZipStream(TransferState& t, HANDLE file, uint32_t compression) {
  if (t.error != 0) return false;
  const uint64_t usable = t.engine->UsableSize();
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
  if (written != kZipHeaderSize) return SetErrorOnce(t, ERROR_GEN_FAILURE);

  DiskBlockSource source(t);
  ZipMatchPipeline pipeline(shape, header.size, t.diskChunkSize, ZipMatchPipeline::DefaultWorkers());
  if (!pipeline.Start(source)) return SetErrorOnce(t, ERROR_NOT_ENOUGH_MEMORY);
  FileByteSink sink{t};
  if (!RunZipEncoder(pipeline, work.Model(), shape, header.size, sink)) {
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
