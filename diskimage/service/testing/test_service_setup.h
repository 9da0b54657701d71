// Installs the tests' disk-access service into the emulated machine's registry, and stops it again.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qv/win.h"
#include "service/service_area.h"

namespace qvtest {

// A failed ASSERT_EQ ends only this function, so the caller runs on unless it checks for a fatal
// failure itself.
inline void InstallTestDiskService(const std::string& options = "") {
  HKEY key = nullptr;
  const std::string path = std::string(SERVICES_KEY_PATH) + "\\" + kDiskServiceName;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::string display = "Qv Disk Image Service";
  // Quotes keep a program path with blanks in one piece; the options follow outside them as
  // separate arguments.
  const std::string image = std::string("\"") + QV_TEST_DISK_SERVICE + "\" " + options;
  const DWORD start = SERVICE_DEMAND_START;
  // A REG_SZ size counts the terminating null, hence the + 1: the 21 characters here are stored as
  // 22 bytes.
  RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(display.c_str()),
                 static_cast<DWORD>(display.size() + 1));
  RegSetValueExA(key, "ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                 static_cast<DWORD>(image.size() + 1));
  RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
  RegCloseKey(key);
}

// Whether the service runs now.
inline bool TestDiskServiceRunning() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceA(manager, kDiskServiceName, SERVICE_QUERY_STATUS) : nullptr;
  SERVICE_STATUS status{};
  // Short-circuiting keeps a null handle from being queried. A failed open, a failed query and the
  // pending states all give false.
  const bool running = service && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return running;
}

// Stops the service when it runs and waits until its process has ended.
inline void StopTestDiskService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceA(manager, kDiskServiceName, SERVICE_STOP) : nullptr;
  SERVICE_STATUS status{};
  if (service) {
    // The result is not needed, as the loop below looks at the service's state itself.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    CloseServiceHandle(service);
  }
  if (manager) CloseServiceHandle(manager);
  // Waits about 5 seconds at most, 100 times 50 ms, then returns without reporting a failure.
  for (int i = 0; i < 100 && TestDiskServiceRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace qvtest
