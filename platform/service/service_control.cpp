// OpenSCManagerA, OpenServiceA, StartServiceA, ControlService, QueryServiceStatus,
// GetServiceDisplayNameA, CloseServiceHandle.
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>

#include "qv/winerror.h"
#include "service/service_records.h"

namespace {

// Null and empty names mean the local machine. Two leading backslashes are skipped, then the name
// is compared with the host name and "localhost", ignoring case. The host buffer keeps its last
// byte zero because gethostname may leave a cut-off name unterminated.
bool IsThisMachine(LPCSTR machineName) {
  if (machineName == nullptr || *machineName == '\0') return true;
  if (machineName[0] == '\\' && machineName[1] == '\\') machineName += 2;
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  return strcasecmp(machineName, host) == 0 || strcasecmp(machineName, "localhost") == 0;
}

// The object behind an SC_HANDLE of the wanted kind, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<qvp::ServiceControlObject> ControlObject(SC_HANDLE handle, bool manager) {
  // The cast gives null both for an unknown handle and for an object of another kind, so one test
  // covers both.
  auto object = std::dynamic_pointer_cast<qvp::ServiceControlObject>(qvp::LookupHandle(handle));
  if (!object || object->IsManager() != manager) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

// Rights are those asked for when the service was opened. If the handle itself is wrong, the error
// set by ControlObject is left in place.
std::shared_ptr<qvp::ServiceControlObject> ServiceWithRight(SC_HANDLE handle, DWORD right) {
  auto service = ControlObject(handle, false);
  if (service && !service->Allows(right)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return service;
}

// Accepts null because ControlService passes its caller's pointer on unchecked. Only a running
// service is shown as accepting a stop.
void FillStatus(SERVICE_STATUS* status, DWORD state) {
  if (status == nullptr) return;
  *status = SERVICE_STATUS{};
  status->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status->dwCurrentState = state;
  status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
}

}  // namespace

extern "C" {

QVAPI SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess) {
  if (!IsThisMachine(machineName)) {
    SetLastError(RPC_S_SERVER_UNAVAILABLE);
    return nullptr;
  }
  if (databaseName != nullptr && strcasecmp(databaseName, SERVICES_ACTIVE_DATABASEA) != 0) {
    SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
    return nullptr;
  }
  return qvp::RegisterHandle(std::make_shared<qvp::ServiceControlObject>(true, "", desiredAccess));
}

QVAPI SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess) {
  if (!ControlObject(manager, true)) return nullptr;
  qvp::ServiceEntry entry;
  // Read only to prove that the service exists. A null name becomes empty and is refused here, so
  // serviceName is not null in the next line.
  if (!qvp::ReadServiceEntry(serviceName != nullptr ? serviceName : "", entry)) return nullptr;
  return qvp::RegisterHandle(std::make_shared<qvp::ServiceControlObject>(false, serviceName, desiredAccess));
}

QVAPI BOOL StartServiceA(SC_HANDLE handle, DWORD argumentCount, LPCSTR* arguments) {
  auto service = ServiceWithRight(handle, SERVICE_START);
  if (!service) return FALSE;
  qvp::ServiceEntry entry;
  // Read again at each start, so a start type or image path changed after the service was opened
  // takes effect.
  if (!qvp::ReadServiceEntry(service->ServiceName(), entry)) return FALSE;
  if (entry.startType == SERVICE_DISABLED) {
    SetLastError(ERROR_SERVICE_DISABLED);
    return FALSE;
  }
  qvp::ServiceRunFile runFile(service->ServiceName());
  if (!runFile.Opened()) return FALSE;
  // The claim comes before the launch, so that of two simultaneous starters only one gets to run
  // the program.
  if (!runFile.TryClaim()) {
    SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    return FALSE;
  }
  std::vector<std::string> extra;
  // A null array gives no arguments whatever the count says, and a null element becomes an empty
  // string.
  for (DWORD i = 0; arguments != nullptr && i < argumentCount; ++i) extra.push_back(arguments[i] ? arguments[i] : "");
  // The run file's descriptor goes along so that the service itself holds the lock. On failure the
  // launcher has already set the last error.
  int pid = qvp::LaunchDetached(entry.imagePath, extra, runFile.Descriptor());
  if (pid == 0) return FALSE;
  runFile.RecordProcess(pid);
  SetLastError(NO_ERROR);
  return TRUE;
}

// The control code is checked before the handle, so an unsupported code is reported as such even
// with a bad handle.
QVAPI BOOL ControlService(SC_HANDLE handle, DWORD control, SERVICE_STATUS* status) {
  if (control != SERVICE_CONTROL_STOP) {
    SetLastError(ERROR_INVALID_SERVICE_CONTROL);
    return FALSE;
  }
  auto service = ServiceWithRight(handle, SERVICE_STOP);
  if (!service) return FALSE;
  qvp::ServiceRunFile runFile(service->ServiceName());
  if (!runFile.Opened()) return FALSE;
  int pid = runFile.RecordedProcess();
  // Both tests matter: a recorded id can outlive its process and be reused by another, and kill
  // treats 0 and negative ids as process groups or everyone.
  if (!runFile.Running() || pid <= 0) {
    FillStatus(status, SERVICE_STOPPED);
    SetLastError(ERROR_SERVICE_NOT_ACTIVE);
    return FALSE;
  }
  if (kill(pid, SIGTERM) != 0) {
    qvp::SetLastErrorFromErrno();
    return FALSE;
  }
  // The signal has only been sent and the program may still be running, so the caller has to poll
  // for the stopped state.
  FillStatus(status, SERVICE_STOP_PENDING);
  return TRUE;
}

QVAPI BOOL QueryServiceStatus(SC_HANDLE handle, SERVICE_STATUS* status) {
  auto service = ServiceWithRight(handle, SERVICE_QUERY_STATUS);
  if (!service) return FALSE;
  // Checked here because FillStatus would silently skip a null record and the call would seem to
  // succeed.
  if (status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qvp::ServiceRunFile runFile(service->ServiceName());
  if (!runFile.Opened()) return FALSE;
  FillStatus(status, runFile.Running() ? SERVICE_RUNNING : SERVICE_STOPPED);
  return TRUE;
}

QVAPI BOOL GetServiceDisplayNameA(SC_HANDLE manager, LPCSTR serviceName, LPSTR displayName, LPDWORD bufferSize) {
  if (!ControlObject(manager, true)) return FALSE;
  if (bufferSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  qvp::ServiceEntry entry;
  if (!qvp::ReadServiceEntry(serviceName != nullptr ? serviceName : "", entry)) return FALSE;
  const DWORD length = static_cast<DWORD>(entry.displayName.size());
  // The length leaves out the terminating NUL, so an equal size is still too small: a 16-character
  // name needs 17 bytes. On failure the caller gets 16 back and must add one.
  if (displayName == nullptr || *bufferSize <= length) {
    // The buffer is made an empty string if it can hold even one byte.
    if (displayName != nullptr && *bufferSize > 0) displayName[0] = '\0';
    *bufferSize = length;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(displayName, entry.displayName.c_str(), length + 1);
  *bufferSize = length;
  return TRUE;
}

// Takes manager and service handles alike, but refuses other kinds so that they stay open for
// their own close call.
QVAPI BOOL CloseServiceHandle(SC_HANDLE handle) {
  auto object = std::dynamic_pointer_cast<qvp::ServiceControlObject>(qvp::LookupHandle(handle));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return qvp::UnregisterHandle(handle) ? TRUE : FALSE;
}

}  // extern "C"
