// Connecting to the disk-access service, starting it, and the request exchange.
#include <cstring>

#include "service/service_disk_device.h"

namespace {

constexpr int kClientEventAttempts = 62;  // about 6.1 s with 100 ms between attempts
constexpr DWORD kAttemptPauseMs = 100;

void CloseIfOpen(HANDLE& handle) {
  if (handle != nullptr) CloseHandle(handle);
  handle = nullptr;
}

bool FailWith(DWORD code) {
  SetLastError(code);
  return false;
}

}  // namespace

SECURITY_ATTRIBUTES* ClientMutexSecurity() {
  static SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return &attributes;
}

bool ServiceDiskDevice::Connect() {
  Disconnect();
  MutexHandle = CreateMutexA(ClientMutexSecurity(), FALSE, kClientMutexName);
  if (MutexHandle == nullptr) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_OBJECT_ALREADY_EXISTS);
    return false;
  }
  for (int attempt = 1;; ++attempt) {
    ClientEvent = OpenEventA(EVENT_ALL_ACCESS, FALSE, kClientEventName);
    if (ClientEvent != nullptr) break;
    const DWORD openError = GetLastError();
    if (attempt == 1 && !StartDiskService()) return false;
    if (attempt == kClientEventAttempts) return FailWith(openError);
    Sleep(kAttemptPauseMs);
  }
  ServiceEvent = OpenEventA(EVENT_ALL_ACCESS, FALSE, kServiceEventName);
  if (ServiceEvent == nullptr) return false;
  AreaMapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kServiceAreaName);
  if (AreaMapping == nullptr) return false;
  Area = static_cast<ServiceArea*>(MapViewOfFile(AreaMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (Area == nullptr) return false;
  if (Area->version != kServiceProtocolVersion) return FailWith(ERROR_INVALID_FUNCTION);
  ConnectionLost = false;
  return true;
}

void ServiceDiskDevice::Disconnect() {
  if (Area != nullptr) {
    Area->connection = 0;
    UnmapViewOfFile(Area);
    Area = nullptr;
  }
  CloseIfOpen(AreaMapping);
  CloseIfOpen(ServiceEvent);
  CloseIfOpen(ClientEvent);
  CloseIfOpen(MutexHandle);
}

bool ServiceDiskDevice::SendRequest(uint32_t* parameters, void* data, uint16_t code) {
  // A connection dropped after a time-out is made afresh; the request the service may still be
  // carrying out then holds the area, and the wait below lets it finish before this one goes out.
  if (Area == nullptr && ConnectionLost && !Connect()) return DisconnectKeepingError();
  if (Area == nullptr) return FailWith(ERROR_INVALID_FUNCTION);
  // The area and its words are shared with another process: read them afresh each time.
  volatile ServiceArea* area = Area;
  if (area->requestCode != ServiceIdle) {
    DWORD waited = WaitForSingleObject(ClientEvent, kServiceWaitMs);
    if (waited == WAIT_FAILED) return false;
    if (area->requestCode != ServiceIdle) return NotCleared(waited);
  }
  const uint32_t asked = parameters != nullptr ? parameters[4] : 0;
  if (parameters != nullptr) std::memcpy(Area->parameters, parameters, sizeof Area->parameters);
  if (code == ServiceWrite) std::memcpy(Area->data, data, asked);
  // An answer that came after its request was given up must not wake this one.
  ResetEvent(ClientEvent);
  area->requestCode = code;
  SetEvent(ServiceEvent);
  DWORD waited = WaitForSingleObject(ClientEvent, kServiceWaitMs);
  if (waited == WAIT_FAILED) return false;
  if (area->requestCode != ServiceIdle) return NotCleared(waited);
  switch (area->status) {
    case ServiceSucceeded:
      if (code == ServiceDeviceInfo || code == ServiceRead) std::memcpy(data, Area->data, asked);
      if (parameters != nullptr) std::memcpy(parameters, Area->parameters, sizeof Area->parameters);
      return true;
    case ServiceFailedWithCode:
      return FailWith(area->errorCode);
    default:
      return FailWith(ERROR_INVALID_FUNCTION);
  }
}

bool ServiceDiskDevice::NotCleared(DWORD waitResult) {
  if (waitResult != WAIT_TIMEOUT) return FailWith(ERROR_INVALID_FUNCTION);
  // The service may still answer this request: nothing more goes through this connection. An open
  // disk's next request connects afresh.
  Disconnect();
  ConnectionLost = OpenDisk != -1;
  return FailWith(ERROR_TIMEOUT);
}

bool ServiceDiskDevice::DisconnectKeepingError() {
  const DWORD error = GetLastError();
  Disconnect();
  return FailWith(error);
}

bool ServiceDiskDevice::StartDiskService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  bool started = false;
  SC_HANDLE service = OpenServiceA(manager, kDiskServiceName, SERVICE_START);
  if (service != nullptr) {
    started = StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING;
  }
  // Closing keeps the error the calls above left.
  const DWORD error = GetLastError();
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  SetLastError(error);
  return started;
}

bool ServiceDiskDevice::IsServiceInstalled() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CONNECT);
  if (manager == nullptr) return false;
  char displayName[256];
  DWORD size = sizeof displayName;
  const bool known = GetServiceDisplayNameA(manager, kDiskServiceName, displayName, &size) != FALSE;
  CloseServiceHandle(manager);
  return known;
}
