/*
 * Finds out which physical disk a drive letter or volume lies on, how large a disk is and how it
 * identifies itself. DriveLetterDiskBit opens the volume, asks it through QueryVolumeDiskBit and
 * falls back on the DOS device name when it gives no answer; the number found becomes a bit
 * through DiskBitInWindow. QueryDiskSize prefers the size the driver reports and otherwise
 * estimates it from the geometry, with ProbeRead testing for the real end. The parsing and
 * arithmetic are kept apart from the system calls and take plain data or a probe function.
 */
#include "device/device_queries.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "qv/owned.h"

namespace {

constexpr uint32_t kDescriptorBytes = 2048;
constexpr uint32_t kExtentBytes = 1024;
constexpr uint32_t kProbeBytes = 4096;
constexpr uint32_t kDosTargetBytes = 260;

// Copied byte by byte because a field at any offset need not be aligned.
uint32_t Dword(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

uint32_t DiskBitInWindow(uint64_t number, uint32_t first) {
  // With first 32, disk 35 gives bit 3, the value 8, and disk 64 gives 0. The sum is made in 64
  // bits so that it cannot wrap for a first near the 32-bit limit.
  if (number < first || number >= uint64_t{first} + 32) return 0;
  return 1u << (number - first);
}

// The prefix is compared without regard to case, and whatever follows the digits is ignored:
// "\Device\Harddisk12\Partition1" gives 12. On false, number is left as it was.
bool DiskNumberFromDosDevice(const char* target, uint32_t& number) {
  static const char kPrefix[] = "\\Device\\Harddisk";
  constexpr size_t kPrefixLength = sizeof kPrefix - 1;
  for (size_t i = 0; i < kPrefixLength; ++i) {
    if (target[i] == 0 || std::tolower(static_cast<unsigned char>(target[i])) !=
                              std::tolower(static_cast<unsigned char>(kPrefix[i])))
      return false;
  }
  const char* digits = target + kPrefixLength;
  if (*digits < '0' || *digits > '9') return false;
  uint64_t value = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    value = value * 10 + static_cast<uint64_t>(*digits - '0');
    // Checked after each digit, so the 64-bit value itself cannot overflow however long the digits
    // run.
    if (value > 0xFFFFFFFFu) return false;
  }
  number = static_cast<uint32_t>(value);
  return true;
}

bool QueryVolumeDiskBit(HANDLE volume, uint32_t first, uint32_t& bit) {
  STORAGE_DEVICE_NUMBER deviceNumber{};
  DWORD returned = 0;
  if (DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &deviceNumber,
                      sizeof deviceNumber, &returned, nullptr)) {
    bit = DiskBitInWindow(deviceNumber.DeviceNumber, first);
    return true;
  }
  alignas(8) uint8_t extents[kExtentBytes] = {};
  if (!DeviceIoControl(volume, IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, extents,
                       sizeof extents, &returned, nullptr))
    return false;
  const auto* list = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(extents);
  // Only the extents that fit the buffer are read, whatever the count claims.
  constexpr uint32_t kRoom =
      (kExtentBytes - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
  uint32_t count = list->NumberOfDiskExtents < kRoom ? list->NumberOfDiskExtents : kRoom;
  // When extents lie on several disks of the window, the last one listed wins. When none does, bit
  // keeps the caller's value, which is why DriveLetterDiskBit starts it at 0.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t extentBit = DiskBitInWindow(list->Extents[i].DiskNumber, first);
    if (extentBit != 0) bit = extentBit;
  }
  return true;
}

uint32_t DriveLetterDiskBit(uint32_t first, char letter) {
  char root[4];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  UINT type = GetDriveTypeA(root);
  // Network, optical and RAM drives end here. A letter without a readable root goes on, and
  // opening the volume decides.
  if (type != DRIVE_NO_ROOT_DIR && type != DRIVE_REMOVABLE && type != DRIVE_FIXED) return 0;

  char path[8];
  // No backslash at the end: with one, the path would name the root directory instead of the
  // volume.
  std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
  qvp::OwnedHandle volume(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr));
  if (!volume) return 0;
  uint32_t bit = 0;
  const bool answered = QueryVolumeDiskBit(volume.Get(), first, bit);
  volume.Reset();
  // An answer of 0 is final, as it means the disk is outside the window. The DOS name is tried
  // only when the volume could not answer.
  if (answered) return bit;

  char device[3] = {letter, ':', 0};
  char target[kDosTargetBytes] = {};
  if (QueryDosDeviceA(device, target, sizeof target) == 0) return 0;
  target[sizeof target - 1] = 0;
  uint32_t number = 0;
  if (!DiskNumberFromDosDevice(target, number)) return 0;
  return DiskBitInWindow(number, first);
}

