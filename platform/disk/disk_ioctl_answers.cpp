/*
 * Turns disk table entries and volume extents into the byte layouts that device control callers
 * receive. Each answer checks the buffers before it writes, builds structures in locals and copies
 * them out with memcpy, so the caller's buffer needs no alignment. Refusals go through one helper
 * that sets the error and returns false. A storage descriptor may be cut short and still succeed,
 * while an extent list that does not fit delivers what it can and fails with ERROR_MORE_DATA.
 */
#include "disk_ioctl_answers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "qv/winerror.h"

namespace qvp {

namespace {
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

void SetReturned(DWORD* returned, size_t count) {
  if (returned) *returned = static_cast<DWORD>(count);
}
}  // namespace

bool AnswerGeometry(const DiskEntry& disk, bool ex, void* out, DWORD outSize, DWORD* returned) {
  if (!disk.geometry || (ex && !disk.geometryEx)) return Fail(ERROR_INVALID_FUNCTION);
  // The extended answer ends before Data, so the caller's buffer need only hold the fixed part.
  // Geometry comes first in DISK_GEOMETRY_EX, so the same local serves the plain form by copying
  // fewer bytes.
  const size_t needed = ex ? offsetof(DISK_GEOMETRY_EX, Data) : sizeof(DISK_GEOMETRY);
  if (!out || outSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
  DISK_GEOMETRY_EX answer{};
  answer.Geometry.Cylinders.QuadPart = static_cast<LONGLONG>(disk.cylinders);
  answer.Geometry.MediaType = static_cast<MEDIA_TYPE>(disk.mediaType);
  answer.Geometry.TracksPerCylinder = disk.heads;
  answer.Geometry.SectorsPerTrack = disk.sectorsPerTrack;
  answer.Geometry.BytesPerSector = disk.bytesPerSector;
  answer.DiskSize.QuadPart = static_cast<LONGLONG>(disk.size);
  std::memcpy(out, &answer, needed);
  SetReturned(returned, needed);
  return true;
}

bool AnswerStorageDescriptor(const DiskEntry& disk, const void* in, DWORD inSize, void* out,
                             DWORD outSize, DWORD* returned) {
  if (!in || inSize < offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters))
    return Fail(ERROR_INVALID_PARAMETER);
  STORAGE_PROPERTY_QUERY query;
  // Only the fields before AdditionalParameters are filled; the rest of query stays uninitialized
  // and must not be read.
  std::memcpy(&query, in, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
  if (query.PropertyId != 0 || query.QueryType != 0) return Fail(ERROR_NOT_SUPPORTED);
  if (!disk.storageQuery) return Fail(ERROR_INVALID_FUNCTION);
  // Two DWORDs hold Version and Size, enough for a caller to learn the full size and ask again
  // with a larger buffer.
  if (!out || outSize < 2 * sizeof(DWORD)) return Fail(ERROR_INSUFFICIENT_BUFFER);

  // The strings follow the fixed part, each NUL-terminated; a missing one has offset 0.
  const size_t fixed = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  std::string strings;
  DWORD offsets[4] = {};
  const std::optional<std::string>* fields[4] = {&disk.vendor, &disk.product, &disk.revision,
                                                 &disk.serial};
  for (int i = 0; i < 4; ++i) {
    if (!*fields[i]) continue;
    // Offsets count from the start of the descriptor. With vendor "ABC" and product "XY", the
    // vendor sits at fixed and the product at fixed + 4, ending at fixed + 7; a buffer of fixed +
    // 5 bytes gets the vendor's offset but 0 for the product.
    const size_t at = fixed + strings.size();
    const size_t end = at + (*fields[i])->size() + 1;
    if (end <= outSize) offsets[i] = static_cast<DWORD>(at);  // only strings that arrive whole
    // Appended even when it does not fit, so that Size below still tells the full length.
    strings += **fields[i];
    strings += '\0';
  }
  std::vector<BYTE> bytes(fixed + strings.size());
  STORAGE_DEVICE_DESCRIPTOR header{};
  header.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
  header.Size = static_cast<DWORD>(bytes.size());
  header.RemovableMedia = disk.removable ? 1 : 0;
  header.VendorIdOffset = offsets[0];
  header.ProductIdOffset = offsets[1];
  header.ProductRevisionOffset = offsets[2];
  header.SerialNumberOffset = offsets[3];
  header.BusType = static_cast<STORAGE_BUS_TYPE>(disk.busType);
  std::memcpy(bytes.data(), &header, fixed);
  std::memcpy(bytes.data() + fixed, strings.data(), strings.size());
  const size_t copied = std::min<size_t>(bytes.size(), outSize);
  std::memcpy(out, bytes.data(), copied);
  SetReturned(returned, copied);
  return true;
}

bool AnswerDeviceNumber(unsigned disk, unsigned partition, void* out, DWORD outSize,
                        DWORD* returned) {
  if (!out || outSize < sizeof(STORAGE_DEVICE_NUMBER)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const STORAGE_DEVICE_NUMBER answer{kFileDeviceDisk, disk, partition};
  std::memcpy(out, &answer, sizeof answer);
  SetReturned(returned, sizeof answer);
  return true;
}

bool AnswerDiskExtents(const std::vector<VolumeExtent>& extents, void* out, DWORD outSize,
                       DWORD* returned) {
  if (!out || outSize < sizeof(VOLUME_DISK_EXTENTS)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  const size_t head = offsetof(VOLUME_DISK_EXTENTS, Extents);
  // With an 8-byte head and 24-byte extents, 60 bytes fit (60 - 8) / 24 = 2. Of three extents two
  // are written, returned becomes 56 and the call fails. The size check above keeps the
  // subtraction from wrapping.
  const size_t fits = (outSize - head) / sizeof(DISK_EXTENT);
  const size_t count = std::min(fits, extents.size());
  auto* bytes = static_cast<BYTE*>(out);
  // The total, not the number copied, so the caller can size its next buffer.
  const DWORD number = static_cast<DWORD>(extents.size());
  std::memcpy(bytes, &number, sizeof number);
  for (size_t i = 0; i < count; ++i) {
    DISK_EXTENT extent{};
    extent.DiskNumber = extents[i].disk;
    extent.StartingOffset.QuadPart = static_cast<LONGLONG>(extents[i].startByte);
    extent.ExtentLength.QuadPart = static_cast<LONGLONG>(extents[i].lengthByte);
    std::memcpy(bytes + head + i * sizeof(DISK_EXTENT), &extent, sizeof extent);
  }
  SetReturned(returned, head + count * sizeof(DISK_EXTENT));
  if (count < extents.size()) return Fail(ERROR_MORE_DATA);
  return true;
}

}  // namespace qvp
