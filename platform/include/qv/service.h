// The service control manager. A service is the registry key
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name> with the values "DisplayName",
// "ImagePath" (the program, a host path, optionally quoted and followed by arguments) and "Start"
// (SERVICE_DISABLED refuses starting). A started service runs detached from its starter; it counts as
// running while its process lives (see platform/README.md, "Services").
#pragma once
#include "qv/wintypes.h"

typedef HANDLE SC_HANDLE;

#define SERVICES_ACTIVE_DATABASEA "ServicesActive"
#define SERVICES_KEY_PATH "SYSTEM\\CurrentControlSet\\Services"

#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_ALL_ACCESS 0x000F003Fu

#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_ALL_ACCESS 0x000F01FFu

#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_AUTO_START 2u
#define SERVICE_DEMAND_START 3u
#define SERVICE_DISABLED 4u

#define SERVICE_CONTROL_STOP 1u

#define SERVICE_STOPPED 1u
#define SERVICE_STOP_PENDING 3u
#define SERVICE_RUNNING 4u

#define SERVICE_ACCEPT_STOP 1u

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS;

QV_EXTERN_C_BEGIN
// machineName NULL, "" or this host's name; databaseName NULL or "ServicesActive".
QVAPI SC_HANDLE OpenSCManagerA(LPCSTR machineName, LPCSTR databaseName, DWORD desiredAccess);
// ERROR_SERVICE_DOES_NOT_EXIST when the service has no key.
QVAPI SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD desiredAccess);
// The arguments follow the ImagePath's own on the program's command line. ERROR_SERVICE_ALREADY_RUNNING
// while it runs, ERROR_SERVICE_DISABLED, or the error of starting the program.
QVAPI BOOL StartServiceA(SC_HANDLE service, DWORD argumentCount, LPCSTR* arguments);
// Only SERVICE_CONTROL_STOP: asks the process to end (SIGTERM) and answers SERVICE_STOP_PENDING.
QVAPI BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
QVAPI BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// bufferSize is in characters; on return the name's length without the NUL, also when the buffer is
// too small (ERROR_INSUFFICIENT_BUFFER). A service without "DisplayName" answers its own name.
QVAPI BOOL GetServiceDisplayNameA(SC_HANDLE manager, LPCSTR serviceName, LPSTR displayName,
                                  LPDWORD bufferSize);
QVAPI BOOL CloseServiceHandle(SC_HANDLE handle);
QV_EXTERN_C_END