bool ProbeRead(HANDLE disk, uint64_t offset, uint32_t length) {
  uint8_t scratch[kProbeBytes];
  if (length > sizeof scratch) length = sizeof scratch;
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(disk, distance, nullptr, FILE_BEGIN)) return false;
  DWORD read = 0;
  // A read across the end of the disk can succeed with fewer bytes, so the count is compared as
  // well. It is compared with the shortened length when more than the scratch buffer was asked
  // for.
  return ReadFile(disk, scratch, length, &read, nullptr) && read == length;
}

int64_t DiskSizeFromGeometry(const DISK_GEOMETRY& geometry, const ProbeFunction& probe) {
  const int64_t bytesPerSector = geometry.BytesPerSector;
  const int64_t trackBytes = int64_t{geometry.SectorsPerTrack} * bytesPerSector;
  const int64_t cylinderBytes = int64_t{geometry.TracksPerCylinder} * trackBytes;
  const int64_t size = geometry.Cylinders.QuadPart * cylinderBytes;
  // From 1000 cylinders on, the size is taken as it is. A zero in the geometry makes the size 0
  // and also returns here, before loops whose step could be 0.
  if (size <= bytesPerSector || size >= 1000 * cylinderBytes) return size;

  // The start of the last sector known to exist. Both loops move it forward only onto sectors that
  // could be read.
  int64_t position = size - bytesPerSector;
  const int64_t limit = position + cylinderBytes;
  const uint32_t length =
      static_cast<uint32_t>(bytesPerSector < kProbeBytes ? bytesPerSector : kProbeBytes);
  // Whole tracks first, then single sectors, to keep the probes few. Take 512-byte sectors, 4 a
  // track, 2 tracks a cylinder and 10 cylinders: size 40960, position 40448. If the disk really
  // ends at 43520, the track step reaches 42496, the sector step 43008, and the result is 43520.
  while (position < limit && probe(static_cast<uint64_t>(position + trackBytes), length))
    position += trackBytes;
  while (position < limit && probe(static_cast<uint64_t>(position + bytesPerSector), length))
    position += bytesPerSector;
  return position + bytesPerSector;
}

bool QueryDiskSize(HANDLE disk, uint32_t& mediaType, int64_t& size) {
  DISK_GEOMETRY_EX geometryEx{};
  DWORD returned = 0;
  if (DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometryEx,
                      sizeof geometryEx, &returned, nullptr)) {
    size = geometryEx.DiskSize.QuadPart;
    mediaType = geometryEx.Geometry.MediaType;
    return true;
  }
  DISK_GEOMETRY geometry{};
  if (!DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                       &returned, nullptr))
    return false;
  // The older query reports no size, only a geometry, so the end is searched for by reading the
  // disk itself.
  size = DiskSizeFromGeometry(geometry, [disk](uint64_t offset, uint32_t length) {
    return ProbeRead(disk, offset, length);
  });
  mediaType = geometry.MediaType;
  return true;
}

void BuildPropertyText(const uint8_t* descriptor, uint32_t descriptorSize, char* text,
                       uint32_t capacity) {
  if (capacity == 0) return;
  static const size_t kOffsets[] = {
      offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset),
      offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset),
      offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset),
      offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset),
  };
  // Signed, so that room - 5 goes below zero for a tiny capacity instead of wrapping to a huge
  // value.
  int64_t room = capacity;
  uint32_t used = 0;
  for (size_t field : kOffsets) {
    // An offset of 0 means the device gives no such string; a field beyond the descriptor is
    // treated the same way.
    uint32_t offset = field + 4 <= descriptorSize ? Dword(descriptor + field) : 0;
    if (offset != 0 && offset < descriptorSize) {
      const char* string = reinterpret_cast<const char*>(descriptor + offset);
      int64_t length = static_cast<int64_t>(strnlen(string, descriptorSize - offset));
      // Five bytes are held back for the four line ends and the terminator. A string that does not
      // fit is left out whole, but its line end stays, so the later strings keep their line
      // numbers.
      if (length < room - 5) {
        std::memcpy(text + used, string, static_cast<size_t>(length));
        used += static_cast<uint32_t>(length);
        room -= length;
      }
    }
    // Leaves the last byte for the terminator: a capacity of 3 gives two line ends and the zero.
    if (used + 1 < capacity) text[used++] = '\n';
    --room;
  }
  text[used] = 0;
}

bool QueryStorageProperty(HANDLE disk, uint32_t& busType, char* text, uint32_t capacity) {
  // All zero asks for the standard query of the device property, whose enum values are both 0.
  STORAGE_PROPERTY_QUERY query{};
  alignas(8) uint8_t descriptor[kDescriptorBytes] = {};
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, descriptor,
                       sizeof descriptor, &returned, nullptr))
    return false;
  busType = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(descriptor)->BusType;
  // The full buffer size is passed, not the returned count. The buffer was cleared beforehand, so
  // fields the driver did not write read as absent.
  BuildPropertyText(descriptor, sizeof descriptor, text, capacity);
  return true;
}
