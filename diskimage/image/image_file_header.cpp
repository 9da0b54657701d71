/*
 * Converts the 32-byte image header between its stored little-endian form and ImageFileHeader, and
 * sets the image file's length. Parsing and storing work on plain bytes, while the functions that
 * take a handle add the file access and leave any failure with the engine. Files are written in
 * the current layout only, but older ones can still be read.
 */
#include "image/image_file_header.h"

#include <cstring>

#include "core/little_endian.h"
#include "engine/disk_image_engine.h"
#include "qv/fileapi.h"
#include "qv/winerror.h"

namespace {

// Versions below this store heads and sectors per track as single bytes.
constexpr uint16_t kOldestCurrentLayout = 0x0200;

bool SeekToStart(HANDLE file) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  return SetFilePointerEx(file, zero, nullptr, FILE_BEGIN) != FALSE;
}

}  // namespace

// Rotates the 16-bit sum right by one, then adds the next byte: a sum of 0x0001 and a byte of 0x02
// give 0x8000 + 0x02 = 0x8002. The cast drops the bits that the left shift pushes past 16.
// Starting at byte 8 leaves out magic, version and the checksum field itself.
uint16_t ImageHeaderChecksum(const uint8_t bytes[kImageHeaderBytes]) {
  uint16_t sum = 0;
  for (uint32_t i = 8; i < kImageHeaderBytes; ++i) {
    sum = static_cast<uint16_t>(((sum >> 1) | (sum << 15)) + bytes[i]);
  }
  return sum;
}

void StoreImageHeader(const ImageFileHeader& header, uint8_t bytes[kImageHeaderBytes]) {
  // The unused bytes from 8 on are covered by the checksum, so they need a fixed value.
  std::memset(bytes, 0, kImageHeaderBytes);
  Put32(bytes + 0, kImageMagic);
  Put16(bytes + 4, kImageVersion);
  Put32(bytes + 12, header.TotalSectors);
  Put16(bytes + 16, header.Heads);
  Put16(bytes + 18, header.SectorsPerTrack);
  Put16(bytes + 20, header.BytesPerSector);
  bytes[24] = header.Compressed;
  // Must come last, after every covered byte is in place.
  Put16(bytes + 6, ImageHeaderChecksum(bytes));
}

uint32_t ParseImageHeader(const uint8_t* bytes, uint32_t length, ImageFileHeader& header) {
  header = ImageFileHeader{};
  if (length < kImageHeaderBytes) return ERROR_INVALID_DATA;
  header.Magic = Le32(bytes);
  header.Version = Le16(bytes + 4);
  header.Checksum = Le16(bytes + 6);
  if (header.Magic != kImageMagic) return ERROR_INVALID_DATA;
  // Only the high byte counts, so 0x02FF is accepted and 0x0300 is refused.
  if ((header.Version & 0xFF00) > kImageVersion) return ERROR_INVALID_DATA;
  if (header.Checksum != ImageHeaderChecksum(bytes)) return ERROR_INVALID_DATA;
  header.TotalSectors = Le32(bytes + 12);
  if (header.TotalSectors == 0) return ERROR_INVALID_DATA;
  // Decides where the geometry lies. The sector count and the compressed flag have the same place
  // in both layouts.
  if (header.Version < kOldestCurrentLayout) {
    header.Heads = bytes[16];
    header.SectorsPerTrack = bytes[17];
    header.BytesPerSector = Le16(bytes + 18);
  } else {
    header.Heads = Le16(bytes + 16);
    header.SectorsPerTrack = Le16(bytes + 18);
    header.BytesPerSector = Le16(bytes + 20);
  }
  header.Compressed = bytes[24];
  return 0;
}

bool ReadImageHeader(DiskImageEngine& engine, HANDLE file, ImageFileHeader& header) {
  header = ImageFileHeader{};
  uint8_t bytes[kImageHeaderBytes] = {};
  DWORD read = 0;
  if (!SeekToStart(file) || !ReadFile(file, bytes, kImageHeaderBytes, &read, nullptr)) {
    return engine.FailWithLastError();
  }
  // The count actually read is passed on, so a file shorter than 32 bytes fails as invalid data.
  // On success the file pointer stands at byte 32, just behind the header.
  if (const uint32_t error = ParseImageHeader(bytes, read, header)) return engine.Fail(error);
  return true;
}

bool WriteImageHeader(DiskImageEngine& engine, HANDLE file, ImageFileHeader header) {
  uint8_t bytes[kImageHeaderBytes];
  StoreImageHeader(header, bytes);
  DWORD written = 0;
  if (!SeekToStart(file) || !WriteFile(file, bytes, kImageHeaderBytes, &written, nullptr)) {
    return engine.FailWithLastError();
  }
  if (written < kImageHeaderBytes) return engine.Fail(ERROR_GEN_FAILURE);
  return true;
}

// The size covers header and disk data: 1331200 usable bytes make a file of 1331232. The file
// pointer is left at the new end, so seek before writing data.
bool SetImageFileSize(DiskImageEngine& engine, HANDLE file, uint64_t usableSize) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(kImageHeaderBytes + usableSize);
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
    return engine.FailWithLastError();
  }
  return true;
}
