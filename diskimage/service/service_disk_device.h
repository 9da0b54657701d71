// Reaches disks through the disk-access service: each operation becomes requests written into the
// service's shared area, announced with its service event and answered through the client event.
#pragma once
#include <cstdint>

#include "device/disk_device.h"
#include "qv/win.h"
#include "service/service_area.h"

class ServiceDiskDevice : public DiskDevice {
 public:
  bool GetDiskNumList(uint32_t& mask, uint32_t first) override;
  bool Open(uint32_t diskNum, bool lockVolumes, bool writeProtect, uint32_t& driveMask) override;
  bool Close() override;
  bool Read(void* buffer, uint32_t& count, uint64_t offset) override;
  bool Write(const void* buffer, uint32_t& count, uint64_t offset) override;
  bool GetInfo(int64_t& size, uint32_t& mediaType, uint32_t& busType, WideString& text) override;

  // Opens the named objects, starting the service once when it does not answer yet. What a failed
  // connect opened stays until the next Disconnect.
  bool Connect();
  // Releases the connection; safe when not connected.
  void Disconnect();
  // One request: parameters (six words, or null) go out and come back; data is the caller's buffer
  // for reads, writes and the device information. A request not answered in time drops the
  // connection; the next request connects afresh.
  bool SendRequest(uint32_t* parameters, void* data, uint16_t code);
  static bool StartDiskService();
  // Whether the service control manager knows the service; needs no connection.
  static bool IsServiceInstalled();

  HANDLE MutexHandle = nullptr;
  HANDLE ClientEvent = nullptr;
  HANDLE ServiceEvent = nullptr;
  HANDLE AreaMapping = nullptr;
  ServiceArea* Area = nullptr;
  int32_t OpenDisk = -1;
  bool WriteProtected = true;
  // Set when a time-out dropped the connection of an open disk.
  bool ConnectionLost = false;

 private:
  bool Transfer(void* buffer, uint32_t& count, uint64_t offset, uint16_t code);
  // A request still in the area after a wait: the service failed it (1) when it answered; when it
  // did not answer in time (1460) the connection is dropped.
  bool NotCleared(DWORD waitResult);
  // Disconnects and fails with the error the failure before left.
  bool DisconnectKeepingError();
};

// The attributes the client's mutex is created with: no descriptor of their own, so the mutex gets
// the creating account's default security; the handle is inheritable.
SECURITY_ATTRIBUTES* ClientMutexSecurity();
