/*
 * Judges a compressed file by its headers, without decompressing or reading payloads. After the
 * eight header bytes it hops from block to block, adding up the source bytes they stand for, until
 * a flagged last block must meet both the file's end and the expected size.
 */
#include "xprs_container_check.h"

#include <cstring>

#include "ansi_text.h"
#include "qv/fileapi.h"

namespace {

constexpr uint32_t kBlockSize = 65536;
constexpr uint32_t kLastBlock = 0x40000000u;
// The low 30 bits of a block header give the payload's length in the file, not the source bytes it
// covers.
constexpr uint32_t kLengthMask = 0x3FFFFFFFu;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const QString& path)
      : handle_(CreateFileA(TextToAnsi(path).constData(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~ReadOnlyFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  int64_t Size() const {
    LARGE_INTEGER size{};
    // A failed query gives -1, which no offset equals, so the container is rejected.
    return GetFileSizeEx(handle_, &size) ? size.QuadPart : -1;
  }
  bool ReadWord(int64_t offset, uint32_t& value) const {
    LARGE_INTEGER position{};
    position.QuadPart = offset;
    unsigned char bytes[4];
    DWORD got = 0;
    if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) ||
        !ReadFile(handle_, bytes, sizeof bytes, &got, nullptr) || got != sizeof bytes)
      return false;
    // Words are stored low byte first.
    value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
            static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
  }

 private:
  HANDLE handle_;
};

}  // namespace

bool IsWholeXprsContainer(const QString& path, int64_t sourceSize) {
  ReadOnlyFile file(path);
  if (!file.IsOpen() || sourceSize < 0) return false;
  const int64_t fileSize = file.Size();
  uint32_t magic = 0;
  uint32_t total = 0;
  if (!file.ReadWord(0, magic) || !file.ReadWord(4, total)) return false;
  if (std::memcmp(&magic, "XPRS", 4) != 0 || total != sourceSize) return false;
  int64_t offset = 8;
  int64_t covered = 0;
  if (sourceSize == 0) return fileSize == offset;
  while (offset < fileSize) {
    uint32_t header = 0;
    if (!file.ReadWord(offset, header)) return false;
    offset += 4;
    // A block without the last flag covers 65536 source bytes; the last one carries its own count
    // in an extra word. A source of 150000 bytes ends with 18928.
    uint32_t length = kBlockSize;
    const bool last = (header & kLastBlock) != 0;
    if (last) {
      if (!file.ReadWord(offset, length) || length == 0 || length > kBlockSize) return false;
      offset += 4;
    }
    offset += header & kLengthMask;
    covered += length;
    if (last) return offset == fileSize && covered == sourceSize;
    // The source is used up, yet no block was flagged as last.
    if (covered >= sourceSize) return false;
  }
  return false;
}
