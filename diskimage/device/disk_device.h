// The library's device interface: every byte read from or written to a disk passes through one.
// A failed operation leaves its Windows error code as the thread's last error.
#pragma once
#include <cstdint>

class WideString;

class DiskDevice {
 public:
  // Owners call Close before destroying a device; destruction releases nothing by itself.
  virtual ~DiskDevice() = default;

  // Bit i of mask stands for disk number first + i.
  virtual bool GetDiskNumList(uint32_t& mask, uint32_t first);
  // Bit n of driveMask stands for drive letter 'A' + n.
  virtual bool Open(uint32_t diskNum, bool lockVolumes, bool writeProtect, uint32_t& driveMask);
  virtual bool Close();
  // count is replaced by the bytes actually transferred; a short transfer is not a failure here.
  virtual bool Read(void* buffer, uint32_t& count, uint64_t offset);
  virtual bool Write(const void* buffer, uint32_t& count, uint64_t offset);
  virtual bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text);
};

// The disk-access service client; null when it cannot be created.
DiskDevice* CreateServiceDiskDevice();
