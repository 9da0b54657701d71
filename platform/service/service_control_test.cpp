/*
 * Runs the service calls against an emulated machine whose services are written straight into the
 * registry by AddService. The tests open a manager, then a service, and follow it through start,
 * status and stop using a real probe program. Starting and stopping involve other processes, so
 * WaitForState and ProbeArguments poll with a limit instead of expecting results at once. Each
 * test creates its own EmulatedMachine before it touches the registry.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qv/win.h"
#include "testing/emulated_machine.h"

namespace {

using qvtest::EmulatedMachine;

// A null display name leaves the value out, which is how the fallback to the service name is
// tested. String sizes include the NUL. A failed ASSERT leaves only this helper, and the calling
// test goes on.
void AddService(const std::string& name, const char* displayName, const std::string& imagePath,
                DWORD start = SERVICE_DEMAND_START) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(SERVICES_KEY_PATH) + "\\" + name).c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (displayName != nullptr) {
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(displayName),
                   static_cast<DWORD>(strlen(displayName) + 1));
  }
  RegSetValueExA(key, "ImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(imagePath.c_str()),
                 static_cast<DWORD>(imagePath.size() + 1));
  RegSetValueExA(key, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
  RegCloseKey(key);
}

// Returns 0 when the query fails. That is no service state, as SERVICE_STOPPED is 1, so a failed
// query cannot pass for a stopped service.
DWORD StateOf(SC_HANDLE service) {
  SERVICE_STATUS status{};
  return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Gives up after 100 tries 50 ms apart, about five seconds.
bool WaitForState(SC_HANDLE service, DWORD state) {
  for (int i = 0; i < 100; ++i) {
    if (StateOf(service) == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Expects one argument per line in the probe's file. StartServiceA returns once the program has
// been started, possibly before the file is written, so this retries for about two seconds and
// returns an empty list if nothing appears.
std::vector<std::string> ProbeArguments(const EmulatedMachine& machine) {
  std::vector<std::string> lines;
  for (int i = 0; i < 100 && lines.empty(); ++i) {
    std::ifstream in(machine.Folder() + "/probe-args.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return lines;
}

TEST(ServiceControl, ManagerOpensOnlyForThisMachineAndTheActiveDatabase) {
  EmulatedMachine machine;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  struct Case {
    const char* machineName;
    const char* database;
    DWORD error;
  };
  // The name in its network form, with two backslashes in front.
  const std::string doubled = std::string("\\\\") + host;
  const Case cases[] = {
      {nullptr, nullptr, NO_ERROR},          {"", "ServicesActive", NO_ERROR},
      {host, "servicesactive", NO_ERROR},    {doubled.c_str(), nullptr, NO_ERROR},
      {"elsewhere", nullptr, RPC_S_SERVER_UNAVAILABLE}, {nullptr, "ServicesFailed", ERROR_DATABASE_DOES_NOT_EXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machineName ? c.machineName : "(null)");
    SC_HANDLE manager = OpenSCManagerA(c.machineName, c.database, SC_MANAGER_CONNECT);
    // NO_ERROR in a row means that the manager must open; any other value is the expected failure
    // code.
    EXPECT_EQ(manager != nullptr, c.error == NO_ERROR);
    if (manager == nullptr) {
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      EXPECT_TRUE(CloseServiceHandle(manager));
    }
  }
}

TEST(ServiceControl, DisplayNamesAndMissingServices) {
  EmulatedMachine machine;
  AddService("QvNamed", "Qv Named Service", "C:\\bin\\named");
  AddService("QvUnnamed", nullptr, "C:\\bin\\unnamed");
  SC_HANDLE manager = OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CONNECT);
  ASSERT_NE(manager, nullptr);

  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetServiceDisplayNameA(manager, "qvnamed", name, &size));  // service names ignore case
  EXPECT_STREQ(name, "Qv Named Service");
  // "Qv Named Service" has 16 characters, and the NUL is not counted.
  EXPECT_EQ(size, 16u);
  size = 16;  // no room for the NUL
  EXPECT_FALSE(GetServiceDisplayNameA(manager, "QvNamed", name, &size));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INSUFFICIENT_BUFFER});
  EXPECT_EQ(size, 16u);
  size = sizeof name;
  ASSERT_TRUE(GetServiceDisplayNameA(manager, "QvUnnamed", name, &size));
  // Without a DisplayName value the name comes back just as the caller spelled it.
  EXPECT_STREQ(name, "QvUnnamed");

  size = sizeof name;
  EXPECT_FALSE(GetServiceDisplayNameA(manager, "QvMissing", name, &size));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_SERVICE_DOES_NOT_EXIST});
  // A missing service is already refused when it is opened, so no handle exists that could fail
  // later.
  EXPECT_EQ(OpenServiceA(manager, "QvMissing", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_SERVICE_DOES_NOT_EXIST});

  // A service handle is no manager handle, and kernel objects are neither.
  SC_HANDLE service = OpenServiceA(manager, "QvNamed", SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(OpenServiceA(service, "QvNamed", SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // An event is a valid handle but no service object, so this close must refuse it and leave it to
  // CloseHandle below.
  EXPECT_FALSE(CloseServiceHandle(event));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_INVALID_HANDLE});
  CloseHandle(event);
  EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
  EXPECT_TRUE(CloseServiceHandle(service));
  EXPECT_TRUE(CloseServiceHandle(manager));
}

TEST(ServiceControl, StartRunsTheProgramDetachedOnceUntilItIsStopped) {
  EmulatedMachine machine;
  // The program is quoted, and so is the last argument, which must arrive as one word despite its
  // blank.
  AddService("QvProbe", "Qv Probe", std::string("\"") + QV_SERVICE_PROBE + "\" --from-image \"two words\"");
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "QvProbe", SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS);
  ASSERT_NE(service, nullptr);
  LPCSTR arguments[] = {"--given"};
  ASSERT_TRUE(StartServiceA(service, 1, arguments)) << GetLastError();
  EXPECT_EQ(StateOf(service), SERVICE_RUNNING);
  // Arguments from the image path come first, followed by those given to StartServiceA.
  EXPECT_EQ(ProbeArguments(machine), (std::vector<std::string>{"--from-image", "two words", "--given"}));
  // The running probe still holds the run lock, so a second start cannot claim it.
  EXPECT_FALSE(StartServiceA(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_SERVICE_ALREADY_RUNNING});

  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOP_PENDING);
  // The stop only sends a signal, so the state changes once the probe has really ended and its
  // lock is free.
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), uint32_t{ERROR_SERVICE_NOT_ACTIVE});

  // Started again once it has ended.
  ASSERT_TRUE(StartServiceA(service, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(WaitForState(service, SERVICE_STOPPED));
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

TEST(ServiceControl, StartFailuresKeepTheirReasons) {
  EmulatedMachine machine;
  AddService("QvDisabled", nullptr, QV_SERVICE_PROBE, SERVICE_DISABLED);
  AddService("QvNoProgram", nullptr, "C:\\nowhere\\probe");
  AddService("QvProbe", nullptr, QV_SERVICE_PROBE);
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  struct Case {
    const char* service;
    DWORD access;
    DWORD error;
  };
  const Case cases[] = {
      {"QvDisabled", SERVICE_START, ERROR_SERVICE_DISABLED},
      {"QvNoProgram", SERVICE_START, ERROR_FILE_NOT_FOUND},
      {"QvProbe", SERVICE_QUERY_STATUS, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service);
    // The query right is added to each row so that StateOf works below. The "QvProbe" row
    // therefore lacks only the start right, which is what the test is after.
    SC_HANDLE service = OpenServiceA(manager, c.service, c.access | SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    // A failed start must give its claim back, or the service would look as if it were running.
    EXPECT_EQ(StateOf(service), SERVICE_STOPPED);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
}

// The starter hears of the new process and of a failed start from two processes at once; whichever
// arrives first, the start's own reason must come back.
TEST(ServiceControl, MissingProgramIsReportedAsMissingEveryTime) {
  EmulatedMachine machine;
  AddService("QvNoProgram", nullptr, "C:\\nowhere\\probe");
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = OpenServiceA(manager, "QvNoProgram", SERVICE_START);
  ASSERT_NE(service, nullptr);
  // Failures are counted so that a frequent wrong code gives one summary instead of up to a
  // hundred messages.
  int wrongReasons = 0;
  // Repeated to give both arrival orders a chance. It also shows that each failed start frees the
  // lock, as otherwise the next try would report a running service and count as wrong.
  for (int attempt = 0; attempt < 100; ++attempt) {
    EXPECT_FALSE(StartServiceA(service, 0, nullptr));
    if (GetLastError() != ERROR_FILE_NOT_FOUND) ++wrongReasons;
  }
  EXPECT_EQ(wrongReasons, 0);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
}

}  // namespace
