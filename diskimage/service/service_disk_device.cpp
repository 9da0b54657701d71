// The six device operations over the disk-access service.
#include "service/service_disk_device.h"

#include <algorithm>
#include <new>

#include "core/wide_string.h"

DiskDevice* CreateServiceDiskDevice() { return new (std::nothrow) ServiceDiskDevice(); }

// The mask comes back in word 0 and is stored after the request succeeds, so a failure leaves the
// caller's value alone. The connection lasts for this one call.
bool ServiceDiskDevice::GetDiskNumList(uint32_t& mask, uint32_t first) {
  uint32_t parameters[6] = {0, first, 0, 0, 0, 0};
  const bool listed = Connect() && SendRequest(parameters, nullptr, ServiceDiskList);
  if (!listed) return DisconnectKeepingError();
  mask = parameters[0];
  Disconnect();
  return true;
}

bool ServiceDiskDevice::Open(uint32_t diskNum, bool lockVolumes, bool writeProtect, uint32_t& driveMask) {
  WriteProtected = writeProtect;
  if (!Connect()) return false;
  // The disk number travels with its complement: disk 1 goes out as 1 and 0xFFFFFFFE. Word 4 goes
  // out as 0 and comes back as the drive mask.
  uint32_t parameters[6] = {diskNum, ~diskNum, lockVolumes ? 1u : 0u, writeProtect ? 1u : 0u, 0, 0};
  if (!SendRequest(parameters, nullptr, ServiceOpen)) return DisconnectKeepingError();
  OpenDisk = static_cast<int32_t>(diskNum);
  driveMask = parameters[4];
  return true;
}

bool ServiceDiskDevice::Close() {
  DWORD error = NO_ERROR;
  // The error is taken before Disconnect, whose own calls could replace it, and is set again at
  // the end. With no disk open nothing is sent, so Close after a failed Open succeeds.
  if (OpenDisk != -1 && !SendRequest(nullptr, nullptr, ServiceClose)) error = GetLastError();
  Disconnect();
  OpenDisk = -1;
  ConnectionLost = false;
  SetLastError(error);
  return error == NO_ERROR;
}

bool ServiceDiskDevice::Transfer(void* buffer, uint32_t& count, uint64_t offset, uint16_t code) {
  auto* position = static_cast<uint8_t*>(buffer);
  uint32_t remaining = count;
  uint32_t transferred = 0;
  while (remaining > 0) {
    // A 40000-byte transfer goes out as pieces of 16384, 16384 and 7232 bytes.
    const uint32_t piece = std::min(remaining, kServiceDataBytes);
    uint32_t parameters[6] = {static_cast<uint32_t>(OpenDisk), 0, static_cast<uint32_t>(offset),
                              static_cast<uint32_t>(offset >> 32), piece, 0};
    // A failure leaves count as the caller passed it, even when earlier pieces were already moved.
    if (!SendRequest(parameters, position, code)) return false;
    transferred += parameters[4];
    position += piece;
    offset += piece;
    remaining -= piece;
  }
  count = transferred;
  return true;
}

bool ServiceDiskDevice::Read(void* buffer, uint32_t& count, uint64_t offset) {
  return Transfer(buffer, count, offset, ServiceRead);
}

bool ServiceDiskDevice::Write(const void* buffer, uint32_t& count, uint64_t offset) {
  if (WriteProtected) {
    SetLastError(ERROR_WRITE_PROTECT);
    return false;
  }
  // The bytes are only copied out of the buffer for a write.
  return Transfer(const_cast<void*>(buffer), count, offset, ServiceWrite);
}

bool ServiceDiskDevice::GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) {
  // The spare bytes leave room for the terminator when the text fills kServiceInfoTextBytes
  // exactly.
  char answer[kServiceInfoTextBytes + 4] = {};
  uint32_t parameters[6] = {0, 0, 0, 0, kServiceInfoTextBytes, 0};
  if (!SendRequest(parameters, answer, ServiceDeviceInfo)) return false;
  const uint32_t length = parameters[4];
  // A length of 0 or above the limit leaves text untouched, and the call still succeeds.
  if (length >= 1 && length <= kServiceInfoTextBytes) {
    answer[length] = '\0';
    if (!text.AssignAnsi(answer)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
  }
  // Word 0 holds the low half of the size and word 1 the high half.
  size = static_cast<int64_t>(parameters[0] | static_cast<uint64_t>(parameters[1]) << 32);
  mediaType = parameters[2];
  busType = parameters[3];
  return true;
}
